// Teacher visits, their report items and the checks for new and changed visits.
#include "StoreTestSupport.h"

using namespace storetest;

namespace {

constexpr int kChild = 1;

VisitReport visit(const std::string& registDt, int week = 1, int scheduleType = 2) {
    VisitReport v;
    v.customer_no = kChild;
    v.teacher_no = 7;  // the teacher who reports; the child's managing teacher is 9
    v.schedule_type = scheduleType;
    v.product_code = "P1";
    v.season_code = "S1";
    v.week_order = week;
    v.regist_dt = registDt;
    v.message = "plan";
    return v;
}

VisitResult item(const std::string& code, int seq = 0) {
    VisitResult r;
    r.seq = seq;
    r.customer_no = kChild;
    r.report_item_code = code;
    r.report_result_code = "A";
    return r;
}

class VisitStore : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Customer c;
        c.customer_no = kChild;
        c.teacher_no = 9;
        c.user_no = 10;
        ASSERT_TRUE(store->putCustomerList({c}));
    }
    // Stores a new visit with its items as the callers do, returns its key.
    int add(VisitReport v) {
        EXPECT_TRUE(store->putVisitReport(v));
        EXPECT_TRUE(store->updateVisitResult(v));
        return count("select max(seq) from visit_report");
    }
};

}  // namespace

TEST_F(VisitStore, ChecksForANewVisit) {
    const std::string today = storetest::today();
    const std::string tomorrow = localTime("+1 day").substr(0, 10);
    add(visit(today + " 10:00:00", 1));
    struct Case { std::string registDt; int week; int scheduleType; int expected; };
    const Case cases[] = {
        {today + " 15:00:00", 2, 2, 2},     // the child has a visit that day
        {tomorrow + " 10:00:00", 1, 2, 3},  // same product, week and season
        {tomorrow + " 10:00:00", 2, 2, 1},  // another week
        {today + " 15:00:00", 1, 1, 1},     // not a visit: no check
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, store->putVisitReportValidCheck(visit(c.registDt, c.week, c.scheduleType)))
            << c.registDt << " week " << c.week;
    }
}

TEST_F(VisitStore, ChecksForAChangedVisit) {
    int first = add(visit("2024-05-01 10:00:00", 1));
    add(visit("2024-05-02 10:00:00", 2));

    VisitReport same = visit("2024-05-01 16:00:00", 1);  // same day, same plan
    same.seq = first;
    EXPECT_EQ(1, store->updateVisitReportValidCheck(same));
    VisitReport moved = visit("2024-05-02 16:00:00", 1);  // to a day with another visit
    moved.seq = first;
    EXPECT_EQ(2, store->updateVisitReportValidCheck(moved));
    VisitReport otherPlan = visit("2024-05-03 10:00:00", 2);  // the plan of the other visit
    otherPlan.seq = first;
    EXPECT_EQ(3, store->updateVisitReportValidCheck(otherPlan));
    VisitReport notVisit = moved;
    notVisit.schedule_type = 1;
    EXPECT_EQ(1, store->updateVisitReportValidCheck(notVisit));
    VisitReport missing = visit("2024-05-09 10:00:00");
    missing.seq = 999;
    EXPECT_THROW(store->updateVisitReportValidCheck(missing), SQLite::Exception);
}

TEST_F(VisitStore, ItemsOfANewReportAreLinkedAndStoredWholeOrNotAtAll) {
    // A new report's key is the newest report row; with none stored that is
    // a database error, items or not.
    VisitReport unsaved = visit("2024-05-01 10:00:00");
    EXPECT_FALSE(store->updateVisitResult(unsaved));
    unsaved.arrResult = {item("I0")};
    EXPECT_FALSE(store->updateVisitResult(unsaved));
    EXPECT_EQ(0, count("select count(*) from visit_result"));

    VisitReport v = visit("2024-05-01 10:00:00");
    v.arrResult = {item("I1"), item("I2")};
    int key = add(v);
    VisitReport stored = store->getVisitReport(key);
    ASSERT_EQ(2u, stored.arrResult.size());
    for (const VisitResult& r : stored.arrResult) EXPECT_EQ(key, r.vr_seq);

    // Changing an existing item and adding one, by the report's key.
    VisitReport change = stored;
    change.arrResult = {stored.arrResult[0], item("I3")};
    change.arrResult[0].report_result_code = "B";
    ASSERT_TRUE(store->updateVisitResult(change));
    stored = store->getVisitReport(key);
    ASSERT_EQ(3u, stored.arrResult.size());
    EXPECT_EQ("B", stored.arrResult[0].report_result_code);

    // An item whose row does not exist: false, and none of the items is stored.
    VisitReport broken = stored;
    broken.arrResult = {item("I4"), item("I5", 5000)};
    EXPECT_FALSE(store->updateVisitResult(broken));
    EXPECT_EQ(3, count("select count(*) from visit_result"));

    VisitReport noItems = stored;
    noItems.arrResult.clear();
    EXPECT_TRUE(store->updateVisitResult(noItems));
}

TEST_F(VisitStore, ListsJoinTheChild) {
    int planned = add(visit("2024-05-01 10:00:00"));
    add(visit("2024-05-03 10:00:00"));
    add(visit("2024-05-02 10:00:00", 1, 1));  // not a visit
    VisitReport otherChild = visit("2024-05-04 10:00:00");
    otherChild.customer_no = 2;
    Customer c2;
    c2.customer_no = 2;
    c2.teacher_no = 9;
    ASSERT_TRUE(store->putCustomerList({c2}));
    add(otherChild);

    std::vector<VisitReport> visits = store->getVisitReportList(kChild, "");
    ASSERT_EQ(2u, visits.size());
    EXPECT_EQ("2024-05-03 10:00:00", visits[0].regist_dt);  // latest planned first
    EXPECT_EQ(9, visits[0].teacher_no);                     // the child's managing teacher
    EXPECT_EQ(10, visits[0].user_no);
    EXPECT_EQ(4u, store->getVisitReportList(0, "").size());
    EXPECT_EQ(1u, store->getVisitReportList(kChild, "2024-05-02 10:00:00").size());

    EXPECT_EQ(1u, store->getMonthVisitReportList(7, "2024-05-01").size());
    VisitReport silent = visit("2024-05-01 18:00:00", 3);
    silent.message = "";
    add(silent);
    EXPECT_EQ(1u, store->getMonthVisitReportList(7, "2024-05-01").size());

    EXPECT_EQ(0, store->getVisitReport(999).seq);
    VisitReport done = store->getVisitReport(planned);
    ASSERT_TRUE(store->updateVisitStatus(done));
    EXPECT_EQ(19u, store->getVisitReport(planned).visit_dt.size());
}

TEST_F(VisitStore, UploadStateAndChanges) {
    VisitReport v = visit("2024-05-01 10:00:00");
    v.arrResult = {item("I1")};
    int key = add(v);
    EXPECT_FALSE(store->checkVisitReportUploadCount(kChild));
    std::vector<VisitReport> offline = store->getOfflineVisitReportList();
    ASSERT_EQ(1u, offline.size());
    EXPECT_EQ(1u, offline[0].arrResult.size());

    VisitReport answer = v;
    answer.upload_seq = 88;
    answer.result_message = "report";
    ASSERT_TRUE(store->updateUploadVisitReport(answer));
    EXPECT_TRUE(store->checkVisitReportUploadCount(kChild));
    EXPECT_TRUE(store->getOfflineVisitReportList().empty());
    VisitReport stored = store->getVisitReport(key);
    EXPECT_EQ("report", stored.result_message);
    EXPECT_EQ(1u, stored.arrResult.size());

    stored.message = "changed";
    EXPECT_TRUE(store->updateVisitReport(stored));
    EXPECT_EQ("changed", store->getVisitReport(key).message);
    EXPECT_TRUE(store->deleteVisitReport(key));
    EXPECT_EQ(0, store->getVisitReport(key).seq);
    EXPECT_EQ(1, count("select count(*) from visit_result"));  // the items stay
}
