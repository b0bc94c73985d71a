// The row readers fill records by column name, and a run of rows (readAll,
// readAllWithChildren) matches the names once, on its first row. These tests
// hold the run's records to what the reader gives row by row and to the
// naming rules: unknown names skipped, the later of two same-named columns
// kept, NULL read as 0 or the empty text, a statement whose table changed read
// as row by row.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

#include "base/IFHelper.h"
#include "model/StudyResult.h"
#include "store/detail/Sql.h"

namespace {

std::string text(const ResultResource& r) {
    return std::to_string(r.seq) + "|" + std::to_string(r.rs_seq) + "|" + std::to_string(r.customer_no) + "|" +
           r.product_code + "|" + r.study_code + "|" + r.resource_code + "|" + r.study_result_code + "|" +
           r.regist_dt + "|" + std::to_string(r.upload_seq) + "|" + r.upload_dt + "|" + std::to_string(r.day_order);
}

std::string text(const ResultStudy& r) {
    std::string s = std::to_string(r.seq) + "|" + std::to_string(r.customer_no) + "|" + r.product_code + "|" +
                    r.study_code + "|" + r.start_dt + "|" + r.end_dt + "|" + std::to_string(r.study_count) + "|" +
                    r.regist_dt + "|" + std::to_string(r.upload_seq) + "|" + r.upload_dt + "|" +
                    std::to_string(r.day_order) + "|" + r.study_title + "|" + r.recent_study_time + "|" +
                    std::to_string(r.current_study_time) + "|" + std::to_string(r.total_study_count) + "|" +
                    std::to_string(r.total_study_time) + "|" + r.current_word_time + "|" +
                    r.current_sentence_time + "|" + r.current_draw_time + "|" + r.current_speak_time + "|" +
                    std::to_string(r.dayOfWeek) + "[";
    for (const ResultResource& e : r.study_resource_result_info) s += text(e) + ";";
    return s + "]";
}

template <class Record>
std::vector<std::string> texts(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(text(r));
    return out;
}

// The same rows read one setData call at a time, outside any run.
template <class Record>
std::vector<Record> rowByRow(SQLite::Statement& query) {
    std::vector<Record> records;
    while (query.executeStep()) {
        Record r;
        r.setData(query);
        records.push_back(r);
    }
    query.reset();
    return records;
}

const char* const kRows =
    "select 1 as seq, 'a' as product_code, null as study_code, 7 as extra, 'b' as product_code, "
    "65 as current_word_time, 'u1' as study_title, cast(x'610062' as text) as upload_dt, '' as regist_dt, "
    "5 as start_dt union all select 2, 'c', 'x', 8, null, 3661, null, null, null, 2.5";

TEST(RowReaders, ARunReadsWhatEachRowGivesAndKeepsTheNamingRules) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Statement query(db, kRows);
    const std::vector<ResultStudy> single = rowByRow<ResultStudy>(query);
    const std::vector<ResultStudy> run = store::readAll<ResultStudy>(query);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(texts(run), texts(single));
    // The later product_code wins, a NULL one included; NULL texts are empty.
    EXPECT_EQ(run[0].seq, 1);
    EXPECT_EQ(run[0].product_code, "b");
    EXPECT_EQ(run[0].study_code, "");
    EXPECT_EQ(run[0].current_word_time, IFHelper::getDuration(65));
    EXPECT_EQ(run[0].study_title, "u1");
    EXPECT_EQ(run[0].upload_dt, std::string("a\0b", 3));  // every byte, the NUL included
    EXPECT_EQ(run[0].regist_dt, "");
    EXPECT_EQ(run[0].start_dt, "5");  // a number in a text field reads as its text
    EXPECT_EQ(run[1].start_dt, "2.5");
    EXPECT_EQ(run[1].upload_dt, "");
    EXPECT_EQ(run[1].product_code, "");
    EXPECT_EQ(run[1].study_code, "x");
    EXPECT_EQ(run[1].current_word_time, IFHelper::getDuration(3661));
    EXPECT_EQ(run[1].study_title, "");
    EXPECT_EQ(run[1].dayOfWeek, -1);  // no such column: untouched
}

TEST(RowReaders, NestedRunsOfParentsAndChildrenMatchTheirOwnColumns) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table p (seq integer primary key, product_code text, regist_dt text)");
    db.exec("create table c (seq integer primary key, rs_seq integer, regist_dt text, product_code text)");
    db.exec("insert into p values (1, 'B1', '2026-01-01'), (2, 'B2', '2026-01-02'), (3, 'B3', null)");
    db.exec("insert into c values (10, 1, 'c1', 'x'), (11, 2, 'c2', null), (12, 1, null, 'y')");
    SQLite::Statement parents(db, "select * from p order by seq");
    SQLite::Statement children(db, "select * from c where rs_seq = ? order by seq");
    const std::vector<ResultStudy> nested =
        store::readAllWithChildren(parents, children, &ResultStudy::study_resource_result_info);
    parents.reset();
    std::vector<ResultStudy> expected = rowByRow<ResultStudy>(parents);
    for (ResultStudy& r : expected) {
        children.bind(1, r.seq);
        r.study_resource_result_info = rowByRow<ResultResource>(children);
    }
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(texts(nested), texts(expected));
    ASSERT_EQ(nested[0].study_resource_result_info.size(), 2u);
    EXPECT_EQ(nested[0].study_resource_result_info[1].regist_dt, "");
    EXPECT_EQ(nested[0].study_resource_result_info[1].product_code, "y");
    EXPECT_EQ(nested[1].study_resource_result_info[0].rs_seq, 2);
    EXPECT_TRUE(nested[2].study_resource_result_info.empty());
}

TEST(RowReaders, AStatementReadAgainAfterItsTableChangedReadsAsRowByRow) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("create table t (product_code text, seq integer primary key)");
    db.exec("insert into t values ('B1', 1)");
    SQLite::Statement query(db, "select * from t");
    const std::vector<ResultStudy> before = store::readAll<ResultStudy>(query);
    query.reset();
    db.exec("alter table t add column study_title text default 'T'");
    const std::vector<ResultStudy> after = store::readAll<ResultStudy>(query);
    query.reset();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].product_code, "B1");
    EXPECT_EQ(before[0].seq, 1);
    EXPECT_EQ(texts(after), texts(rowByRow<ResultStudy>(query)));
}

}  // namespace
