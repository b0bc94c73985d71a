// The weekly analysis on a small fixture: book selection (season shift,
// initializing branch, indexes outside the catalogue), the weeks under a
// fixed clock, and the text helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/Clock.h"
#include "base/IFHelper.h"
#include "content/AndroidAnalysisHelper.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "engine/Log.h"
#include "store/DBInterface.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/ZoneScope.h"

using namespace contenttest;

namespace {

constexpr int kChild = 501;

std::time_t localMoment(int year, int month, int day, int hour) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::vector<std::string> dates(const char* month, int first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::string(month) + (first + i < 10 ? "0" : "") +
                                                  std::to_string(first + i));
    return out;
}

StudyInfo unit(const std::string& book, int season, int day, int order, int type, int goal,
               const std::string& title) {
    StudyInfo u;
    u.product_code = book;
    u.season_code = std::to_string(season);
    u.study_code = book + "_D" + std::to_string(day) + "_" + std::to_string(order);
    u.day_order = day;
    u.study_order = order;
    u.study_type = type;
    u.goal_type = goal;
    u.study_title = title;
    return u;
}

ResultStudy result(const StudyInfo& u, const std::string& start, int seconds) {
    ResultStudy r;
    r.customer_no = kChild;
    r.product_code = u.product_code;
    r.study_code = u.study_code;
    r.start_dt = start;
    std::tm t{};
    strptime(start.c_str(), "%Y-%m-%d %H:%M:%S", &t);
    t.tm_sec += seconds;
    t.tm_isdst = -1;
    std::mktime(&t);
    char end[32];
    std::strftime(end, sizeof end, "%Y-%m-%d %H:%M:%S", &t);
    r.end_dt = end;
    r.regist_dt = start;
    r.study_count = 1;
    return r;
}

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearStore();
        base::Clock::setNow(localMoment(2016, 8, 3, 12));  // a Wednesday
        std::vector<ProductInfo> books;
        for (int season = 1; season <= 2; ++season)
            for (int n = 1; n <= 12; ++n) {
                ProductInfo p;
                p.product_code = "S" + std::to_string(season) + "B" + (n < 10 ? "0" : "") + std::to_string(n);
                p.product_name = season == 1 && n == 5 ? "Tom & Jerry's <Farm>" : "Book " + std::to_string(n);
                p.product_order = n;
                p.season_code = season;
                books.push_back(p);
            }
        DataInterface::getInstance()->setProducts(books);
        execSql("insert into customer (customer_no, name) values (" + std::to_string(kChild) + ", 'Mina')");
        DataInterface::getInstance()->setCurrentCustomerInfo(kChild);
    }
    void TearDown() override { base::Clock::useWallClock(); }

    // Results of book 5 of season 1 (the latest on day 2) and of book 4 of
    // season 2, on Monday 1, Sunday 7 and Sunday 31 July 2016.
    void storeResults() {
        const StudyInfo watch = unit("S1B05", 1, 1, 1, STUDY_WATCH_ME, GOAL_CONTENT_UNDERSTANDING, "Watch Me");
        const StudyInfo plus = unit("S1B05", 1, 2, 1, STUDY_WATCH_ME_PLUS, GOAL_CONTENT_UNDERSTANDING, "Watch Me +");
        const StudyInfo other = unit("S2B04", 2, 3, 3, STUDY_PLAY_WITH_ME, GOAL_WORD_EXPRESSION, "Play with Me 03");
        DBInterface* db = DBInterface::getInstance();
        ASSERT_TRUE(db->putStudyInfoList({watch, plus, other}));
        ASSERT_TRUE(db->putResultStudy(result(other, "2016-07-31 09:00:00", 600)));
        ASSERT_TRUE(db->putResultStudy(result(watch, "2016-08-01 10:00:00", 600)));
        ASSERT_TRUE(db->putResultStudy(result(other, "2016-08-07 09:00:00", 1230)));
        ASSERT_TRUE(db->putResultStudy(result(plus, "2016-08-02 10:00:00", 300)));
    }
};

TEST_F(AnalysisTest, WeeksRunMondayToSunday) {
    AndroidAnalysisHelper analysis;
    EXPECT_EQ(analysis.daysInWeek(0), dates("2016-08-", 1, 7));
    std::vector<std::string> before = dates("2016-07-", 25, 7);
    EXPECT_EQ(analysis.daysInWeek(-1), before);
    EXPECT_EQ(analysis.daysInWeek(1), dates("2016-08-", 8, 7));
    EXPECT_EQ(analysis.getWeekOffset(), 0);
    EXPECT_EQ(analysis.getTitle(), "2016년08월01일 ~ 2016년08월07일");

    // On the Sunday the week is still the one that began on Monday the 1st,
    // and the analysis starts a week earlier.
    base::Clock::setNow(localMoment(2016, 8, 7, 20));
    EXPECT_EQ(analysis.daysInWeek(0), dates("2016-08-", 1, 7));
    analysis.initWeekData();
    EXPECT_EQ(analysis.getWeekOffset(), -1);
    analysis.setWeekData();
    EXPECT_EQ(analysis.getWeekDays(), before);
    EXPECT_EQ(analysis.getTitle(), "2016년07월25일 ~ 2016년07월31일");
    // Monday the 8th begins the next week.
    base::Clock::setNow(localMoment(2016, 8, 8, 0) + 60);
    EXPECT_EQ(analysis.daysInWeek(0), dates("2016-08-", 8, 7));
    analysis.initWeekData();
    EXPECT_EQ(analysis.getWeekOffset(), 0);
}

using testsupport::ZoneScope;

// The seven dates step by calendar days: a week across a change of the
// clock (a 23- or 25-hour day) still runs Monday to Sunday, whichever day
// of it is today and however many weeks away it is asked for.
TEST_F(AnalysisTest, WeeksAcrossAClockChangeKeepTheirDays) {
    ZoneScope zone("Europe/Berlin");
    AndroidAnalysisHelper analysis;
    const std::vector<std::string> lateMarch = dates("2027-03-", 22, 7), lateOctober = dates("2027-10-", 25, 7);
    std::vector<std::string> turnOfMarch = dates("2027-03-", 29, 3);
    for (const std::string& d : dates("2027-04-", 1, 4)) turnOfMarch.push_back(d);
    struct Case {
        int year, month, day, hour, minute, offset;
        const std::vector<std::string>& week;
    };
    // Summer time began on Sunday 28 March 2027 and ended on Sunday 31 October 2027.
    const Case cases[] = {
        {2027, 3, 27, 23, 30, 0, lateMarch},    // Saturday night before the change
        {2027, 3, 28, 23, 30, 0, lateMarch},    // the Sunday of the change
        {2027, 3, 31, 0, 30, -1, lateMarch},    // the week before, asked after the change
        {2027, 3, 23, 0, 30, 1, turnOfMarch},   // the week after, asked before it
        {2027, 10, 31, 23, 30, 0, lateOctober}, // the Sunday summer time ended
        {2027, 11, 1, 0, 30, -1, lateOctober},
        {2027, 11, 2, 12, 0, -1, lateOctober},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(IFHelper::format("%04d-%02d-%02d %02d:%02d offset %d", c.year, c.month, c.day, c.hour,
                                      c.minute, c.offset));
        base::Clock::setNow(localMoment(c.year, c.month, c.day, c.hour) + c.minute * 60);
        EXPECT_EQ(analysis.daysInWeek(c.offset), c.week);
    }
    base::Clock::setNow(localMoment(2027, 3, 27, 23) + 30 * 60);
    analysis.initWeekData();
    analysis.setWeekData();
    EXPECT_EQ(analysis.getTitle(), "2027년03월22일 ~ 2027년03월28일");
}

// A result whose registration time SQLite cannot read has no weekday: it is
// left out of the week's statistics, so that the seven days keep their
// places (Saturday included) and Sunday is Sunday's own study.
TEST_F(AnalysisTest, AResultWithAnUnreadableTimeHasNoWeekday) {
    const StudyInfo watch = unit("S1B05", 1, 1, 1, STUDY_WATCH_ME, GOAL_CONTENT_UNDERSTANDING, "Watch Me");
    ASSERT_TRUE(DBInterface::getInstance()->putStudyInfoList({watch}));
    // Monday 1 to Sunday 7 August 2016: 1, 2, ... 7 minutes.
    for (int day = 1; day <= 7; ++day)
        ASSERT_TRUE(DBInterface::getInstance()->putResultStudy(
            result(watch, IFHelper::format("2016-08-%02d 10:00:00", day), day * 60)));
    for (const char* regist : {"2016-08-03 오후", "2016-08-05 25:00:00"}) {
        ASSERT_TRUE(DBInterface::getInstance()->putResultStudy(result(watch, "2016-08-04 10:00:00", 600)));
        execSql(IFHelper::format("update result_study set regist_dt = '%s' where seq = (select max(seq) from "
                                 "result_study)", regist));
    }
    AndroidAnalysisHelper analysis;
    rapidjson::Document week = parse(analysis.getDayOfWeekJson());
    ASSERT_EQ(week.Size(), 18u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(week[i]["dayOfWeek"].GetInt(), (i + 1) % 7);
        EXPECT_EQ(week[i]["values"].GetInt(), i + 1);
    }
    EXPECT_EQ(week[7]["values"].GetInt(), 28);
    EXPECT_EQ(week[16]["values"].GetInt(), 4);
}

TEST_F(AnalysisTest, WeekMinutesPerSeason) {
    storeResults();
    AndroidAnalysisHelper analysis;
    rapidjson::Document week = parse(analysis.getDayOfWeekJson());
    ASSERT_TRUE(week.IsArray());
    ASSERT_EQ(week.Size(), 18u);
    // Season 1: Monday 10 and Tuesday 5 minutes; season 2: Sunday 20 (1230 s).
    EXPECT_EQ(week[0]["dayOfWeek"].GetInt(), 1);
    EXPECT_EQ(week[0]["values"].GetInt(), 10);
    EXPECT_EQ(week[1]["values"].GetInt(), 5);
    EXPECT_EQ(week[1]["tooltip"].GetString(), std::string("5"));
    EXPECT_EQ(week[7]["values"].GetInt(), 15);
    EXPECT_EQ(week[14]["dayOfWeek"].GetInt(), 0);
    EXPECT_EQ(week[14]["values"].GetInt(), 20);
    EXPECT_EQ(week[15]["values"].GetInt(), 20);
    EXPECT_EQ(week[16]["values"].GetInt(), 2);
    EXPECT_EQ(week[17]["values"].GetInt(), 2);
    // The week before holds the 31st only.
    analysis.setWeekOffset(-1);
    analysis.setWeekData();
    week = parse(analysis.getDayOfWeekJson());
    EXPECT_EQ(week[7]["values"].GetInt(), 0);
    EXPECT_EQ(week[15]["values"].GetInt(), 10);
}

TEST_F(AnalysisTest, TheFirstAnalysisSelectsTheLatestBook) {
    storeResults();
    AndroidAnalysisHelper analysis;  // initializes: the latest result is in book 5
    EXPECT_EQ(analysis.getCurrentIndex(), 4);
    EXPECT_EQ(analysis.getSelectedBookId(), "S1B05");
    EXPECT_EQ(analysis.getRecentStudy().seq, 5);
    EXPECT_EQ(analysis.getRecentStudy().study_title, "Tom &amp; Jerry&apos;s &lt;Farm&gt;");
    // Days 1 and 2 each have one of three units studied; the day of the
    // recent result (one of the book's results, as the store's aggregate
    // picks it) reads 3.
    const int recentDay = analysis.getRecentStudy().day_order;
    ASSERT_TRUE(recentDay == 1 || recentDay == 2) << recentDay;
    std::vector<int> expected = {1, 1, 0, 0, 0, 0};
    expected[size_t(recentDay - 1)] = 3;
    EXPECT_EQ(analysis.getDayStates(), expected);
    rapidjson::Document recent = parse(analysis.getRecentActivityJson());
    EXPECT_EQ(recent["seq"].GetInt(), 5);
    EXPECT_EQ(recent["total_study_count"].GetInt(), 2);
    EXPECT_EQ(recent["total_study_time"].GetInt(), 900);
    EXPECT_EQ(recent["regist_dt"].GetString(), std::string(recentDay == 1 ? "2016-08-01" : "2016-08-02"));

    // The flag stays set: the index adds the latest book's number again.
    analysis.setAnalysisData();
    EXPECT_EQ(analysis.getCurrentIndex(), 8);
    analysis.setCurrentIndex(0);
    analysis.setAnalysisData();
    EXPECT_EQ(analysis.getCurrentIndex(), 4);
}

TEST_F(AnalysisTest, SeasonTwoShiftsTheStoredIndex) {
    storeResults();
    AndroidAnalysisHelper analysis;
    analysis.setHelperInitialize(false);
    analysis.setCurrentSeasonCode("2");
    analysis.setCurrentIndex(3);
    analysis.setAnalysisData();
    EXPECT_EQ(analysis.getCurrentIndex(), 15);
    EXPECT_EQ(analysis.getSelectedBookId(), "S2B04");
    EXPECT_EQ(analysis.getRecentStudy().seq, 16);
    EXPECT_EQ(analysis.getRecentStudy().product_code, "S2B04");
    EXPECT_EQ(analysis.getDayStates(), (std::vector<int>{0, 0, 3, 0, 0, 0}));
    rapidjson::Document graph = parse(analysis.getActivityGraphJson());
    EXPECT_EQ(graph[4]["activity_title"].GetString(), std::string("단어/내용 이해 활동"));
    EXPECT_EQ(graph[4]["total_count"].GetInt(), 2);

    // Again without setting the index: 27, outside the 24 books.
    analysis.setAnalysisData();
    EXPECT_EQ(analysis.getCurrentIndex(), 27);
    EXPECT_EQ(analysis.getSelectedBookId(), "");
}

TEST_F(AnalysisTest, AnIndexOutsideTheCatalogueSelectsNoBook) {
    storeResults();
    AndroidAnalysisHelper analysis;
    analysis.setHelperInitialize(false);
    const char* graphRow = "\"total_count_weight\":0,\"total_count\":0,\"today_count_weight\":0,"
                           "\"today_count\":0,\"study_time\":\"00:00\"}";
    for (int index : {24, 100, -1, -13}) {
        SCOPED_TRACE(index);
        analysis.setCurrentIndex(index);
        analysis.setAnalysisData();
        EXPECT_EQ(analysis.getSelectedBookId(), "");
        EXPECT_EQ(analysis.getDayStates(), std::vector<int>(6, 0));
        EXPECT_EQ(analysis.getRecentActivityJson(),
                  "{\"regist_dt\":\"\",\"recent_study_time\":\"\",\"current_study_time\":0,"
                  "\"total_study_count\":0,\"total_study_time\":0,\"study_title\":\"\","
                  "\"current_word_time\":\"\",\"current_draw_time\":\"\",\"current_speak_time\":\"\","
                  "\"current_sentence_time\":\"\",\"seq\":0,\"day_orders\":[{\"count\":0},{\"count\":0},"
                  "{\"count\":0},{\"count\":0},{\"count\":0},{\"count\":0}]}");
        EXPECT_EQ(analysis.getWordJson(), "[]");
        EXPECT_EQ(analysis.getSentenceJson(), "[]");
        EXPECT_EQ(analysis.getResultJson(), "[]");
        rapidjson::Document activity = parse(analysis.getActivityResultJson());
        ASSERT_EQ(activity.Size(), 10u);
        for (const auto& entry : activity.GetArray()) EXPECT_EQ(entry["result"].GetString(), std::string(""));
        const std::string graph = analysis.getActivityGraphJson();
        EXPECT_EQ(graph.substr(0, graph.find("},") + 1),
                  "[{\"activity_title\":\"애니메이션 보기\"," + std::string(graphRow));
        EXPECT_EQ(parse(graph).Size(), 8u);
        const std::string goals = analysis.getGoalGraphJson();
        EXPECT_EQ(goals.substr(0, goals.find("},") + 1),
                  "[{\"activity_title\":\"단어 이해\"," + std::string(graphRow));
        EXPECT_EQ(parse(goals).Size(), 6u);
    }
    // The initializing branch past the end (index 22 + book 5 - 1 = 26).
    analysis.setHelperInitialize(true);
    analysis.setCurrentIndex(22);
    analysis.setAnalysisData();
    EXPECT_EQ(analysis.getCurrentIndex(), 26);
    EXPECT_EQ(analysis.getDayStates(), std::vector<int>(6, 0));
}

TEST_F(AnalysisTest, NoBooksAndNoResults) {
    DataInterface::getInstance()->setProducts({});
    AndroidAnalysisHelper analysis;
    EXPECT_TRUE(analysis.getBookIds().empty());
    EXPECT_EQ(analysis.getThumbPathJson(), "[]");
    EXPECT_EQ(analysis.getDayStates(), std::vector<int>(6, 0));
    EXPECT_EQ(parse(analysis.getActivityResultJson()).Size(), 10u);
    EXPECT_EQ(parse(analysis.getDayOfWeekJson()).Size(), 18u);
    EXPECT_EQ(analysis.getTitle(), "2016년08월01일 ~ 2016년08월07일");
}

TEST_F(AnalysisTest, ThumbPathsFollowTheCatalogue) {
    AndroidAnalysisHelper analysis;
    rapidjson::Document thumbs = parse(analysis.getThumbPathJson());
    ASSERT_EQ(thumbs.Size(), 24u);
    EXPECT_EQ(thumbs[0]["url"].GetString(), std::string("file:///android_asset/res/image_lesson01.png"));
    EXPECT_EQ(thumbs[0]["blurUrl"].GetString(), std::string("file:///android_asset/res/lesson01_blur1_bg.png"));
    EXPECT_EQ(thumbs[18]["url"].GetString(), std::string("file:///android_asset/res/image_s2_lesson07.png"));
    EXPECT_EQ(thumbs[18]["blurUrl"].GetString(), std::string("file:///android_asset/res/lesson02_blur7_bg.png"));
}

// The nine texts of the analysis, as the screens read them after choosing a
// season, a book index and a week.
struct Choice {
    int child;
    const char* season;
    int index;
    bool initialize;
    int weekOffset;
};

std::vector<std::string> nineTexts(AndroidAnalysisHelper& a, const Choice& c) {
    DataInterface::getInstance()->setCurrentCustomerInfo(c.child);
    a.setCurrentSeasonCode(c.season);
    a.setHelperInitialize(c.initialize);
    a.setCurrentIndex(c.index);
    a.setWeekOffset(c.weekOffset);
    a.setAnalysisData();
    a.setWeekData();
    return {a.getThumbPathJson(),     a.getRecentActivityJson(), a.getWordJson(),
            a.getSentenceJson(),      a.getResultJson(),         a.getActivityResultJson(),
            a.getActivityGraphJson(), a.getGoalGraphJson(),      a.getDayOfWeekJson()};
}

// The analysis reads its books and weeks in one pass where the results'
// times are "YYYY-MM-DD HH:MM:SS", and with the store's general statements
// otherwise. Written with a "T" between day and time, the same times read
// the same for SQLite (every text shows the same values) but send every
// reading to the general statements: so the texts of the two runs are the
// analysis' texts with and without its own readers. The results tie on
// their times, have null and text counts, a time SQLite does not read,
// Sundays and weeks across a month's and a year's end; the choices include
// the first analysis, a book without results, the other season, an index
// outside the catalogue and a child without results. (The facade's units
// come from a sign-in, so here no book has a sentence unit; the resource
// results are compared in the store's tests and ReportJsonTest.)
TEST_F(AnalysisTest, TheTextsAreThoseOfTheGeneralStatements) {
    storeResults();
    execSql("insert into customer (customer_no, name) values (502, 'Noa')");
    const StudyInfo watch = unit("S1B05", 1, 1, 1, STUDY_WATCH_ME, GOAL_CONTENT_UNDERSTANDING, "Watch Me");
    const StudyInfo sing = unit("S1B06", 1, 4, 2, STUDY_SING_WITH_ME, GOAL_SENTENCE_EXPRESSION, "Sing with Me");
    const StudyInfo sentence = unit("S1B07", 1, 6, 4, STUDY_PLAY_WITH_ME_PLUS, GOAL_COMMUNICATION,
                                    "Play with Me + 02");
    DBInterface* db = DBInterface::getInstance();
    for (const StudyInfo& u : {sing, sentence})  // beside the units of storeResults
        execSql(IFHelper::format("insert into study_info values ('%s', '1', '%s', %d, %d, 1, %d, %d, '%s')",
                                 u.study_code.c_str(), u.product_code.c_str(), u.study_type, u.goal_type,
                                 u.day_order, u.study_order, u.study_title.c_str()));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(db->putResultStudy(result(watch, "2016-08-01 10:00:00", 600)));
    // Today by the wall clock, which the counts of today follow.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(db->putResultStudy(result(watch, IFHelper::getCurrentDate(false) + " 00:00:01", 60)));
    for (const char* start : {"2016-08-28 23:59:30", "2016-09-04 08:00:00", "2016-12-31 23:00:00", "2017-01-01 09:00:00"}) {
        ASSERT_TRUE(db->putResultStudy(result(watch, start, 1900)));
        ASSERT_TRUE(db->putResultStudy(result(sing, start, 125)));
        ASSERT_TRUE(db->putResultStudy(result(sentence, start, 61)));
    }
    execSql("update result_study set study_count = null where seq % 5 = 0 and product_code = 'S1B05'");
    execSql("update result_study set study_count = '2x' where seq = (select max(seq) from result_study where "
            "product_code = 'S1B06')");
    execSql("update result_study set end_dt = '2016-13-01 10:00:00' where seq = (select min(seq) from "
            "result_study where product_code = 'S1B07')");

    const std::vector<Choice> choices = {
        {kChild, "1", 0, true, 0},  {kChild, "1", 4, false, 0},  {kChild, "1", 4, false, -1},
        {kChild, "1", 4, false, 4}, {kChild, "1", 4, false, 21}, {kChild, "1", 5, false, 4},
        {kChild, "1", 6, false, 21}, {kChild, "1", 0, false, 0}, {kChild, "2", 3, false, 0},
        {kChild, "2", 11, false, 0}, {kChild, "1", 30, false, 0}, {502, "1", 4, false, 0},
    };
    std::vector<std::vector<std::string>> plain;
    {
        AndroidAnalysisHelper analysis;
        for (const Choice& c : choices) plain.push_back(nineTexts(analysis, c));
    }
    execSql("update result_study set start_dt = replace(start_dt, ' ', 'T'), end_dt = replace(end_dt, ' ', 'T')");
    AndroidAnalysisHelper analysis;
    for (size_t i = 0; i < choices.size(); ++i) {
        SCOPED_TRACE(IFHelper::format("choice %zu", i));
        EXPECT_EQ(nineTexts(analysis, choices[i]), plain[i]);
    }
    // The choices reach the results: the book of index 4 has its totals, the
    // week of offset 21 its Sunday (1 January).
    EXPECT_EQ(parse(plain[1][1])["total_study_count"].GetInt(),
              queryInt("select count(study_count) from result_study where product_code = 'S1B05'"));
    EXPECT_EQ(parse(plain[4][8])[6]["dayOfWeek"].GetInt(), 0);
}

// The analysis' own lines of the debug log, in order.
std::string analysisLines(const std::string& captured) {
    std::string lines;
    size_t start = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        if (end == std::string::npos) end = captured.size();
        const std::string line = captured.substr(start, end - start);
        if (line.rfind("[ANALYSIS] ", 0) == 0) lines += line + "\n";
        start = end + 1;
    }
    return lines;
}

TEST_F(AnalysisTest, DebugLogLines) {
    storeResults();
    AndroidAnalysisHelper analysis;
    engine::setLogEnabled(true);
    testing::internal::CaptureStderr();
    analysis.setHelperInitialize(false);
    analysis.setCurrentIndex(2);
    analysis.setAnalysisData();
    analysis.setHelperInitialize(true);
    analysis.setCurrentIndex(0);
    analysis.setAnalysisData();
    const std::string captured = testing::internal::GetCapturedStderr();
    engine::setLogEnabled(false);
    EXPECT_EQ(analysisLines(captured),
              "[ANALYSIS] isInit false\n[ANALYSIS] selectedInex = 2\n"
              "[ANALYSIS] isInit true\n[ANALYSIS] selectedInex = 4\n");
}

TEST_F(AnalysisTest, TextHelpers) {
    AndroidAnalysisHelper analysis;
    const std::pair<const char*, const char*> entities[] = {
        {"a<b & 'c'>", "a&lt;b &amp; &apos;c&apos;&gt;"},
        {"&amp;", "&amp;amp;"},
        {"say \"hi\"", "say \"hi\""},
        {"", ""},
        {"사과 & 배", "사과 &amp; 배"},
    };
    for (const auto& c : entities) EXPECT_EQ(analysis.encodeHTMLEntities(c.first), c.second) << c.first;
    EXPECT_EQ(analysis.replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(analysis.replaceAll("abcabc", "bc", ""), "aa");
    EXPECT_EQ(analysis.replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(analysis.calculator("2016-08-01"), "2016년08월01일");
    EXPECT_EQ(analysis.calculator("2016-8-1"), "2016년8월1일");
    EXPECT_EQ(analysis.calculator("2016"), "2016년월일");
}

}  // namespace
