// A server answer's writes go to the log only: no statement journal is
// written to a file, however large the answer and the history before it,
// and every operation inside keeps its own all-or-nothing result.
#include <sqlite3.h>

#include "StoreTestSupport.h"
#include "tests/store/CountingVfs.h"

using namespace storetest;

namespace {

class StatementJournal : public StoreTest {
protected:
    void SetUp() override {
        countingvfs::install();
        StoreTest::SetUp();
    }

    static long long journalBytes() {
        return countingvfs::writes(countingvfs::kStatementJournal).bytes.load() +
               countingvfs::writes(countingvfs::kTemporary).bytes.load();
    }
};

std::vector<ResultStudy> results(int first, int count, int child = 7) {
    std::vector<ResultStudy> list;
    for (int i = first; i < first + count; ++i) {
        ResultStudy r;
        r.customer_no = child + i % 3;
        r.product_code = IFHelper::format("P%d", i % 7);
        r.study_code = IFHelper::format("P%d-U%d", i % 7, i % 21);
        r.start_dt = "2024-05-01 10:00:00";
        r.end_dt = "2024-05-01 10:05:00";
        r.regist_dt = IFHelper::format("2024-05-01 10:%02d:%02d", (i / 60) % 60, i % 60);
        r.upload_seq = 1000 + i;
        for (int k = 0; k < 5; ++k) {
            ResultResource rr;
            rr.customer_no = r.customer_no;
            rr.product_code = r.product_code;
            rr.study_code = r.study_code;
            rr.resource_code = IFHelper::format("R%d", k);
            r.study_resource_result_info.push_back(rr);
        }
        list.push_back(r);
    }
    return list;
}

// The results answer as the sign-in stores it: one transaction, the answer
// one unit within it, the list stored in chunks.
void storeResultsAnswer(DBInterface& store, int first, int count) {
    SQLBase::AnswerBatch batch(store);
    SQLBase::Savepoint answer(store);
    for (int at = first; at < first + count; at += 256)
        ASSERT_TRUE(store.putResultStudyList(results(at, std::min(256, first + count - at))));
    answer.release();
    batch.commit();
}

std::vector<Portfolio> portfolios(int count) {
    std::vector<Portfolio> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        list[i].customer_no = 7;
        list[i].upload_seq = i + 1;
        list[i].message = std::string(100, 'm');
        list[i].arrResource.resize(3);
    }
    return list;
}

}  // namespace

TEST_F(StatementJournal, NoAnswerWritesAStatementJournal) {
    // A history first, so that the answers change pages that exist.
    storeResultsAnswer(*store, 0, 4000);
    ASSERT_TRUE(store->replacePortfolioList(portfolios(600)));
    ASSERT_EQ(count("select count(*) from result_study"), 4000);

    const long long before = journalBytes();
    storeResultsAnswer(*store, 4000, 6000);
    {
        SQLBase::AnswerBatch batch(*store);
        ASSERT_TRUE(store->replacePortfolioList(portfolios(600)));
        batch.commit();
    }
    EXPECT_EQ(journalBytes() - before, 0);
    EXPECT_EQ(count("select count(*) from result_study"), 10000);
    EXPECT_EQ(count("select count(*) from result_resource"), 50000);
}

// The journals kept in memory instead are dropped as each operation ends:
// SQLite's memory at its peak during an answer is the same for a long
// answer as for a short one (its page cache full in both).
TEST_F(StatementJournal, AnAnswersMemoryDoesNotGrowWithTheAnswer) {
    storeResultsAnswer(*store, 0, 4000);
    auto peakOf = [&](int first, int count) {
        sqlite3_int64 current = 0, peak = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 1);
        storeResultsAnswer(*store, first, count);
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &peak, 0);
        return peak;
    };
    const sqlite3_int64 shortAnswer = peakOf(4000, 3000);
    const sqlite3_int64 longAnswer = peakOf(7000, 12000);
    EXPECT_LT(longAnswer - shortAnswer, 2 << 20) << shortAnswer << " bytes, then " << longAnswer;
}

// A list refused part way inside the answer's unit takes back its own rows
// and no other; the unit then takes back everything it holds.
TEST_F(StatementJournal, AListRefusedInsideTheAnswerTakesBackItsOwnRows) {
    storeResultsAnswer(*store, 0, 300);
    failInsertWhen("result_resource", "NEW.resource_code = 'BAD'");
    std::vector<ResultStudy> refused = results(400, 50);
    refused[20].study_resource_result_info[3].resource_code = "BAD";
    {
        SQLBase::AnswerBatch batch(*store);
        SQLBase::Savepoint answer(*store);
        ASSERT_TRUE(store->putResultStudyList(results(300, 100)));
        EXPECT_FALSE(store->putResultStudyList(refused));
        EXPECT_FALSE(store->putResultStudy(refused[20]));
        EXPECT_EQ(count("select count(*) from result_study"), 300);  // nothing committed yet
        answer.release();
        ASSERT_TRUE(store->putResultStudyList(results(500, 10)));
        batch.commit();
    }
    EXPECT_EQ(count("select count(*) from result_study"), 410);
    EXPECT_EQ(count("select count(*) from result_resource"), 2050);
    EXPECT_EQ(count("select count(*) from result_study where upload_seq between 1400 and 1449"), 0);
    // The next key follows the rows kept, as after a rollback.
    EXPECT_EQ(count("select max(seq) from result_study"), 410);
    {
        SQLBase::AnswerBatch batch(*store);
        SQLBase::Savepoint answer(*store);
        ASSERT_TRUE(store->putResultStudyList(results(600, 100)));
        EXPECT_FALSE(store->putResultStudyList(refused));
    }  // the answer failed as a whole
    EXPECT_EQ(count("select count(*) from result_study"), 410);
    EXPECT_EQ(count("select count(*) from result_resource"), 2050);
}

// When a refused list's rows cannot be taken back on their own, the error
// passes to the caller, whose unit then takes back everything: a list is
// never left half stored.
TEST_F(StatementJournal, ARefusedListIsNeverLeftHalfStored) {
    storeResultsAnswer(*store, 0, 100);
    failInsertWhen("result_resource", "NEW.resource_code = 'BAD'");
    peer().exec("CREATE TRIGGER keep_results BEFORE DELETE ON result_study BEGIN SELECT RAISE(ABORT, 'kept'); END");
    std::vector<ResultStudy> refused = results(200, 50);
    refused[30].study_resource_result_info[0].resource_code = "BAD";
    bool threw = false;
    {
        SQLBase::AnswerBatch batch(*store);
        SQLBase::Savepoint answer(*store);
        ASSERT_TRUE(store->putResultStudyList(results(100, 20)));
        try {
            EXPECT_FALSE(store->putResultStudyList(refused));
        } catch (const SQLite::Exception&) {
            threw = true;
        }
        if (!threw) {
            answer.release();
            batch.commit();
        }
    }
    EXPECT_EQ(count("select count(*) from result_study where upload_seq between 1200 and 1249"), 0);
    EXPECT_EQ(count("select count(*) from result_study"), threw ? 100 : 120);
    EXPECT_EQ(count("select count(*) from result_resource"), threw ? 500 : 600);
}
