// Teacher visits (planned and done) with their report items, and the checks
// that keep two visits of a child off the same day and off the same step of
// the study plan.
#include "store/DBInterface.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {

// The SQL texts below write this value as a literal 2, so a change here must be made in those
// queries as well.
constexpr int kVisit = 2;  // schedule_type of a visit

// Takes "2024-03-05 14:30:00" to "2024-03-05", the same ten characters that substr(regist_dt, 1,
// 10) yields in SQL, where positions count from 1. A shorter or empty string comes back whole.
std::string dayOf(const std::string& dateTime) { return dateTime.substr(0, 10); }

// Counts across all teachers and products of the customer. The day must already be cut by dayOf,
// since a value with a time part would equal no row.
int countVisitsOnDay(SQLite::Database& db, int customerNo, const std::string& day) {
    SQLite::Statement count(db, IFHelper::format(
        "select count(*) from %s where customer_no = ? and schedule_type = 2 and substr(regist_dt, 1, 10) = ?",
        VISIT_REPORT));
    SQLite::bind(count, customerNo, day);
    // A count without grouping yields exactly one row, even over an empty table, so the column can
    // be read without testing the step's result.
    count.executeStep();
    return count.getColumn(0).getInt();
}

}  // namespace

namespace {

// Inserts the report under a new local key and returns that key (0 when no
// row was inserted).
int insertReport(SQLite::Database& database, const VisitReport& r) {
    // The statement names no columns, so the null key and the twelve values must follow the
    // table's column order. The null lets SQLite assign the key; r.seq is not used.
    auto insert = SQLBase::prepared(database, IFHelper::format(
        "insert into %s values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", VISIT_REPORT));
    if (execute(insert, r.customer_no, r.teacher_no, r.schedule_type, r.product_code, r.week_order,
                r.season_code, r.message, r.result_message, r.visit_dt, r.regist_dt, r.upload_seq,
                r.upload_dt) == 0) {
        return 0;
    }
    // The rowid belongs to the connection's latest insert, so it has to be read before anything
    // else is inserted, here before the report's items.
    return static_cast<int>(database.getLastInsertRowid());
}

// Stores the items of the report whose key is `key`: new items (seq below 1)
// are inserted under that key, the others updated. False when a statement
// changed no row.
bool storeResults(SQLite::Database& database, int key, const std::vector<VisitResult>& items) {
    auto insert = SQLBase::prepared(database,
        IFHelper::format("insert into %s values(null, ?, ?, ?, ?, ?, ?, ?)", VISIT_RESULT));
    // Only the two codes change. The key parameter plays no part here, so an existing item stays
    // under the report it was first stored with.
    auto update = SQLBase::prepared(database, IFHelper::format(
        "update %s set report_item_code = ?, report_result_code = ? where seq = ?", VISIT_RESULT));
    for (const VisitResult& item : items) {
        // Refers to whichever statement this item runs, so that the reset below reaches that one.
        SQLite::Statement& used = item.seq < 1 ? *insert : *update;
        int changed = item.seq < 1
                          ? execute(insert, key, item.customer_no, item.product_code, item.week_order,
                                    item.report_item_code, item.report_result_code, item.regist_dt)
                          : execute(update, item.report_item_code, item.report_result_code, item.seq);
        // Earlier items are already written at this point, which is why callers run this inside
        // inTransaction and hand the false on as the result of the transaction body.
        if (changed == 0) return false;
        // SQLite accepts new bindings only on a reset statement, and both statements serve the
        // whole list.
        used.reset();
    }
    // An empty list also ends here and counts as success.
    return true;
}

}  // namespace

// Stores the report row alone; r.arrResult is not read. When no row is inserted, the remembered
// key keeps its former value.
bool DBInterface::putVisitReport(const VisitReport& r) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    int key = insertReport(database, r);
    // The key of the report this operation inserted, for the items that the
    // screen stores next with report key 0 (updateVisitResult).
    if (key != 0) lastPutVisitReportKey_ = key;
    return key != 0;
}

// Stores a report and its items as one unit. It leaves lastPutVisitReportKey_ alone, so a later
// updateVisitResult with key 0 still refers to the last report from putVisitReport.
bool DBInterface::putVisitReportWithResults(const VisitReport& report) {
    auto guard = lockStore();
    return inTransaction(database, [&] {
        int key = insertReport(database, report);
        // The short circuit keeps items from being stored under key 0 when the report was not
        // inserted.
        return key != 0 && storeResults(database, key, report.arrResult);
    });
}

bool DBInterface::updateVisitReport(const VisitReport& r) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return inTransaction(database, [&] {
        SQLite::Statement update(database, IFHelper::format(
            "update %s set customer_no = ?, teacher_no = ?, schedule_type = ?, product_code = ?, week_order = ?, "
            "season_code = ?, message = ?, result_message = ?, visit_dt = ?, regist_dt = ?, upload_seq = ?, "
            "upload_dt = ? where seq = ?", VISIT_REPORT));
        execute(update, r.customer_no, r.teacher_no, r.schedule_type, r.product_code, r.week_order, r.season_code,
                r.message, r.result_message, r.visit_dt, r.regist_dt, r.upload_seq, r.upload_dt, r.seq);
        // The number of changed rows is not looked at, so an unknown seq also gives true; failures
        // surface as exceptions.
        return true;
    });
}

bool DBInterface::updateVisitStatus(const VisitReport& r) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    SQLite::Statement update(database, IFHelper::format("update %s set visit_dt = ? where seq = ?", VISIT_REPORT));
    // The visit time comes from the clock, not from r.visit_dt; only r.seq is read from the
    // report.
    return execute(update, IFHelper::getCurrentDate(true), r.seq) > 0;
}

bool DBInterface::updateUploadVisitReport(const VisitReport& r) {
    auto guard = lockStore();
    // Durable, as every upload's mark: lost, the report would be sent again.
    DurableWrites durable(*this);
    // The row is found by customer, product, week and the full regist_dt text, not by the local
    // seq. A non-zero upload_seq takes it out of getOfflineVisitReportList.
    SQLite::Statement update(database, IFHelper::format(
        "update %s set result_message = ?, upload_seq = ?, upload_dt = ? where customer_no = ? and product_code = ? "
        "and week_order = ? and regist_dt = ?", VISIT_REPORT));
    return execute(update, r.result_message, r.upload_seq, IFHelper::getCurrentDate(true), r.customer_no,
                   r.product_code, r.week_order, r.regist_dt) > 0;
}

bool DBInterface::updateVisitResult(const VisitReport& report) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return inTransaction(database, [&] {
        // A report without a key is the one putVisitReport has just inserted;
        // after a restart, when there is none, the newest row (looked up also
        // when there are no items; no report row is an error). The remembered
        // key keeps the items off a report that another thread inserted in
        // between (a synchronisation storing the server's reports).
        int key = report.seq != 0 ? report.seq
                        : lastPutVisitReportKey_ != 0 ? lastPutVisitReportKey_
                                                      : lastKey(database, VISIT_REPORT);
        return storeResults(database, key, report.arrResult);
    });
}

bool DBInterface::deleteVisitReport(int seq) {
    auto guard = lockStore();
    DurableWrites durable(*this);
    return inTransaction(database, [&] {
        SQLite::Statement remove(database, IFHelper::format("delete from %s where seq = ?", VISIT_REPORT));
        execute(remove, seq);
        // Deleting a seq that has no row also gives true, so a repeated call does no harm.
        return true;
    });
}

// Without a positive customerNo every customer's reports are listed and registDt is ignored. With
// a customer and no date only visits are listed; with a date, rows of any schedule_type whose
// regist_dt equals the whole string.
std::vector<VisitReport> DBInterface::getVisitReportList(int customerNo, const std::string& registDt) {
    auto guard = lockStore();
    // The inner join leaves out reports whose customer has no row in the customer table.
    std::string sql = IFHelper::format("select * from %s r inner join %s c on r.customer_no = c.customer_no ",
                                       VISIT_REPORT, CUSTOMER);
    if (customerNo > 0) {
        sql += registDt.empty() ? " where r.customer_no = ? and r.schedule_type = 2 "
                                : " where r.customer_no = ? and r.regist_dt = ? ";
    }
    sql += "order by r.regist_dt desc";
    SQLite::Statement query(database, sql);
    // These conditions must mirror the ones that built the text, so that each placeholder gets its
    // value and no missing one is bound.
    if (customerNo > 0) {
        query.bind(1, customerNo);
        if (!registDt.empty()) query.bind(2, registDt);
    }
    SQLite::Statement items(database, IFHelper::format("select * from %s where vr_seq=? order by seq", VISIT_RESULT));
    return readAllWithChildren(query, items, &VisitReport::arrResult);
}

VisitReport DBInterface::getVisitReport(int seq) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s r inner join %s c on r.customer_no = c.customer_no where r.seq = ?", VISIT_REPORT, CUSTOMER));
    query.bind(1, seq);
    SQLite::Statement items(database, IFHelper::format("select * from %s where vr_seq=? order by seq", VISIT_RESULT));
    std::vector<VisitReport> reports = readAllWithChildren(query, items, &VisitReport::arrResult);
    // An unknown seq, or a report whose customer row is missing, gives a default-constructed
    // report rather than an error.
    return reports.empty() ? VisitReport() : std::move(reports.front());
}

// Matches one day, given as ten characters, and returns the reports without their items.
std::vector<VisitReport> DBInterface::getMonthVisitReportList(int teacherNo, const std::string& day) {
    auto guard = lockStore();
    // In SQLite "is not" treats null as different from '', so rows with a null message are kept;
    // "<>" would drop them.
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s where teacher_no=? and substr(regist_dt, 1, 10) = ? and message is not '' order by "
        "regist_dt desc", VISIT_REPORT));
    SQLite::bind(query, teacherNo, day);
    return readAll<VisitReport>(query);
}

// Takes every schedule_type, whereas checkVisitReportUploadCount looks at visits only.
std::vector<VisitReport> DBInterface::getOfflineVisitReportList() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format(
        "select * from %s r inner join %s c on r.customer_no = c.customer_no where upload_seq = 0", VISIT_REPORT,
        CUSTOMER));
    SQLite::Statement items(database, IFHelper::format("select * from %s where vr_seq=?", VISIT_RESULT));
    return readAllWithChildren(query, items, &VisitReport::arrResult);
}

// True means that no visit of the customer is waiting for upload.
bool DBInterface::checkVisitReportUploadCount(int customerNo) {
    auto guard = lockStore();
    return database.execAndGet(IFHelper::format(
        "select count(*) from %s where customer_no = %d and upload_seq = 0 and schedule_type = 2", VISIT_REPORT,
        customerNo)).getInt() == 0;
}

// Returns 1 when the report may be stored, 2 when the customer already has a visit that day, and 3
// when one exists for the same product, week and season. The day is tested first, so a report that
// clashes on both gives 2.
int DBInterface::putVisitReportValidCheck(const VisitReport& report) {
    auto guard = lockStore();
    if (report.schedule_type != kVisit) return 1;
    if (countVisitsOnDay(database, report.customer_no, dayOf(report.regist_dt)) > 0) return 2;
    SQLite::Statement samePlan(database, IFHelper::format(
        "select count(*) from %s where customer_no = ? and product_code = ? and week_order = ? and season_code = ? "
        "and schedule_type = 2", VISIT_REPORT));
    SQLite::bind(samePlan, report.customer_no, report.product_code, report.week_order, report.season_code);
    samePlan.executeStep();
    return samePlan.getColumn(0).getInt() > 0 ? 3 : 1;
}

int DBInterface::updateVisitReportValidCheck(const VisitReport& report) {
    auto guard = lockStore();
    if (report.schedule_type != kVisit) return 1;
    // Throws when the report has no row.
    std::string old = database.execAndGet(
        IFHelper::format("select regist_dt from %s where seq = %d", VISIT_REPORT, report.seq)).getString();
    // The stored row is itself among that day's visits, so the day is counted only when it
    // changes. Moving from 09:00 to 15:00 on 2024-03-05 skips the count; moving to 2024-03-06 runs
    // it.
    if (dayOf(old) != dayOf(report.regist_dt) &&
        countVisitsOnDay(database, report.customer_no, dayOf(report.regist_dt)) > 0) {
        return 2;
    }
    SQLite::Statement samePlan(database, IFHelper::format(
        "select count(*) from %s where customer_no = ? and product_code = ? and week_order = ? and season_code = ? "
        "and schedule_type = 2 and regist_dt <> ?", VISIT_REPORT));
    // The stored regist_dt is bound, not the new one, to keep the report's own row out of the
    // count. With a changed time the new value would not match that row, and the report would
    // clash with itself.
    SQLite::bind(samePlan, report.customer_no, report.product_code, report.week_order, report.season_code, old);
    samePlan.executeStep();
    return samePlan.getColumn(0).getInt() > 0 ? 3 : 1;
}
