// The monthly calendar: a 42-day grid filled from the stored visit reports of
// the parent's children, in time order per day.
#include <gtest/gtest.h>

#include "base/IFHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"

using namespace coretest;

namespace {

// Stores a small family and its visit reports, then checks how the facade spreads those reports
// over a caller-built list of days. SetUp must run first, because the tests expect its exact rows;
// each test then builds a grid, passes it to getMonthlySchedule, which fills it in place, and
// reads single days back by date.
class ScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        settle();
        clearStore();
        parent = facade->getParentNo();
        teacher = facade->getTeacherNo();
        Customer a, b, other;
        a.customer_no = 501;
        a.name = "Mina";
        a.user_no = parent;
        b.customer_no = 502;
        b.name = "Joon";
        b.user_no = parent;
        other.customer_no = 503;
        other.name = "Other";
        other.user_no = parent + 1000;  // someone else's child
        ASSERT_TRUE(db->putCustomerList({a, b, other}));
        facade->getActiveCustomerList();

        // Mina's 10:00 visit is stored before Joon's 09:00 one, so plain insertion order would
        // fail the order checks.
        visit(501, "2026-12-09 10:00:00", "Mina week 2");
        visit(502, "2026-12-09 09:00:00", "Joon week 2");
        visit(503, "2026-12-09 08:00:00", "not ours");
        visit(501, "2026-12-10 11:00:00", "");  // no message: not in the calendar
        visit(502, "2026-12-31 16:30:00", "year end");
    }

    // A failed ASSERT leaves only this helper, so SetUp would go on with the next visit, though
    // the test is already marked as failed.
    void visit(int customer, const std::string& when, const std::string& message) {
        VisitReport r;
        r.customer_no = customer;
        r.teacher_no = teacher;
        r.regist_dt = when;
        r.message = message;
        ASSERT_TRUE(db->putVisitReport(r));
    }

    // Six weeks from Sunday 2026-11-29.
    std::vector<MonthlyScheduleList> grid(int days = 42) {
        std::vector<MonthlyScheduleList> list;
        for (int i = 0; i < days; ++i) {
            MonthlyScheduleList d;
            // Days count on from 29 November and carry over twice: i = 2 gives 31, so 12-01; i =
            // 33 gives 62, then 32, so 2027-01-01. The 42nd day is 2027-01-09.
            int day = 29 + i, month = 11, year = 2026;
            if (day > 30) { day -= 30; month = 12; }
            if (month == 12 && day > 31) { day -= 31; month = 1; year = 2027; }
            d.date = IFHelper::format("%04d-%02d-%02d", year, month, day);
            list.push_back(d);
        }
        return list;
    }

    // The result refers into g, so g must outlive it. A date outside the grid yields a shared
    // empty day, which looks the same as a day without visits.
    static const MonthlyScheduleList& on(const std::vector<MonthlyScheduleList>& g,
                                         const std::string& date) {
        for (const auto& d : g)
            if (d.date == date) return d;
        static MonthlyScheduleList none;
        return none;
    }

    DataInterface* facade = DataInterface::getInstance();
    DBInterface* db = DBInterface::getInstance();
    int parent = 0, teacher = 0;
};

TEST_F(ScheduleTest, FillsTheGridInTimeOrderWithTheParentsChildrenOnly) {
    std::vector<MonthlyScheduleList> g = grid();
    facade->getMonthlySchedule(g);

    const auto& ninth = on(g, "2026-12-09").schedules;
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(ninth.size(), 2u);
    EXPECT_EQ(ninth[0].customer_name, "Joon");
    EXPECT_EQ(ninth[0].regist_dt, "2026-12-09 09:00:00");
    EXPECT_EQ(ninth[0].message, "Joon week 2");
    EXPECT_EQ(ninth[0].schedule_type, 2);
    EXPECT_EQ(ninth[1].customer_name, "Mina");
    EXPECT_EQ(ninth[1].customer_no, 501);
    EXPECT_TRUE(on(g, "2026-12-10").schedules.empty());
    ASSERT_EQ(on(g, "2026-12-31").schedules.size(), 1u);
    size_t all = 0;
    for (const auto& d : g) all += d.schedules.size();
    // Two visits on the 9th plus one on the 31st; the other child's visit and the one without a
    // message must not turn up on any day.
    EXPECT_EQ(all, 3u);

    // A second call adds every visit again, sorted with the ones present.
    facade->getMonthlySchedule(g);
    const auto& twice = on(g, "2026-12-09").schedules;
    ASSERT_EQ(twice.size(), 4u);
    EXPECT_EQ(twice[0].customer_name, "Joon");
    // Appending without sorting again would give Joon, Mina, Joon, Mina and fail here.
    EXPECT_EQ(twice[1].customer_name, "Joon");
    EXPECT_EQ(twice[3].customer_name, "Mina");
}

TEST_F(ScheduleTest, AnyOtherLengthIsLeftUnchanged) {
    // 41 and 43 sit right beside the accepted length. The grids of 35 days and more contain 9
    // December, so a wrong fill would show; with 0 days only the call itself is exercised.
    for (int days : {0, 35, 41, 43}) {
        std::vector<MonthlyScheduleList> g = grid(days);
        facade->getMonthlySchedule(g);
        for (const auto& d : g) EXPECT_TRUE(d.schedules.empty()) << days;
    }
}

}  // namespace
