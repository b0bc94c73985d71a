// Study results with their resource results, and the statistics over a small
// book of 21 units: days 1, 2 and 5 with 3 units, days 3, 4 and 6 with 4.
#include "StoreTestSupport.h"

using namespace storetest;

namespace {

const char* const kBook = "B1";
const char* const kSeason = "S1";
constexpr int kChild = 1;

std::string unitCode(int day, int order) { return IFHelper::format("B1-d%d-u%d", day, order); }

// The units of the fixture book; activity, study type and goal cycle with
// the unit's position so that each kind has units in several days.
std::vector<StudyInfo> fixtureBook() {
    static const int unitsPerDay[6] = {3, 3, 4, 4, 3, 4};
    std::vector<StudyInfo> units;
    int position = 0;
    for (int day = 1; day <= 6; ++day) {
        for (int order = 1; order <= unitsPerDay[day - 1]; ++order, ++position) {
            StudyInfo u;
            u.study_code = unitCode(day, order);
            u.season_code = kSeason;
            u.product_code = kBook;
            u.day_order = day;
            u.study_order = order;
            u.activity_type = 1 + position % 4;
            u.study_type = 1 + position % 8;
            u.goal_type = 1 + position % 6;
            u.study_title = "title " + u.study_code;
            units.push_back(u);
        }
    }
    return units;
}

// "YYYY-MM-DD hh:mm:ss" plus `seconds` (within the day).
std::string plusSeconds(const std::string& dateTime, int seconds) {
    int h = std::stoi(dateTime.substr(11, 2)), m = std::stoi(dateTime.substr(14, 2)), s = std::stoi(dateTime.substr(17, 2));
    int total = h * 3600 + m * 60 + s + seconds;
    return dateTime.substr(0, 11) + IFHelper::format("%02d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
}

ResultStudy result(const std::string& unit, const std::string& start, int seconds, int count = 1,
                   const std::string& product = kBook) {
    ResultStudy r;
    r.customer_no = kChild;
    r.product_code = product;
    r.study_code = unit;
    r.start_dt = start;
    r.end_dt = plusSeconds(start, seconds);
    r.regist_dt = r.end_dt;
    r.study_count = count;
    return r;
}

class ResultStore : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(store->putStudyInfoList(fixtureBook()));
    }
    void add(const ResultStudy& r) { ASSERT_TRUE(store->putResultStudy(r)); }
    // One result of `seconds` for each listed unit.
    void study(const std::vector<std::pair<int, int>>& units, int seconds = 60) {
        int minute = 0;
        for (auto [day, order] : units)
            add(result(unitCode(day, order), IFHelper::format("2024-05-%02d 10:%02d:00", day, minute++ % 60), seconds));
    }
};

}  // namespace

TEST_F(ResultStore, ResultAndItsResourcesAreStoredTogether) {
    ResultStudy r = result(unitCode(1, 1), "2024-05-01 10:00:00", 60);
    for (const char* code : {"R1", "R2", "R3"}) {
        ResultResource rr;
        rr.customer_no = kChild;
        rr.study_code = r.study_code;
        rr.resource_code = code;
        rr.seq = 99;     // not stored
        rr.rs_seq = 98;  // replaced by the new key
        r.study_resource_result_info.push_back(rr);
    }
    ASSERT_TRUE(store->putResultStudy(r));
    std::vector<ResultStudy> offline = store->getOfflineResultStudyList();
    ASSERT_EQ(1u, offline.size());
    ASSERT_EQ(3u, offline[0].study_resource_result_info.size());
    for (const ResultResource& rr : offline[0].study_resource_result_info) {
        EXPECT_EQ(offline[0].seq, rr.rs_seq);
        EXPECT_EQ(1, rr.day_order);  // joined with the unit
    }
    EXPECT_EQ("R3", offline[0].study_resource_result_info[2].resource_code);

    // A failure in the third resource leaves neither the result nor the first two.
    failInsertWhen("result_resource", "new.resource_code = 'R3'");
    EXPECT_FALSE(store->putResultStudy(r));
    EXPECT_EQ(1, count("select count(*) from result_study"));
    EXPECT_EQ(3, count("select count(*) from result_resource"));

    // The upload answer marks the result found by child, unit and time.
    ResultStudy answer = r;
    answer.upload_seq = 500;
    ASSERT_TRUE(store->updateUploadResultStudy(answer));
    EXPECT_TRUE(store->getOfflineResultStudyList().empty());
    answer.regist_dt = "2000-01-01 00:00:00";
    EXPECT_FALSE(store->updateUploadResultStudy(answer));

    std::vector<ResultStudy> list = store->getResultStudyList(unitCode(1, 1), kChild);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(3u, list[0].study_resource_result_info.size());
    EXPECT_EQ(1u, store->getResultStudyList(kChild, kSeason, false).size());
    EXPECT_TRUE(store->getResultStudyList(kChild, "other", true).empty());
}

TEST_F(ResultStore, DayStatesAndWeekCounts) {
    // Day 1: two of three units; day 3: all four, one of them twice.
    study({{1, 1}, {1, 2}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 4}});
    struct Case { int day; int state; };
    for (Case c : {Case{1, 1}, Case{2, 0}, Case{3, 2}, Case{4, 0}}) {
        EXPECT_EQ(c.state, store->getResultStudyDayCount(kChild, kBook, c.day)) << "day " << c.day;
    }
    EXPECT_EQ(6, store->getResultStudyWeekCount(kChild, kBook, 1));  // distinct units of days 1-3
    EXPECT_EQ(0, store->getResultStudyWeekCount(kChild, kBook, 2));
    study({{5, 1}, {5, 3}});
    EXPECT_EQ(2, store->getResultStudyWeekCount(kChild, kBook, 2));
    EXPECT_EQ(0, store->getResultStudyDayCount(kChild, "other", 3));
}

TEST_F(ResultStore, BookIsCompleteWithEveryUnitStudied) {
    std::vector<std::pair<int, int>> all;
    for (const StudyInfo& u : fixtureBook()) all.push_back({u.day_order, u.study_order});
    std::vector<std::pair<int, int>> twenty(all.begin(), all.end() - 1);
    study(twenty);
    study({{1, 1}});  // a unit studied twice counts once
    EXPECT_FALSE(store->isCompleteBook(kChild, kBook));
    add(result(unitCode(6, 4), "2024-05-06 11:00:00", 60, 0));  // a count of 0 does not count
    EXPECT_FALSE(store->isCompleteBook(kChild, kBook));
    study({all.back()});
    EXPECT_TRUE(store->isCompleteBook(kChild, kBook));
    EXPECT_FALSE(store->isCompleteBook(2, kBook));
}

TEST_F(ResultStore, DayOfWeekSumsWholeMinutesPerResult) {
    // 2024-05-14 is a Tuesday: 90 s + 150 s give 1 + 2 minutes.
    add(result(unitCode(1, 1), "2024-05-14 08:00:00", 90));
    add(result(unitCode(1, 2), "2024-05-14 22:00:00", 150));
    add(result(unitCode(1, 3), "2024-05-15 09:00:00", 600));  // Wednesday, outside the range below
    StudyInfo foreign = fixtureBook()[0];
    foreign.study_code = "X";
    foreign.product_code = "OTHER";
    foreign.season_code = "S2";
    std::vector<StudyInfo> units = fixtureBook();
    units.push_back(foreign);
    ASSERT_TRUE(store->putStudyInfoList(units));
    add(result("X", "2024-05-14 12:00:00", 600, 1, "OTHER"));  // another season

    std::vector<ResultStudy> days = store->getDayOfWeekStudyTime(kChild, "2024-05-14", "2024-05-14", kSeason);
    ASSERT_EQ(1u, days.size());
    EXPECT_EQ(2, days[0].dayOfWeek);
    EXPECT_EQ(3, days[0].current_study_time);

    days = store->getDayOfWeekStudyTime(kChild, "2024-05-13", "2024-05-15", kSeason);
    ASSERT_EQ(2u, days.size());
    EXPECT_EQ(2, days[0].dayOfWeek);
    EXPECT_EQ(3, days[1].dayOfWeek);
    EXPECT_EQ(10, days[1].current_study_time);
}

TEST_F(ResultStore, AggregatesOfWeeksUnitsKindsAndGoals) {
    const std::string today = storetest::today();
    // Unit d1-u1 (activity 1, study type 1, goal 1): 100 s today (count 2) and 200 s earlier.
    add(result(unitCode(1, 1), today + " 00:00:01", 100, 2));
    add(result(unitCode(1, 1), "2024-05-01 10:00:00", 200, 1));
    // Unit d4-u1 (position 10: activity 3, study type 3, goal 5): 3725 s.
    add(result(unitCode(4, 1), "2024-05-04 10:00:00", 3725, 4));

    ResultStudyDetailInfo weeks = store->getResultStudyDetailInfo(kChild, kBook);
    EXPECT_EQ(300, weeks.week1StudyTime);
    EXPECT_EQ(3725, weeks.week2StudyTime);

    ResultStudyDetailInfo unit = store->getResultStudyDetailInfo(kChild, kBook, 1, 1);
    EXPECT_EQ(300, unit.dayOfStudyTime);
    EXPECT_EQ(3, unit.dayOfStudyCount);

    ResultStudyDetailInfo kind = store->getResultStudyDetailInfo(kChild, kBook, STUDY_WATCH_ME);
    EXPECT_EQ("00:05", kind.activityStudyTime);
    EXPECT_EQ(3, kind.totalStudyCount);
    EXPECT_EQ(2, kind.todayStudyCount);

    ResultStudyDetailInfo goal = store->getResultStudyDetailInfo(kChild, kBook, GOAL_COMMUNICATION);
    EXPECT_EQ("01:02", goal.activityStudyTime);
    EXPECT_EQ(4, goal.totalStudyCount);
    EXPECT_EQ(0, goal.todayStudyCount);
    EXPECT_EQ(unitCode(4, 1), goal.study_title);

    ResultStudyDetailInfo none = store->getResultStudyDetailInfo(kChild, kBook, GOAL_SENTENCE_EXPRESSION);
    EXPECT_EQ("00:00", none.activityStudyTime);
    EXPECT_EQ(0, none.totalStudyCount);

    ResultStudyDetailInfo total = store->getResultStudyTotalStudyInfo(kChild, kBook);
    EXPECT_EQ(4025, total.totalStudyTime);
    EXPECT_EQ(7, total.totalStudyCount);

    ResultCountTime last = store->getLastResultInfo(kChild, kBook);
    EXPECT_EQ(100, last.lastStudyTime);  // registered today, the latest
    ResultCountTime nothing = store->getLastResultInfo(kChild, "other");
    EXPECT_EQ(0, nothing.lastStudyTime);
    EXPECT_EQ(0, nothing.totalCount);
    EXPECT_EQ(0, nothing.totalStudyTime);
}

// The first statement picks the latest result; the second fills the totals of
// that result's child and product (its other columns come from a row SQLite
// chooses, so only the totals and the product are checked).
TEST_F(ResultStore, RecentResultInBothForms) {
    ResultStudy empty = store->getRecentResultStudy(kChild, "", kSeason);
    EXPECT_EQ(-1, empty.dayOfWeek);
    EXPECT_EQ(0, empty.seq);
    EXPECT_EQ(0, empty.total_study_time);
    EXPECT_EQ("", empty.current_word_time);

    std::vector<StudyInfo> units = fixtureBook();
    StudyInfo second = units[0];
    second.study_code = "B2-u1";
    second.product_code = "B2";
    units.push_back(second);
    ASSERT_TRUE(store->putStudyInfoList(units));

    add(result(unitCode(2, 1), "2024-05-09 10:00:00", 3725, 2));  // activity 4: sentence
    add(result(unitCode(1, 1), "2024-05-10 10:00:00", 120, 1));   // activity 1: word; latest registered
    add(result(unitCode(1, 2), "2024-05-08 10:00:00", 60, 3));    // activity 2: draw
    add(result("B2-u1", "2024-05-01 10:00:00", 30, 5, "B2"));     // highest key, earliest time

    ResultStudy byTime = store->getRecentResultStudy(kChild, kBook, kSeason);
    EXPECT_EQ(kBook, byTime.product_code);
    // The day-only column follows the full one (of a row SQLite chooses).
    EXPECT_EQ(10u, byTime.regist_dt.size());
    EXPECT_EQ("2024-05-", byTime.regist_dt.substr(0, 8));
    EXPECT_EQ(6, byTime.total_study_count);
    EXPECT_EQ(3905, byTime.total_study_time);
    EXPECT_EQ("00:02", byTime.current_word_time);
    EXPECT_EQ("00:01", byTime.current_draw_time);
    EXPECT_EQ("01:02", byTime.current_sentence_time);
    EXPECT_EQ("00:00", byTime.current_speak_time);
    EXPECT_EQ(8u, byTime.recent_study_time.size());

    // Without a product: the child's latest result (highest key) among the season's units.
    ResultStudy bySeason = store->getRecentResultStudy(kChild, "", kSeason);
    EXPECT_EQ("B2", bySeason.product_code);
    EXPECT_EQ(5, bySeason.total_study_count);
    EXPECT_EQ(30, bySeason.total_study_time);
    EXPECT_EQ(0, store->getRecentResultStudy(kChild, "", "S9").total_study_time);

    ResultStudy byKey = store->getRecentResultStudy(kChild, kBook);
    EXPECT_EQ(kBook, byKey.product_code);
    EXPECT_EQ(3905, byKey.total_study_time);
    ResultStudy anyProduct = store->getRecentResultStudy(kChild, "");
    EXPECT_EQ("B2", anyProduct.product_code);
    EXPECT_EQ(30, anyProduct.total_study_time);
    EXPECT_EQ(0, store->getRecentResultStudy(2, kBook).seq);
}
