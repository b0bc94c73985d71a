// The analysis after a sign-in of the sandbox's demo family: every text of
// every child and book parses, has its shape, and holds the numbers that the
// stored rows give, read here with the test's own SQL.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <ctime>
#include <map>
#include <set>

#include "base/IFHelper.h"
#include "content/AndroidAnalysisHelper.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/content/ContentTestSupport.h"

using namespace contenttest;

namespace {

// Gives a marker text for a value of another type, so a wrong type shows as a readable mismatch
// instead of reaching GetString.
std::string str(const rapidjson::Value& v) { return v.IsString() ? v.GetString() : "<not a string>"; }

// A count as the graph shows it: the number up to 50, "50+" above.
void expectCount(const rapidjson::Value& object, const char* weightKey, const char* countKey, int count) {
    // A fatal assertion leaves only this helper; the caller goes on with its next check.
    ASSERT_TRUE(object.HasMember(weightKey) && object.HasMember(countKey));
    // The weight is twice the count and stops at 100: 20 gives 40, 50 gives 100, and 51 also gives
    // 100 but with the text "50+" in place of a number.
    if (count <= 50) {
        EXPECT_EQ(object[weightKey].GetInt(), count * 2);
        ASSERT_TRUE(object[countKey].IsInt());
        EXPECT_EQ(object[countKey].GetInt(), count);
    } else {
        EXPECT_EQ(object[weightKey].GetInt(), 100);
        EXPECT_EQ(str(object[countKey]), "50+");
    }
}

// Signs in before each test and opens a second, read-only connection. checkBook and checkWeek
// compare the analysis texts with rows read through it, so the expected numbers don't pass through
// the code under test, except where a comment says so.
class DemoFamilyAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed sign-in is fatal, so the test body does not run against missing rows.
        ASSERT_EQ(signInDemo(), "");
        db = std::make_unique<SQLite::Database>(databasePath(), SQLite::OPEN_READONLY);
    }

    // Binds the arguments that the statement refers to (?1 .. ?n).
    static void bindUsed(SQLite::Statement& q, const std::vector<std::string>& args) {
        // One argument list can serve several statements: the graph's total uses ?1 to ?3 and its
        // count of today also ?4. Binding an index the statement doesn't have would throw, so
        // surplus arguments are skipped.
        for (int i = 0; i < q.getBindParameterCount() && static_cast<size_t>(i) < args.size(); ++i)
            q.bind(i + 1, args[static_cast<size_t>(i)]);
    }

    // First column of the first row. A sum over no rows is NULL in SQL, and it counts as 0 here,
    // as does a missing row.
    int sqlInt(const std::string& sql, std::vector<std::string> args) {
        SQLite::Statement q(*db, sql);
        bindUsed(q, args);
        return q.executeStep() && !q.getColumn(0).isNull() ? q.getColumn(0).getInt() : 0;
    }
    // First column of every row, in the order the statement delivers them.
    std::vector<std::string> sqlTexts(const std::string& sql, std::vector<std::string> args) {
        SQLite::Statement q(*db, sql);
        bindUsed(q, args);
        std::vector<std::string> out;
        while (q.executeStep()) out.push_back(q.getColumn(0).getString());
        return out;
    }

    void checkBook(AndroidAnalysisHelper& analysis, const std::string& child, const std::string& book);
    void checkWeek(AndroidAnalysisHelper& analysis, const std::string& child);

    std::unique_ptr<SQLite::Database> db;
    // Adds up the results of all books checked, so the test can show at its end that it did not
    // compare empty data only.
    int resultsSeen = 0;
};

// Checks the texts of one book. The caller must have selected this child, season and index and run
// setAnalysisData before, since the texts are read from the helper's current state.
void DemoFamilyAnalysisTest::checkBook(AndroidAnalysisHelper& analysis, const std::string& child,
                                       const std::string& book) {
    // Common tail of several statements below: ?1 is the child, ?2 the book, and further
    // conditions are appended from ?3 on.
    const std::string of = " from result_study r join study_info s on s.study_code = r.study_code"
                           " where r.customer_no = ?1 and r.product_code = ?2";
    const std::vector<std::string> cb = {child, book};
    const int results = sqlInt("select count(*) from result_study where customer_no = ?1 and product_code = ?2", cb);
    resultsSeen += results;

    // The latest result of the book and its day.
    rapidjson::Document recent = parse(analysis.getRecentActivityJson());
    ASSERT_TRUE(recent.IsObject());
    const char* order[] = {"regist_dt", "recent_study_time", "current_study_time", "total_study_count",
                           "total_study_time", "study_title", "current_word_time", "current_draw_time",
                           "current_speak_time", "current_sentence_time", "seq", "day_orders"};
    // Walks the members in the order they were written, so the sequence of the names is checked as
    // well as the names.
    size_t k = 0;
    for (auto m = recent.MemberBegin(); m != recent.MemberEnd(); ++m, ++k)
        EXPECT_EQ(std::string(m->name.GetString()), order[k]);
    EXPECT_EQ(k, 12u);
    const std::vector<std::string> title = sqlTexts("select product_name from product_info where product_code = ?1", {book});
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(str(recent["study_title"]), title[0]);  // demo titles hold no character to encode
    // A book without results gives 0 here, because sqlInt turns the empty sum into 0.
    EXPECT_EQ(recent["total_study_count"].GetInt(),
              sqlInt("select sum(study_count) from result_study where customer_no = ?1 and product_code = ?2", cb));
    EXPECT_EQ(recent["total_study_time"].GetInt(),
              sqlInt("select sum(strftime('%s', end_dt) - strftime('%s', start_dt)) from result_study"
                     " where customer_no = ?1 and product_code = ?2", cb));
    // The columns that are not summed come from the row SQLite picks for the
    // store's aggregate statement; they are compared with the store's answer.
    const ResultStudy stored = DataInterface::getInstance()->getRecentResultStudy(std::stoi(child), book);
    EXPECT_EQ(str(recent["regist_dt"]), stored.regist_dt);
    EXPECT_EQ(str(recent["recent_study_time"]), stored.recent_study_time);
    EXPECT_EQ(recent["current_study_time"].GetInt(), stored.current_study_time);
    EXPECT_EQ(str(recent["current_word_time"]), stored.current_word_time);
    // seq counts from 1 and the index from 0: index 3 is shown as 4.
    EXPECT_EQ(recent["seq"].GetInt(), analysis.getCurrentIndex() + 1);
    // The store's answer marks a book without results by an empty product code.
    EXPECT_EQ(stored.product_code.empty(), results == 0);
    // Day 0 lies outside the days 1 to 6, so without results no day can be taken for the latest
    // one below.
    const int latestDay = results == 0 ? 0 : stored.day_order;
    if (results > 0) {
        // Ten characters hold a date without a time of day.
        EXPECT_EQ(stored.regist_dt.size(), 10u);
        EXPECT_GE(latestDay, 1);
    }

    // Day states: all units of the day studied 2, some 1, none 0; the latest day 3.
    const rapidjson::Value& days = recent["day_orders"];
    ASSERT_EQ(days.Size(), 6u);
    for (int d = 1; d <= 6; ++d) {
        const std::vector<std::string> cbd = {child, book, std::to_string(d)};
        // The units belong to the book, not to a child. The condition ?1 = ?1 is true for each
        // child and lets this statement share its arguments with the next one.
        const int units = sqlInt("select count(*) from study_info where ?1 = ?1 and product_code = ?2 and day_order = ?3", cbd);
        // Distinct codes are counted, so a unit studied three times still counts as one studied
        // unit.
        const int studied = sqlInt("select count(distinct r.study_code)" + of + " and s.day_order = ?3", cbd);
        // The order of the tests matters. With four units, four studied give 2, three give 1 and
        // none gives 0, but the latest day is 3 whatever was studied. Asking for 0 before
        // comparing with units keeps a day without units at 0 instead of 2.
        const int expected = d == latestDay ? 3 : studied == 0 ? 0 : studied == units ? 2 : 1;
        EXPECT_EQ(days[d - 1]["count"].GetInt(), expected) << "day " << d;
    }

    // Words and sentences of the book's word and sentence units.
    auto contents = [&](const char* unitTitle) {
        // The inner select yields one study code. When the book has no unit with that title it
        // yields NULL, which matches no resource, and the list is empty.
        return sqlTexts("select r.content from study_resource r where r.study_code = (select study_code from"
                        " study_info where product_code = ?1 and study_title = ?2)", {book, unitTitle});
    };
    // The size is asserted before the loop, so no element beyond the end of the array is read.
    auto expectContents = [&](const std::string& json, const std::vector<std::string>& expected) {
        rapidjson::Document d = parse(json);
        ASSERT_TRUE(d.IsArray());
        ASSERT_EQ(d.Size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(str(d[i]["content"]), expected[i]);
    };
    const std::vector<std::string> words = contents("Play with Me 04");
    const std::vector<std::string> sentences = contents("Play with Me + 05");
    // Two empty lists would agree with each other, so the comparison means something only if the
    // store has rows.
    EXPECT_FALSE(words.empty());
    EXPECT_FALSE(sentences.empty());
    expectContents(analysis.getWordJson(), words);
    expectContents(analysis.getSentenceJson(), sentences);

    // The newest result of the sentence result unit, resource by resource.
    const std::vector<std::string> codes = sqlTexts(
        "select study_result_code from result_resource where rs_seq = (select r.seq from result_study r join"
        " study_info s on s.study_code = r.study_code where r.customer_no = ?1 and r.product_code = ?2 and"
        " s.study_title = 'Play with Me + 02' order by r.seq desc limit 1) order by seq", cb);
    rapidjson::Document resultText = parse(analysis.getResultJson());
    ASSERT_TRUE(resultText.IsArray());
    // Without a result, at most four sentences are shown, each with an empty result text. With a
    // result, the shorter list decides: five codes and three sentences give three rows, and no row
    // is left without its sentence.
    const size_t shown = codes.empty() ? std::min<size_t>(4, sentences.size()) : std::min(codes.size(), sentences.size());
    ASSERT_EQ(resultText.Size(), shown);
    for (size_t i = 0; i < shown; ++i) {
        // Code "1" selects the text for an understood sentence; any other code selects the text
        // asking for more activity.
        const std::string expected = codes.empty() ? "" : codes[i] == "1" ? "문장을 듣고 뜻을 이해할 수 있어요." : "활동이 더 필요해요.";
        EXPECT_EQ(str(resultText[i]["result"]), expected);
        EXPECT_EQ(str(resultText[i]["content"]), sentences[i]);
    }

    // Ten activity units: 1 when studied, "" when not.
    const std::pair<int, int> unitsShown[] = {{1, 2}, {1, 3}, {3, 3}, {3, 4}, {2, 3}, {4, 3}, {4, 4}, {6, 3}, {6, 4}, {5, 3}};
    // The rows follow the pairs of day and study order listed above, so the third row stands for
    // day 3, order 3.
    rapidjson::Document activity = parse(analysis.getActivityResultJson());
    ASSERT_EQ(activity.Size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const int count = sqlInt("select sum(r.study_count)" + of + " and s.day_order = ?3 and s.study_order = ?4",
                                 {child, book, std::to_string(unitsShown[i].first), std::to_string(unitsShown[i].second)});
        // The type of the value changes with the state: the number 1 for a studied unit, an empty
        // string for one without results. A reader of this text has to accept both.
        if (count > 0) EXPECT_EQ(activity[i]["result"].GetInt(), 1);
        else EXPECT_EQ(str(activity[i]["result"]), "");
    }

    // Study types and goals: counts, today's counts and the time per row.
    const std::string today = IFHelper::getCurrentDate(false);
    // Checks one graph, whose rows must come in the order of the given pairs of key and title. The
    // column is written into the SQL text because a name can't be bound as a parameter; the
    // callers below pass fixed names only.
    auto checkGraph = [&](const std::string& json, const char* column, const std::vector<std::pair<int, const char*>>& rows) {
        rapidjson::Document graph = parse(json);
        ASSERT_TRUE(graph.IsArray());
        ASSERT_EQ(graph.Size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            // The key of the row is ?3 and the date ?4, which only the count of today uses.
            const std::vector<std::string> args = {child, book, std::to_string(rows[i].first), today};
            const std::string where = of + " and s." + column + " = ?3";
            const rapidjson::Value& row = graph[i];
            EXPECT_EQ(str(row["activity_title"]), rows[i].second);
            // Repetitions are summed, not rows: two results with a study count of 3 each give 6.
            expectCount(row, "total_count_weight", "total_count", sqlInt("select sum(r.study_count)" + where, args));
            expectCount(row, "today_count_weight", "today_count",
                        sqlInt("select sum(r.study_count)" + where + " and substr(r.regist_dt, 1, 10) = ?4", args));
            // Seconds from start to end are summed first and formatted once. A row without results
            // is compared with the duration text for 0 seconds.
            EXPECT_EQ(str(row["study_time"]), IFHelper::getDuration(sqlInt(
                "select sum(strftime('%s', r.end_dt) - strftime('%s', r.start_dt))" + where, args)));
        }
    };
    // The keys are not in rising order: each type stands before its counterpart with a key four
    // higher, as in 1, 5, 2, 6.
    checkGraph(analysis.getActivityGraphJson(), "study_type",
               {{1, "애니메이션 보기"}, {5, "애니메이션+상호작용 활동"}, {2, "E-book 보기"}, {6, "E-book+녹음 활동"},
                {3, "단어/내용 이해 활동"}, {7, "문장/의사소통 활동"}, {4, "노래와 율동 보기"}, {8, "노래 녹음 활동"}});
    // Goals go through the same check, with the column goal_type and an order of their own.
    checkGraph(analysis.getGoalGraphJson(), "goal_type",
               {{1, "단어 이해"}, {3, "단어 표현"}, {2, "내용 이해"}, {4, "문장 이해"}, {6, "문장 표현"}, {5, "의사소통"}});
}

// Checks the week last prepared by setWeekData, so the caller has to set the offset and call that
// first.
void DemoFamilyAnalysisTest::checkWeek(AndroidAnalysisHelper& analysis, const std::string& child) {
    const std::vector<std::string> week = analysis.getWeekDays();
    ASSERT_EQ(week.size(), 7u);
    // Minutes per weekday and season, from the raw rows of the week.
    std::map<int, int> minutes[3];
    // Reads all results of the child; the loop below keeps those whose date is one of the seven
    // days and whose season is 1 or 2.
    SQLite::Statement q(*db,
        "select substr(r.regist_dt, 1, 10), strftime('%s', r.end_dt) - strftime('%s', r.start_dt), p.season_code"
        " from result_study r join product_info p on p.product_code = r.product_code where r.customer_no = ?1");
    q.bind(1, child);
    while (q.executeStep()) {
        const std::string day = q.getColumn(0).getString();
        const int season = q.getColumn(2).getInt();
        // week[0] is Monday and becomes weekday 1, week[6] is Sunday and becomes 0. Seconds are
        // cut to whole minutes per result before adding, so two results of 90 seconds make 2
        // minutes, not 3.
        for (size_t i = 0; i < week.size(); ++i)
            if (day == week[i] && (season == 1 || season == 2)) minutes[season][(i + 1) % 7] += q.getColumn(1).getInt() / 60;
    }
    rapidjson::Document d = parse(analysis.getDayOfWeekJson());
    ASSERT_TRUE(d.IsArray());
    // Seven days and a sum for season 1 (0 to 7), the same for season 2 (8 to 15), then one
    // average per season (16 and 17).
    ASSERT_EQ(d.Size(), 18u);
    int sums[3] = {0, 0, 0};
    for (int season = 1; season <= 2; ++season) {
        const size_t base = season == 1 ? 0 : 8;
        for (int slot = 0; slot < 7; ++slot) {
            const int weekday = (slot + 1) % 7;  // Monday .. Saturday, then Sunday
            const rapidjson::Value& o = d[base + slot];
            auto found = minutes[season].find(weekday);
            // A missing entry means no result on that day and is shown as weekday -1. A day whose
            // results all last less than a minute does have an entry, with 0 minutes, and must
            // keep its weekday.
            if (found == minutes[season].end()) {
                EXPECT_EQ(o["dayOfWeek"].GetInt(), -1);
                EXPECT_EQ(o["values"].GetInt(), 0);
            } else {
                EXPECT_EQ(o["dayOfWeek"].GetInt(), weekday);
                EXPECT_EQ(o["values"].GetInt(), found->second);
                EXPECT_EQ(str(o["tooltip"]), std::to_string(found->second));
                sums[season] += found->second;
            }
        }
        // The sum follows the seven days of its season, at index 7 and at index 15.
        EXPECT_EQ(d[base + 7]["values"].GetInt(), sums[season]);
    }
    // The average is over all seven days, studied or not, in whole minutes: a sum of 100 gives 14.
    EXPECT_EQ(d[16]["values"].GetInt(), sums[1] / 7);
    EXPECT_EQ(d[17]["values"].GetInt(), sums[2] / 7);
}

TEST_F(DemoFamilyAnalysisTest, EveryTextOfEveryChildAndBookMatchesTheStore) {
    DataInterface* facade = DataInterface::getInstance();
    const std::vector<Customer> children = facade->getActiveCustomerList();
    ASSERT_EQ(children.size(), 2u);
    int weeksWithStudy = 0;
    for (const Customer& child : children) {
        SCOPED_TRACE(child.name);
        // The child is chosen before the analysis object is created, since the constructor is
        // given no child.
        facade->setCurrentCustomerInfo(child.customer_no);
        AndroidAnalysisHelper analysis;
        ASSERT_EQ(analysis.getBookIds().size(), 24u);
        const std::string no = std::to_string(child.customer_no);
        // The first analysis (season "1", index 0) moves to the number of the
        // book of the child's latest result.
        const int number = sqlInt("select p.product_order from result_study r join product_info p on"
                                  " p.product_code = r.product_code where r.customer_no = ?1 order by r.seq desc"
                                  " limit 1", {no});
        // Without any result the number would be 0 and the expected index -1, so the child must
        // have one.
        ASSERT_GE(number, 1);
        // Book numbers start at 1 and indexes at 0: a latest result in book 5 puts the index at 4.
        EXPECT_EQ(analysis.getCurrentIndex(), number - 1);

        // Called once the first position has been checked and before the loops, which choose
        // season and index themselves.
        analysis.setHelperInitialize(false);
        for (int season = 1; season <= 2; ++season) {
            analysis.setCurrentSeasonCode(std::to_string(season));
            for (int index = 0; index < 12; ++index) {
                analysis.setCurrentIndex(index);
                // Runs after season and index are both set, and before checkBook reads the texts
                // for them.
                analysis.setAnalysisData();
                const std::string book = analysis.getSelectedBookId();
                SCOPED_TRACE(book);
                // The list holds twelve books of season 1 and then twelve of season 2, so season 2
                // with index 3 is entry 15.
                EXPECT_EQ(book, analysis.getBookIds()[size_t((season - 1) * 12 + index)]);
                checkBook(analysis, no, book);
                // The picture list covers the books of both seasons, whichever book is selected.
                EXPECT_EQ(parse(analysis.getThumbPathJson()).Size(), 24u);
            }
        }
        // The current week and the four before it.
        for (int offset = 0; offset >= -4; --offset) {
            analysis.setWeekOffset(offset);
            analysis.setWeekData();
            checkWeek(analysis, no);
            // Adds 1 when either season has study time in the week, so a week studied in both
            // counts once.
            weeksWithStudy += !analysis.getWeekStudySeason1().empty() || !analysis.getWeekStudySeason2().empty();
        }
    }
    // The demo family has results, and some fall into the weeks looked at.
    EXPECT_GT(resultsSeen, 0);
    EXPECT_GT(weeksWithStudy, 0);
}

}  // namespace

namespace {

// Every field of a statistics record but the title, for comparison.
std::string fields(const ResultStudyDetailInfo& r) {
    // Joins the values into one text, so a single comparison covers the record and a failure
    // prints both sides. The bars keep neighbours apart: 1 and 12 can't look like 11 and 2.
    return IFHelper::format("%d|%d|%d|%s|%d|%d|%d|%d|%d|%d|%d|%s", r.totalStudyCount, r.totalStudyTime,
                            r.averageStudyCount, r.activityStudyTime.c_str(), r.todayStudyCount,
                            r.dayOfStudyCount, r.dayOfStudyTime, r.curDayOrder, r.curStudyOrder,
                            r.week1StudyTime, r.week2StudyTime, r.study_code.c_str());
}

}  // namespace

// The one-pass statistics of a book hold, for every unit, study type, goal and
// day with results, what the statement of that one key gives; a key it leaves
// out has no results there (the statement of that key sums nothing).
TEST_F(DemoFamilyAnalysisTest, BookStatisticsEqualTheStatementsOfEachKey) {
    DataInterface* facade = DataInterface::getInstance();
    std::vector<std::string> books = DataHelper::getInstance()->getAllBookIDs();
    // The empty code is compared too, so both ways of reading must also agree when no book is
    // named.
    books.push_back("");
    // Reference records for keys without results, asked for customer -1. The call by day and order
    // and the call by type or goal each get their own.
    const ResultStudyDetailInfo none = facade->getResultStudyDetialInfo(-1, "", 1, 1);
    const ResultStudyDetailInfo noneOfType = facade->getResultStudyDetialInfo(-1, "", STUDY_WATCH_ME);
    int present = 0;
    for (const Customer& child : facade->getActiveCustomerList()) {
        const int no = child.customer_no;
        for (const std::string& book : books) {
            SCOPED_TRACE(std::to_string(no) + " " + book);
            const BookStatistics stats = facade->getBookStatistics(no, book);
            for (int day = 1; day <= 6; ++day) {
                // The day's state is asked of the one-pass record and of the single statement, and
                // both must give the same value.
                EXPECT_EQ(stats.dayState(day), facade->checkResultStudyDayOrder(no, book, day)) << day;
                for (int order = 1; order <= 5; ++order) {
                    const std::string one = fields(facade->getResultStudyDetialInfo(no, book, day, order));
                    // Units are keyed by the pair of day and study order.
                    const auto found = stats.units.find({day, order});
                    // A key that the one pass left out is compared with the empty record, so a
                    // unit that has results but was dropped fails here instead of being skipped.
                    EXPECT_EQ(found == stats.units.end() ? fields(none) : fields(found->second), one)
                        << day << "/" << order;
                    // Adds 1 for a key that was found; the total shows at the end that real
                    // records were compared, not just empty ones.
                    present += found != stats.units.end();
                }
            }
            // The graph uses the types 1 to 8. Going from 0 to 9 also compares one value beyond
            // each end, where both sides must still agree.
            for (int type = 0; type <= 9; ++type) {
                const std::string one =
                    fields(facade->getResultStudyDetialInfo(no, book, static_cast<STUDY_TYPE>(type)));
                const auto found = stats.types.find(type);
                EXPECT_EQ(found == stats.types.end() ? fields(noneOfType) : fields(found->second), one) << type;
                present += found != stats.types.end();
            }
            // The goals shown are 1 to 6, and the loop again goes one beyond each end.
            for (int goal = 0; goal <= 7; ++goal) {
                const std::string one =
                    fields(facade->getResultStudyDetialInfo(no, book, static_cast<GOAL_TYPE>(goal)));
                const auto found = stats.goals.find(goal);
                // A goal without results is compared with the record obtained for a study type, so
                // the two calls must give equal fields when there is nothing to sum.
                EXPECT_EQ(found == stats.goals.end() ? fields(noneOfType) : fields(found->second), one) << goal;
                present += found != stats.goals.end();
            }
        }
    }
    EXPECT_GT(present, 0);  // the demo family has results to sum
}
