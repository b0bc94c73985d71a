// Children, parents, the catalogue (products, study units and their words),
// deliveries, study settings and word-game scores.
#include <cstdint>

#include "store/DBInterface.h"
#include "store/detail/SameValues.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {

// Turns the app's records into SQLite rows and back, with table names formatted into the SQL and
// values mostly bound. Apart from refillFamily, the DBInterface methods here begin by taking the
// store lock, then run a statement directly or hand over to a helper in an unnamed namespace. The
// helpers ending in "In" write one list in a savepoint, which lets refillFamily nest three of them
// in a larger one. Catalogue lists work differently: they replace the whole table in a
// transaction, and only when its content differs. Reads fill records by stepping a statement, and
// children and study units then get their dependent rows from a second query.
void readUserInfo(SQLite::Database& db, Customer& customer) {
    SQLite::Statement query(db, IFHelper::format("select * from %s where customer_no = ? order by user_no", USER_INFO));
    query.bind(1, customer.customer_no);
    customer.user_info_arr = readAll<UserInfo>(query);
}

// The caller prepares and binds the query, so one loop serves the parent, teacher and
// single-filter lookups. No matching row gives an empty vector.
std::vector<Customer> readCustomersWithUsers(SQLite::Database& db, SQLite::Statement& query) {
    std::vector<Customer> customers;
    while (query.executeStep()) {
        Customer customer;
        customer.setData(query);
        // Runs a second statement on the same connection while the outer one is still part-way
        // through its rows; the two keep separate cursors. It has to come before the push_back,
        // which moves the customer away.
        readUserInfo(db, customer);
        customers.push_back(std::move(customer));
    }
    return customers;
}

// Fills the units in place with one prepared statement, so the SQL is compiled once however many
// units there are. Matching is by study_code alone: two units with the same code both get the full
// set of resources.
void readStudyResources(SQLite::Database& db, std::vector<StudyInfo>& units) {
    SQLite::Statement query(db, IFHelper::format("select * from %s where study_code=?", STUDY_RESOURCE));
    for (StudyInfo& unit : units) {
        query.bind(1, unit.study_code);
        unit.arrResource = readAll<StudyResource>(query);
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the second unit could not be bound.
        query.reset();
    }
}

}  // namespace

// ---- children and parents ----

namespace {

// The list writes of this file, each in a savepoint of its own: false (with
// the list's rows rolled back) for an empty list or a row that changed
// nothing; a database error rolls back too and passes to the caller.

bool customersIn(SQLite::Database& database, const std::vector<Customer>& customers) {
    // The return value of the lambda decides the savepoint: true keeps the rows, false undoes this
    // list only. An enclosing savepoint or transaction stays open either way.
    return inSavepoint(database, [&] {
        if (customers.empty()) return false;
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", CUSTOMER));
        SQLite::Statement update(database, IFHelper::format(
            "update %s set teacher_no = ?, name = ?, age = ?, contact = ?, gender = ?, remain_addr = ?, "
            "profile_url = ?, p_name = ?, user_no = ? where customer_no = ?", CUSTOMER));
        for (const Customer& c : customers) {
            // Counted anew for every entry, inside the same savepoint, so a customer_no that comes
            // twice in one list is inserted the first time and updated the second; the later entry
            // wins.
            int count = database.execAndGet(
                IFHelper::format("select count(*) from %s where customer_no=%d", CUSTOMER, c.customer_no)).getInt();
            // Stored as 0 or 1 whatever nonzero value the record carries.
            int gender = c.gender ? 1 : 0;
            int changed;
            if (count == 0) {
                changed = execute(insert, c.customer_no, c.teacher_no, c.name, c.age, c.contact, gender,
                                  c.remain_addr, c.profile_url, c.p_name, c.user_no);
                insert.reset();
            } else {
                // customer_no moves from first place in the insert to last here, because the
                // update uses it only in its where clause. The argument order must follow the
                // placeholders of each statement.
                changed = execute(update, c.teacher_no, c.name, c.age, c.contact, gender, c.remain_addr,
                                  c.profile_url, c.p_name, c.user_no, c.customer_no);
                update.reset();
            }
            // Gives up the whole list, not just this entry: if the third of five children changes
            // nothing, the first two are rolled back as well.
            if (changed == 0) return false;
        }
        return true;
    });
}

// Unlike customersIn, this never looks for an existing row: each entry is a plain insert. To
// replace the stored parents, the table has to be cleared first, as refillFamily does.
bool usersIn(SQLite::Database& database, const std::vector<UserInfo>& users) {
    return inSavepoint(database, [&] {
        if (users.empty()) return false;
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?)", USER_INFO));
        for (const UserInfo& u : users) {
            if (execute(insert, u.customer_no, u.user_no, u.p_name) == 0) return false;
            insert.reset();
        }
        return true;
    });
}

}  // namespace

bool DBInterface::putCustomerList(const std::vector<Customer>& customers) {
    auto guard = lockStore();
    // The lock is held until the savepoint has ended, and customersIn does not take it itself. The
    // wrapper is what separates this call from refillFamily, which calls the same helper bare so
    // that a database error reaches its caller.
    return falseOnError(database, [&] { return customersIn(database, customers); });
}

bool DBInterface::putUserInfoList(const std::vector<UserInfo>& users) {
    auto guard = lockStore();
    return falseOnError(database, [&] { return usersIn(database, users); });
}

// The kind selects both the filter and the extra columns: a parent is matched on user_no, a
// teacher on teacher_no with details of the next visit, and any other kind on teacher_no without
// them.
std::vector<Customer> DBInterface::getCustomerList(MEMBER_TYPE kind, int number) {
    auto guard = lockStore();
    if (kind == MEMBER_PARENT) {
        SQLite::Statement query(database, IFHelper::format("select * from %s where user_no=?", CUSTOMER));
        query.bind(1, number);
        return readCustomersWithUsers(database, query);
    }
    if (kind == MEMBER_TEACHER) {
        // For each child, the earliest regist_dt after today among rows of schedule_type 2 picks
        // the next visit, and the other two subqueries read their columns from the row with that
        // date. With visits on the 10th and the 20th and today the 5th, the 10th is used; season
        // A, product B and week 3 then give the plan "A-B-3". A child without a later visit still
        // comes back, with NULL in all three columns. The five report tables come before the
        // customer table in the format arguments.
        SQLite::Statement query(database, IFHelper::format(
            "select *, (select min(regist_dt) from %s r where r.customer_no = c.customer_no and regist_dt > ? and "
            "schedule_type = 2) as nextVisitDate, (select season_code||'-'||product_code||'-'||week_order from %s r "
            "where r.customer_no = c.customer_no and regist_dt = (select min(regist_dt) from %s r where "
            "r.customer_no = c.customer_no and regist_dt > ? and schedule_type = 2) and schedule_type = 2) as "
            "currentVisitStudyPlan, (select visit_dt from %s r where r.customer_no = c.customer_no and regist_dt = "
            "(select min(regist_dt) from %s r where r.customer_no = c.customer_no and regist_dt > ? and "
            "schedule_type = 2) and schedule_type = 2) as currentVisit_dt from %s c where teacher_no=?",
            VISIT_REPORT, VISIT_REPORT, VISIT_REPORT, VISIT_REPORT, VISIT_REPORT, CUSTOMER));
        std::string today = IFHelper::getCurrentDate(false);
        // Placeholders are numbered in the order they appear in the text: one date for each of the
        // three subqueries, then the teacher number. Reading the date once keeps all three on the
        // same day.
        SQLite::bind(query, today, today, today, number);
        return readCustomersWithUsers(database, query);
    }
    SQLite::Statement query(database, IFHelper::format("select * from %s where teacher_no=?", CUSTOMER));
    query.bind(1, number);
    return readCustomersWithUsers(database, query);
}

std::vector<Customer> DBInterface::getCustomerList(int parentNo) {
    // The overload called below takes the lock again on the same thread, so this relies on
    // lockStore being re-entrant.
    auto guard = lockStore();
    return getCustomerList(MEMBER_PARENT, parentNo);
}

Customer DBInterface::getCustomer(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no=?", CUSTOMER));
    query.bind(1, customerNo);
    Customer customer;
    // An unknown number skips the second query and returns a default-constructed Customer, so
    // callers must check its fields rather than expect an error.
    if (readFirst(query, customer)) readUserInfo(database, customer);
    return customer;
}

namespace {
// Each child with the highest upload number of its rows in a table (the
// next sign-in asks for what lies above it). Read through the child and
// number index of the table, which holds only the numbers above 0, one seek
// each: every value it leaves out (0, a negative number, NULL) lies below
// every value it holds, so its highest is the highest there is whenever it
// holds one. A child with none (nothing uploaded yet) falls back to its
// other rows, few by nature.
const char* const kLastCustomerTemplate =
    "select *, coalesce((select max(upload_seq) from %s where customer_no = c.customer_no and upload_seq > 0), "
    "(select max(upload_seq) from %s where customer_no = c.customer_no)) as upload_seq from %s c";
}

std::vector<Customer> DBInterface::getLastResultCustomerList(MEMBER_TYPE kind, int number) {
    auto guard = lockStore();
    // The table goes in twice because the template has two subqueries. A child with upload numbers
    // 0, 5 and 9 gets 9 from the first; one with only 0 gets NULL there and 0 from the second; one
    // without rows gets NULL from both.
    std::string sql = IFHelper::format(kLastCustomerTemplate, RESULT_STUDY, RESULT_STUDY, CUSTOMER);
    // Every kind other than parent is taken as a teacher. Both endings have one placeholder, so
    // the bind below fits either.
    sql += kind == MEMBER_PARENT ? " where user_no=?" : " where teacher_no=?";
    auto query = prepared(database, sql);
    query->bind(1, number);
    return readAll<Customer>(query);
}

std::vector<Customer> DBInterface::getLastPortfolioCustomerList(MEMBER_TYPE kind, int number) {
    auto guard = lockStore();
    std::string sql = IFHelper::format(kLastCustomerTemplate, PORTFOLIO, PORTFOLIO, CUSTOMER);
    // Here a kind other than parent means no filter at all: every stored child is returned and
    // `number` is ignored. The bind below repeats the condition because the unfiltered text has no
    // placeholder to bind.
    if (kind == MEMBER_PARENT) sql += " where user_no=?";
    auto query = prepared(database, sql);
    if (kind == MEMBER_PARENT) query->bind(1, number);
    return readAll<Customer>(query);
}

std::vector<Customer> DBInterface::getLastReportCustomerList() {
    // Takes no filter, so children of every parent and teacher are listed, including those without
    // a report row.
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(kLastCustomerTemplate, VISIT_REPORT, VISIT_REPORT, CUSTOMER));
    return readAll<Customer>(query);
}

// ---- catalogue ----

// A book is one row per product code: a server that sends another (or no)
// product_order for a book updates its row instead of adding a second one,
// and rows an earlier order left twice are folded into the first.
bool DBInterface::putProductInfo(const ProductInfo& p) {
    auto guard = lockStore();
    SQLite::Statement count(database,
        IFHelper::format("select count(*) from %s where product_code = ?", PRODUCT_INFO));
    SQLite::bind(count, p.product_code);
    // A count without grouping gives exactly one row even when nothing matches, so the column can
    // be read without testing the result of the step.
    count.executeStep();
    const int rows = count.getColumn(0).getInt();
    int changed;
    if (rows == 0) {
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?, ?, ?)", PRODUCT_INFO));
        changed = execute(insert, p.product_code, p.product_name, p.product_order, p.thumb_path, p.season_code,
                          p.product_url, p.update_dt, p.download_dt, p.season_code_name);
    } else {
        if (rows > 1) {
            // Keeps the row with the lowest rowid. With copies at rowids 4, 9 and 12, rows 9 and
            // 12 are deleted and row 4 takes the new values; without this step the update below
            // would leave three identical rows.
            SQLite::Statement fold(database, IFHelper::format(
                "delete from %s where product_code = ? and rowid > (select min(rowid) from %s where product_code = ?)",
                PRODUCT_INFO, PRODUCT_INFO));
            // The code is bound twice, once for the outer delete and once for the subquery that
            // finds the row to keep.
            execute(fold, p.product_code, p.product_code);
        }
        SQLite::Statement update(database, IFHelper::format(
            "update %s set product_code = ?, product_name = ?, product_order = ?, thumb_path = ?, season_code = ?, "
            "product_url = ?, update_dt = ?, download_dt = ?, season_code_name = ? where product_code = ?",
            PRODUCT_INFO));
        // The code appears first as a value to set and again at the end for the where clause.
        // Since download_dt is overwritten too, the record passed in must carry the download date
        // that is to be kept.
        changed = execute(update, p.product_code, p.product_name, p.product_order, p.thumb_path, p.season_code,
                          p.product_url, p.update_dt, p.download_dt, p.season_code_name, p.product_code);
    }
    return changed > 0;
}

bool DBInterface::updateProductInfo(const ProductInfo& p) {
    auto guard = lockStore();
    SQLite::Statement update(database, IFHelper::format(
        "update %s set download_dt = ? where product_code = ?", PRODUCT_INFO));
    // The stamp is the current time of the call; of the record only product_code is used, and its
    // own download_dt is ignored. False means that no row has this code.
    return execute(update, IFHelper::getCurrentDate(true), p.product_code) > 0;
}

ProductInfo DBInterface::getProductInfo(const std::string& productCode) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where product_code = ?", PRODUCT_INFO));
    query.bind(1, productCode);
    // A code that is not stored gives a default ProductInfo, not an error.
    return readFirst<ProductInfo>(query);
}

std::vector<ProductInfo> DBInterface::getProductInfoList() {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s", PRODUCT_INFO));
    return readAll<ProductInfo>(query);
}

namespace {

// Whether `table` (no key column of its own) already holds exactly what
// clearing it and inserting `rows` in order gives: those rows' values under
// the row ids 1, 2, ... in that order. A catalogue list that comes again
// unchanged is then not written again. `same(row, record)` compares the
// stored columns from 1 on (0 is the row id) with the record's values.
template <class Record, class Same>
bool holdsExactly(SQLite::Database& db, const char* table, const std::vector<Record>& rows, Same&& same) {
    // The row id is selected ahead of the table's columns, which shifts them to start at 1; the
    // comparisons passed in count from there.
    SQLite::Statement stored(db, IFHelper::format("select rowid, * from %s order by rowid", table));
    size_t i = 0;
    while (stored.executeStep()) {
        // The size test must come first, since it keeps rows[i] in range when the table holds more
        // rows than the list. The row id test catches gaps: with ids 1 and 3, the second row is
        // compared with 2 and fails even if its values match.
        if (i == rows.size() || stored.getColumn(0).getInt64() != static_cast<int64_t>(i) + 1 ||
            !same(stored, rows[i]))
            return false;
        ++i;
    }
    // Catches a table that is shorter than the list: two stored rows against three records end
    // with i at 2, which is not 3. An empty table and an empty list count as equal.
    return i == rows.size();
}

}  // namespace

bool DBInterface::putStudyInfoList(const std::vector<StudyInfo>& units) {
    auto guard = lockStore();
    // Comparing, clearing and refilling share one transaction, so a failure part-way does not
    // leave the catalogue half filled. An empty list is valid here and empties the table, whereas
    // the savepoint helpers answer false for one.
    return inTransaction(database, [&] {
        const bool unchanged = holdsExactly(database, STUDY_INFO, units,
                                            [](SQLite::Statement& row, const StudyInfo& u) {
            // The values must stand in the same order as in the insert below. A column added to
            // one and not the other would make the comparison miss a change or rewrite the table
            // every time.
            return holdsAll(row, 1, u.study_code, u.season_code, u.product_code, u.study_type, u.goal_type,
                            u.activity_type, u.day_order, u.study_order, u.study_title);
        });
        if (unchanged) return true;
        // Emptying the table first lets the row ids start again at 1, which is what holdsExactly
        // expects when the same list comes next time.
        database.exec(IFHelper::format("delete from %s", STUDY_INFO));
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?, ?, ?)", STUDY_INFO));
        for (const StudyInfo& u : units) {
            execute(insert, u.study_code, u.season_code, u.product_code, u.study_type, u.goal_type, u.activity_type,
                    u.day_order, u.study_order, u.study_title);
            insert.reset();
        }
        return true;
    });
}

bool DBInterface::putStudyResourceList(const std::vector<StudyResource>& resources) {
    auto guard = lockStore();
    return inTransaction(database, [&] {
        // Order counts as content: the same resources in another sequence are seen as a change and
        // the table is rewritten. Reads without an order by clause make no promise about sequence,
        // but the stored row ids do record it.
        const bool unchanged = holdsExactly(database, STUDY_RESOURCE, resources,
                                            [](SQLite::Statement& row, const StudyResource& r) {
            return holdsAll(row, 1, r.resource_code, r.study_code, r.product_code, r.content, r.resource_image,
                            r.resource_voice, r.resource_movie);
        });
        if (unchanged) return true;
        database.exec(IFHelper::format("delete from %s", STUDY_RESOURCE));
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?)", STUDY_RESOURCE));
        for (const StudyResource& r : resources) {
            execute(insert, r.resource_code, r.study_code, r.product_code, r.content, r.resource_image,
                    r.resource_voice, r.resource_movie);
            insert.reset();
        }
        return true;
    });
}

std::vector<StudyInfo> DBInterface::getStudyInfo(const std::string& productCode, int dayOrder) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where product_code=? and day_order=?", STUDY_INFO));
    SQLite::bind(query, productCode, dayOrder);
    std::vector<StudyInfo> units = readAll<StudyInfo>(query);
    // The query that read the units has already been run to its end, so the vector no longer
    // changes while the resources are attached to its elements.
    readStudyResources(database, units);
    return units;
}

// Looks in all products, so one study code can return several units; the overload above narrows by
// product and day instead.
std::vector<StudyInfo> DBInterface::getStudyInfo(const std::string& studyCode) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where study_code=?", STUDY_INFO));
    query.bind(1, studyCode);
    std::vector<StudyInfo> units = readAll<StudyInfo>(query);
    readStudyResources(database, units);
    return units;
}

std::vector<StudyResource> DBInterface::getStudyResourceList(const std::string& studyCode) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where study_code = ?", STUDY_RESOURCE));
    query.bind(1, studyCode);
    return readAll<StudyResource>(query);
}

int DBInterface::getStudyActivityType(const std::string& studyCode, const std::string& productCode) {
    auto guard = lockStore();
    SQLite::Statement query(database,
        IFHelper::format("select activity_type from %s where study_code = ? and product_code = ?", STUDY_INFO));
    SQLite::bind(query, studyCode, productCode);
    // The result of the step is not tested, because reading the column without a row throws and
    // that is how a missing unit is reported. Callers need to be ready for the exception; no
    // return value stands for "not found".
    query.executeStep();
    return query.getColumn(0).getInt();  // throws when no unit matched
}

// ---- deliveries, settings, word game ----

namespace {

bool deliveriesIn(SQLite::Database& database, const std::vector<Delivery>& deliveries) {
    return inSavepoint(database, [&] {
        if (deliveries.empty()) return false;
        // Prepared once with placeholders, unlike the formatted counts for children and settings,
        // because product_code is text and binding spares it any quoting.
        SQLite::Statement count(database,
            IFHelper::format("select count(*) from %s where customer_no = ? and product_code = ?", DELIVERY));
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?)", DELIVERY));
        SQLite::Statement update(database, IFHelper::format(
            "update %s set customer_no = ?, product_no = ?, product_kind = ?, product_code = ?, product_name = ?, "
            "status = ? where customer_no = ? and product_kind = ?", DELIVERY));
        for (const Delivery& d : deliveries) {
            SQLite::bind(count, d.customer_no, d.product_code);
            count.executeStep();
            int existing = count.getColumn(0).getInt();
            // Ends the count before the write that follows and frees the statement for the next
            // delivery's values.
            count.reset();
            int changed;
            if (existing == 0) {
                changed = execute(insert, d.customer_no, d.product_no, d.product_kind, d.product_code,
                                  d.product_name, d.status);
                insert.reset();
            } else {
                changed = execute(update, d.customer_no, d.product_no, d.product_kind, d.product_code,
                                  d.product_name, d.status, d.customer_no, d.product_kind);
                update.reset();
            }
            if (changed == 0) return false;
        }
        return true;
    });
}

bool studyConfigsIn(SQLite::Database& database, const std::vector<StudyConfigInfo>& configs) {
    return inSavepoint(database, [&] {
        if (configs.empty()) return false;
        // The leading null leaves the first column without a value from the record. The update
        // does not touch that column either, so a child whose setting changes keeps the row and
        // its first column.
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(null, ?, ?)", STUDY_CONFIG));
        SQLite::Statement update(database,
            IFHelper::format("update %s set study_config_type = ? where customer_no = ?", STUDY_CONFIG));
        for (const StudyConfigInfo& c : configs) {
            // Settings are held per child: a second entry for the same customer_no in one list
            // finds the row just inserted and updates its type.
            int count = database.execAndGet(IFHelper::format(
                "select count(*) from %s where customer_no = %d", STUDY_CONFIG, c.customer_no)).getInt();
            int changed;
            if (count == 0) {
                changed = execute(insert, c.customer_no, c.study_config_type);
                insert.reset();
            } else {
                changed = execute(update, c.study_config_type, c.customer_no);
                update.reset();
            }
            if (changed == 0) return false;
        }
        return true;
    });
}

}  // namespace

bool DBInterface::putDeliveryList(const std::vector<Delivery>& deliveries) {
    auto guard = lockStore();
    return falseOnError(database, [&] { return deliveriesIn(database, deliveries); });
}

void DBInterface::refillFamily(const std::vector<Customer>& customers, const std::vector<UserInfo>& users,
                               const std::vector<Delivery>& deliveries) {
    // Encloses both the clearing and the refilling. Without it, an error while writing the new
    // lists would leave the tables already cleared.
    Savepoint refill(*this);
    initCustomerList();
    initUserInfoList();
    initDeliveryInfoList();
    // The results of the three list writes are not looked at, because false is normal for an empty
    // list: its own savepoint is undone, the clearing above stands, and the table ends up empty. A
    // database error is different: it leaves this method before release() is reached.
    customersIn(database, customers);
    usersIn(database, users);
    deliveriesIn(database, deliveries);
    // Must stay last, after all three tables are written, since this is the step that accepts the
    // refill as a whole.
    refill.release();
}

Delivery DBInterface::getDeliveryInfo(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no = ?", DELIVERY));
    query.bind(1, customerNo);
    // With several deliveries for the child, one row is returned and the query sets no order, so
    // which one is up to SQLite. Use getDeliveryInfoList when all of them matter.
    return readFirst<Delivery>(query);
}

std::vector<Delivery> DBInterface::getDeliveryInfoList(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no = ?", DELIVERY));
    query.bind(1, customerNo);
    return readAll<Delivery>(query);
}

bool DBInterface::putStudyConfigList(const std::vector<StudyConfigInfo>& configs) {
    auto guard = lockStore();
    return falseOnError(database, [&] { return studyConfigsIn(database, configs); });
}

void DBInterface::storeStudyConfigList(const std::vector<StudyConfigInfo>& configs) {
    auto guard = lockStore();
    // Not wrapped in falseOnError, so a database error passes to the caller and can undo a larger
    // piece of work around it. An empty list is quietly accepted, because the result is dropped.
    studyConfigsIn(database, configs);
}

StudyConfigInfo DBInterface::getStudyConfigInfo(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no=?", STUDY_CONFIG));
    query.bind(1, customerNo);
    return readFirst<StudyConfigInfo>(query);  // seq 0, customer_no 0, type 1 when absent
}

// Keeps one row per child and writes the scores exactly as given, without comparing them with the
// stored ones: a stored high score of 900 becomes 700 if 700 is passed. The caller has to work out
// the highest beforehand.
bool DBInterface::putWordGame(const WordGameInfo& g) {
    auto guard = lockStore();
    int count = database.execAndGet(
        IFHelper::format("select count(*) from %s where customer_no=%d", WORD_GAME, g.customer_no)).getInt();
    int changed;
    if (count == 0) {
        SQLite::Statement insert(database, IFHelper::format("insert into %s values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", WORD_GAME));
        changed = execute(insert, g.customer_no, g.high_score, g.step1_high_score, g.step2_high_score,
                          g.step3_high_score, g.step4_high_score, g.step5_high_score, g.step6_high_score,
                          g.create_dt, g.update_dt);
    } else {
        // create_dt is left out, so the row keeps the date of its first insert while update_dt
        // moves on; the create_dt in the record counts only for a new row.
        SQLite::Statement update(database, IFHelper::format(
            "update %s set high_score = ?, step1_high_score = ?, step2_high_score = ?, step3_high_score = ?, "
            "step4_high_score = ?, step5_high_score = ?, step6_high_score = ?, update_dt = ? where customer_no=?",
            WORD_GAME));
        changed = execute(update, g.high_score, g.step1_high_score, g.step2_high_score, g.step3_high_score,
                          g.step4_high_score, g.step5_high_score, g.step6_high_score, g.update_dt, g.customer_no);
    }
    return changed > 0;
}

WordGameInfo DBInterface::getWordGameInfo(int customerNo) {
    auto guard = lockStore();
    SQLite::Statement query(database, IFHelper::format("select * from %s where customer_no=?", WORD_GAME));
    query.bind(1, customerNo);
    // A child who has no score row yet gets a default WordGameInfo.
    return readFirst<WordGameInfo>(query);
}
