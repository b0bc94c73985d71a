// The report texts, byte for byte: member order, the JSON type switches, the
// caps, Korean as UTF-8 bytes.
#include <gtest/gtest.h>

#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/content/ContentTestSupport.h"

using namespace contenttest;

namespace {

// Compares the JSON strings that the shared DataHelper returns with hand-written literals, so a
// changed member order or a number turned into a string fails a test. Small builders fill just the
// fields a case needs. Most cases pass their rows straight to the helper; the resource results are
// different, because the helper finds them by study code and customer number, so that test first
// writes rows through DBInterface. The longest weekday lists are parsed and checked by index
// instead of as text.
StudyResource resource(const std::string& content) {
    StudyResource r;
    r.content = content;
    return r;
}

ResultStudyDetailInfo detail(const std::string& title, int total, int today, const std::string& time,
                             int dayCount = 0) {
    ResultStudyDetailInfo d;
    d.study_title = title;
    d.totalStudyCount = total;
    d.todayStudyCount = today;
    d.activityStudyTime = time;
    d.dayOfStudyCount = dayCount;
    return d;
}

ResultStudy weekday(int day, int minutes) {
    ResultStudy r;
    r.dayOfWeek = day;
    r.current_study_time = minutes;
    return r;
}

// What a weekday slot holds when no row fills it. Day -1 tells it apart from a Sunday row, whose
// day is 0, with zero minutes.
const char kNoDay[] = "{\"dayOfWeek\":-1,\"values\":0,\"tooltip\":\"0\"}";

class ReportJsonTest : public ::testing::Test {
protected:
    // The store is shared between tests, so results left by an earlier one could otherwise be
    // found for the same child and unit.
    void SetUp() override { clearStore(); }
    DataHelper* helper = DataHelper::getInstance();
};

TEST_F(ReportJsonTest, ThumbsWordsAndTheRecentStudy) {
    EXPECT_EQ(helper->getBookThumbInfoJsonString({"c1", "c2"}, {"b1", "b2"}),
              "[{\"url\":\"c1\",\"blurUrl\":\"b1\"},{\"url\":\"c2\",\"blurUrl\":\"b2\"}]");
    // A shorter blurred list reads as "" rather than past its end.
    EXPECT_EQ(helper->getBookThumbInfoJsonString({"c1", "c2"}, {"b1"}),
              "[{\"url\":\"c1\",\"blurUrl\":\"b1\"},{\"url\":\"c2\",\"blurUrl\":\"\"}]");
    EXPECT_EQ(helper->getBookThumbInfoJsonString({}, {}), "[]");
    EXPECT_EQ(helper->getBookGoalWordsSentencesJsonString({resource("사과"), resource("say \"hi\"")}),
              "[{\"content\":\"사과\"},{\"content\":\"say \\\"hi\\\"\"}]");

    ResultStudy study;
    study.regist_dt = "2016-08-03";
    study.recent_study_time = "15:10:00";
    study.current_study_time = 300;
    study.total_study_count = 4;
    study.total_study_time = 1200;
    study.study_title = "Animal Farm";
    // The four activity times are strings and stay quoted in the JSON, even when empty, while the
    // study's own times and counts are written as bare numbers.
    study.current_word_time = "60";
    study.current_draw_time = "0";
    study.current_speak_time = "";
    study.current_sentence_time = "30";
    study.seq = 5;
    // The list becomes day_orders, one object per element in list order, with zeros kept.
    EXPECT_EQ(helper->getCurrentStudyResultJsonString(study, {0, 1, 2, 3, 0, 0}),
              "{\"regist_dt\":\"2016-08-03\",\"recent_study_time\":\"15:10:00\",\"current_study_time\":300,"
              "\"total_study_count\":4,\"total_study_time\":1200,\"study_title\":\"Animal Farm\","
              "\"current_word_time\":\"60\",\"current_draw_time\":\"0\",\"current_speak_time\":\"\","
              "\"current_sentence_time\":\"30\",\"seq\":5,\"day_orders\":[{\"count\":0},{\"count\":1},"
              "{\"count\":2},{\"count\":3},{\"count\":0},{\"count\":0}]}");
}

TEST_F(ReportJsonTest, ActivityResultTypesAndGraphCaps) {
    // Only a positive day count gives a result, and it is the number 1, not the count: 3 gives 1,
    // while 0 and -1 give an empty string.
    EXPECT_EQ(helper->getActivityResultJsonString({detail("", 0, 0, "", 0), detail("", 0, 0, "", 3),
                                                   detail("", 0, 0, "", -1)}),
              "[{\"result\":\"\"},{\"result\":1},{\"result\":\"\"}]");
    EXPECT_EQ(helper->getActivityResultJsonString({}), "[]");

    // The weight is twice the count, capped at 100, so 1 gives 2 and 50 gives 100. The count stays
    // a number up to 50 and becomes the string "50+" from 51 on, so 50 and 51 share a weight but
    // differ in type.
    struct Case {
        int count;
        const char* members;  // weight and count as written
    } cases[] = {
        {0, "\"w\":0,\"c\":0"},
        {1, "\"w\":2,\"c\":1"},
        {50, "\"w\":100,\"c\":50"},
        {51, "\"w\":100,\"c\":\"50+\""},
        {400, "\"w\":100,\"c\":\"50+\""},
    };
    for (const Case& total : cases) {
        // Pairing each total with each today count shows that the two are capped independently,
        // for example "50+" in total beside 1 today.
        for (const Case& today : cases) {
            std::string expected = std::string("[{\"activity_title\":\"E-book+녹음 활동\",") +
                                   total.members + "," + today.members + ",\"study_time\":\"01:05\"}]";
            // Replaces the first match only. A missing name would make find return npos and
            // replace throw std::out_of_range.
            auto rename = [&](const char* from, const char* to) {
                expected.replace(expected.find(from), std::string(from).size(), to);
            };
            // The total's members come first in the text, so the first "w" and "c" belong to it.
            // Renaming them lets the next search for the same letter reach today's member;
            // swapping the total and today calls would swap the names.
            rename("\"w\"", "\"total_count_weight\"");
            rename("\"c\"", "\"total_count\"");
            rename("\"w\"", "\"today_count_weight\"");
            rename("\"c\"", "\"today_count\"");
            EXPECT_EQ(helper->getResultGraphJsonString({detail("Listen to Me+", total.count, today.count, "01:05")}),
                      expected);
        }
    }
    // Titles outside the activity table (the goals) pass unchanged.
    EXPECT_EQ(helper->getResultGraphJsonString({detail("단어 이해", 3, 0, "")}),
              "[{\"activity_title\":\"단어 이해\",\"total_count_weight\":6,\"total_count\":3,"
              "\"today_count_weight\":0,\"today_count\":0,\"study_time\":\"\"}]");
}

TEST_F(ReportJsonTest, ResourceResults) {
    // These prefixes stop inside the content string; each expectation appends the text and the
    // closing quote and brace.
    const std::string good = "{\"result\":\"문장을 듣고 뜻을 이해할 수 있어요.\",\"content\":\"";
    const std::string more = "{\"result\":\"활동이 더 필요해요.\",\"content\":\"";
    const std::string none = "{\"result\":\"\",\"content\":\"";
    // Six resources exceed both the limit of four empty results and the five codes stored below,
    // so both cut-offs can be seen.
    std::vector<StudyResource> six;
    for (int i = 1; i <= 6; ++i) six.push_back(resource("s" + std::to_string(i)));

    // No result for the unit: at most four empty results.
    EXPECT_EQ(helper->getResourceResultJsonString(six, "U1", 77),
              "[" + none + "s1\"}," + none + "s2\"}," + none + "s3\"}," + none + "s4\"}]");
    EXPECT_EQ(helper->getResourceResultJsonString({six[0], six[1]}, "U1", 77),
              "[" + none + "s1\"}," + none + "s2\"}]");
    EXPECT_EQ(helper->getResourceResultJsonString({}, "U1", 77), "[]");

    // The child's newest result of the unit gives one object per result
    // resource, as far as there are study resources.
    StudyInfo unitRow;
    unitRow.study_code = "U1";
    unitRow.product_code = "P1";
    unitRow.study_title = "Play with Me + 02";
    DBInterface* db = DBInterface::getInstance();
    ASSERT_TRUE(db->putStudyInfoList({unitRow}));
    // One timestamp fills the start, end and registration dates, so which result is newest does
    // not depend on the date compared.
    auto result = [](const std::string& regist, std::vector<std::string> codes) {
        ResultStudy r;
        r.customer_no = 77;
        r.product_code = "P1";
        r.study_code = "U1";
        r.start_dt = regist;
        r.end_dt = regist;
        r.regist_dt = regist;
        for (const std::string& code : codes) {
            ResultResource rr;
            rr.customer_no = 77;
            rr.study_code = "U1";
            rr.study_result_code = code;
            r.study_resource_result_info.push_back(rr);
        }
        return r;
    };
    ASSERT_TRUE(db->putResultStudy(result("2016-08-01 10:00:00", {"1", "1", "1", "1", "1"})));
    // The older result holds only "1" codes and would give the good text throughout. The "0" and
    // the empty code here both give the other text, so positions two and three prove that this
    // newer row was read.
    ASSERT_TRUE(db->putResultStudy(result("2016-08-02 10:00:00", {"1", "0", "", "1", "1"})));
    EXPECT_EQ(helper->getResourceResultJsonString({six[0], six[1], six[2]}, "U1", 77),
              "[" + good + "s1\"}," + more + "s2\"}," + more + "s3\"}]");
    // Six resources against five codes give five objects: s6 is dropped, and the limit of four
    // does not apply once a result exists.
    EXPECT_EQ(helper->getResourceResultJsonString(six, "U1", 77),
              "[" + good + "s1\"}," + more + "s2\"}," + more + "s3\"}," + good + "s4\"}," + good + "s5\"}]");
    // Another child has no result: the empty form.
    EXPECT_EQ(helper->getResourceResultJsonString({six[0]}, "U1", 78), "[" + none + "s1\"}]");
}

std::string day(int d, int minutes) {
    return "{\"dayOfWeek\":" + std::to_string(d) + ",\"values\":" + std::to_string(minutes) +
           ",\"tooltip\":\"" + std::to_string(minutes) + "\"}";
}
std::string values(int v) { return "{\"values\":" + std::to_string(v) + "}"; }

TEST_F(ReportJsonTest, DayOfWeekArray) {
    // The array has a fixed layout: indexes 0 to 6 are season 1 from Monday to Sunday and 7 is its
    // sum, 8 to 14 and 15 are the same for season 2, and 16 and 17 are the two averages.
    std::string empty = "[";
    for (int season = 0; season < 2; ++season) {
        for (int i = 0; i < 7; ++i) empty += std::string(kNoDay) + ",";
        empty += values(0) + ",";
    }
    empty += values(0) + "," + values(0) + "]";
    EXPECT_EQ(helper->getDayOfWeekInfoJsonString({}, {}), empty);

    // Season 1: Monday 5, Wednesday 15 (sum 20, average 2); season 2: Sunday
    // 4 and Saturday 2 (sum 6, average 0).
    std::string expected = "[" + day(1, 5) + "," + kNoDay + "," + day(3, 15) + "," + kNoDay + "," + kNoDay +
                           "," + kNoDay + "," + kNoDay + "," + values(20) + "," + kNoDay + "," + kNoDay + "," +
                           kNoDay + "," + kNoDay + "," + kNoDay + "," + day(6, 2) + "," + day(0, 4) + "," +
                           values(6) + "," + values(2) + "," + values(0) + "]";
    // Sunday is passed before Saturday but comes out after it, since the weekday and not the input
    // order picks the slot. Averages divide by seven and truncate: 20 / 7 gives 2 and 6 / 7 gives
    // 0.
    const std::string json = helper->getDayOfWeekInfoJsonString({weekday(1, 5), weekday(3, 15)},
                                                                {weekday(0, 4), weekday(6, 2)});
    EXPECT_EQ(json, expected);
    EXPECT_EQ(parse(json).Size(), 18u);

    // A Sunday row only at position 6 is not shown, yet counts in the sum.
    const std::vector<ResultStudy> late = {weekday(1, 1), weekday(2, 1), weekday(3, 1), weekday(4, 1),
                                           weekday(5, 1), weekday(6, 1), weekday(0, 8)};
    rapidjson::Document d = parse(helper->getDayOfWeekInfoJsonString(late, {}));
    // RapidJSON asserts when a value that is not an array is indexed by number, so a wrong shape
    // has to end the test here.
    ASSERT_TRUE(d.IsArray());
    EXPECT_EQ(d[5]["dayOfWeek"].GetInt(), 6);
    EXPECT_EQ(d[6]["dayOfWeek"].GetInt(), -1);
    EXPECT_EQ(d[6]["values"].GetInt(), 0);
    // Six rows of 1 plus the hidden Sunday's 8 make 14, and 14 / 7 gives the average of 2 checked
    // next.
    EXPECT_EQ(d[7]["values"].GetInt(), 14);
    EXPECT_EQ(d[16]["values"].GetInt(), 2);
    // Weekdays look at the first seven rows only; Sunday, once seen among
    // the first six, takes the first Sunday row of the list.
    const std::vector<ResultStudy> rows = {weekday(0, 3), weekday(2, 1), weekday(2, 9), weekday(2, 9),
                                           weekday(2, 9), weekday(2, 9), weekday(2, 9), weekday(5, 7)};
    d = parse(helper->getDayOfWeekInfoJsonString(rows, {}));
    // Several Tuesday rows exist; the first one, with 1 minute, wins over the later 9s and they
    // are not added up.
    EXPECT_EQ(d[1]["values"].GetInt(), 1);
    // The Friday row is the eighth, past the seven that are searched, so its slot stays unfilled.
    EXPECT_EQ(d[4]["dayOfWeek"].GetInt(), -1);
    EXPECT_EQ(d[6]["dayOfWeek"].GetInt(), 0);
    EXPECT_EQ(d[6]["values"].GetInt(), 3);
    // The sum covers all eight rows: 3 + 1 + 5 * 9 + 7 = 56. The average is 56 / 7 = 8, so the
    // divisor is the seven days, not the number of rows.
    EXPECT_EQ(d[7]["values"].GetInt(), 56);
    EXPECT_EQ(d[16]["values"].GetInt(), 8);
}

}  // namespace
