// Study results with their per-resource results, and the statistics that the
// report and analysis screens show. Times are whole seconds: the difference
// of strftime('%s') of end_dt and start_dt.
#include <unordered_map>

#include "store/DBInterface.h"

#include <climits>
#include <cstring>

#include "store/detail/BookSums.h"
#include "store/detail/Sql.h"

using namespace store;

std::string store::recentColumns() {
    std::string sql = "select *, day_order, substr(regist_dt, 1, 10) as regist_dt, study_title";
    sql += ", strftime('%H:%M:%S', end_dt) as recent_study_time";
    sql += ", (strftime('%s',end_dt) - strftime('%s',start_dt)) as current_study_time";
    return sql;
}

namespace {

// The aggregate columns that complete the latest result of a product; the
// `order` fragment ends the statement.
std::string recentTotalsStatement(const char* order) {
    std::string sql = recentColumns();
    sql += ", sum(study_count) as total_study_count";
    sql += ", sum((strftime('%s',end_dt) - strftime('%s',start_dt))) as total_study_time";
    sql += ", (sum((case when activity_type = 1 then strftime('%s', end_dt)-strftime('%s', start_dt) else 0 end))) as current_word_time";
    sql += ", (sum((case when activity_type = 2 then strftime('%s', end_dt)-strftime('%s', start_dt) else 0 end))) as current_draw_time";
    sql += ", (sum((case when activity_type = 3 then strftime('%s', end_dt)-strftime('%s', start_dt) else 0 end))) as current_speak_time";
    sql += ", (sum((case when activity_type = 4 then strftime('%s', end_dt)-strftime('%s', start_dt) else 0 end))) as current_sentence_time";
    sql += IFHelper::format(" from %s r inner join %s i on r.study_code = i.study_code", RESULT_STUDY, STUDY_INFO);
    sql += order;
    return sql;
}

// Fills `result` from the latest result (first query) and then from the
// aggregate over all results of its child and product.
ResultStudy readRecent(SQLite::Database& db, SQLite::Statement& latest, const char* totalsOrder) {
    ResultStudy result;
    if (!readFirst(latest, result)) return result;
    auto totals = SQLBase::prepared(db, recentTotalsStatement(totalsOrder));
    SQLite::bind(*totals, result.customer_no, result.product_code);
    readFirst(totals, result);
    return result;
}

}  // namespace

namespace {

// Binds `values` from parameter 1 on (texts where they lie) without
// clearing: every parameter of the statement is bound anew on each row, and
// the Prepared handle clears the bindings when it goes back to the cache.
template <class... Values>
void bindRow(SQLite::Statement& statement, const Values&... values) {
    int index = 0;
    (store::detail::bindOne(statement, ++index, values), ...);
}

// The inserts of results with their resource results, inside the caller's
// savepoint: both statements taken from the cache once for a whole list, not
// once per row. (Texts joined, not kept in statics: the worker may still
// store while the process runs its exit handlers.)
class ResultInserts {
public:
    explicit ResultInserts(SQLite::Database& database)
        : database_(database),
          result_(SQLBase::prepared(database,
                                    std::string("insert into ") + RESULT_STUDY + " values(null, ?, ?, ?, ?, ?, ?, ?, ? ,?)")),
          resource_(SQLBase::prepared(database, std::string("insert into ") + RESULT_RESOURCE +
                                                    " values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

    void insert(const ResultStudy& r) {
        SQLite::Statement& result = *result_;
        bindRow(result, r.customer_no, r.product_code, r.study_code, r.start_dt, r.end_dt, r.study_count,
                r.regist_dt, r.upload_seq, r.upload_dt);
        result.exec();
        result.reset();
        const int key = static_cast<int>(database_.getLastInsertRowid());
        SQLite::Statement& resource = *resource_;
        for (const ResultResource& e : r.study_resource_result_info) {
            bindRow(resource, key, e.customer_no, e.product_code, e.study_code, e.resource_code,
                    e.study_result_code, e.regist_dt, e.upload_seq, e.upload_dt);
            resource.exec();
            resource.reset();
        }
    }

private:
    SQLite::Database& database_;
    SQLBase::Prepared result_, resource_;
};

}  // namespace

namespace {

// Stores results as one unit: all of them, or none (false). On its own it
// is a savepoint (a transaction of its own, or a part of the caller's).
// Inside an open savepoint of the store (an answer stored as one unit) it
// takes its rows back itself instead: it only adds rows under new keys, so
// deleting the keys above the highest it found leaves both tables as they
// were, the next key included. (A savepoint inside another journals each
// page it changes again for as long as the outer one is open: for an
// answer of many lists, a journal as large as the answer.) Should the rows
// not come back out, the error passes to the caller, whose unit then takes
// back everything.
template <class Body>
bool storeResultsAsOneUnit(SQLite::Database& database, Body&& body) {
    if (!SQLBase::insideSavepoint(database)) return inTransaction(database, body);
    auto highest = [&](const char* table) {
        auto query = SQLBase::prepared(database, std::string("select coalesce(max(seq), 0) from ") + table);
        query->executeStep();
        return static_cast<int64_t>(query->getColumn(0).getInt64());
    };
    const int64_t results = highest(RESULT_STUDY), resources = highest(RESULT_RESOURCE);
    auto takeBack = [&] {
        execute(SQLBase::prepared(database, std::string("delete from ") + RESULT_RESOURCE + " where seq > ?"),
                resources);
        execute(SQLBase::prepared(database, std::string("delete from ") + RESULT_STUDY + " where seq > ?"),
                results);
    };
    try {
        if (body()) return true;
    } catch (const SQLite::Exception& e) {
        SQLBase::noteIfDamage(database, e);
    } catch (...) {
        try {
            takeBack();
        } catch (...) {
        }
        throw;
    }
    takeBack();
    return false;
}

}  // namespace

bool DBInterface::putResultStudy(const ResultStudy& r) {
    auto guard = lockStore();
    return storeResultsAsOneUnit(database, [&] {
        ResultInserts(database).insert(r);
        return true;
    });
}

bool DBInterface::putResultStudyList(const std::vector<ResultStudy>& results) {
    auto guard = lockStore();
    return storeResultsAsOneUnit(database, [&] {
        ResultInserts inserts(database);
        for (const ResultStudy& r : results) inserts.insert(r);
        return true;
    });
}

bool DBInterface::updateUploadResultStudy(const ResultStudy& r) {
    auto guard = lockStore();
    // Durable, as every upload's mark: lost, the result would be sent again.
    DurableWrites durable(*this);
    auto update = prepared(database, IFHelper::format(
        "update %s set upload_seq = ?, upload_dt = ? where customer_no = ? and study_code = ?  and regist_dt = ?",
        RESULT_STUDY));
    return execute(update, r.upload_seq, IFHelper::getCurrentDate(true), r.customer_no, r.study_code, r.regist_dt) > 0;
}

ResultStudy DBInterface::getRecentResultStudy(int customerNo, const std::string& productCode,
                                              const std::string& seasonCode) {
    auto guard = lockStore();
    std::string sql = IFHelper::format("select * from %s", RESULT_STUDY);
    if (!productCode.empty()) {
        sql += " where customer_no = ? and product_code = ? order by regist_dt desc limit 1";
    } else {
        sql += IFHelper::format(" r inner join %s i on r.study_code = i.study_code where r.customer_no = ? and "
                                "i.season_code = ? order by r.seq desc limit 1", STUDY_INFO);
    }
    auto latest = prepared(database, sql);
    SQLite::bind(*latest, customerNo, productCode.empty() ? seasonCode : productCode);
    return readRecent(database, latest, " where customer_no = ? and r.product_code = ? order by regist_dt desc limit 1");
}

ResultStudy DBInterface::getRecentResultStudy(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    std::string sql = IFHelper::format("select * from %s", RESULT_STUDY);
    sql += productCode.empty() ? " where customer_no = ? order by seq desc limit 1"
                               : " where customer_no = ? and product_code = ? order by seq desc limit 1";
    auto latest = prepared(database, sql);
    latest->bind(1, customerNo);
    if (!productCode.empty()) latest->bind(2, productCode);
    return readRecent(database, latest, " where customer_no = ? and r.product_code = ? order by seq desc limit 1");
}

std::vector<ResultStudy> DBInterface::getDayOfWeekStudyTime(int customerNo, const std::string& fromDay,
                                                            const std::string& toDay,
                                                            const std::string& seasonCode) {
    auto guard = lockStore();
    // A result counts for the season of its book's first unit (the unit row
    // stored first). The books of the season are found once, not per result;
    // the unary plus keeps the results in the order of the child's index, so
    // that the columns of each day's group come from the same row as ever.
    // Results whose registration time SQLite cannot read have no weekday:
    // their group is left out, which as a group of its own would read as a
    // Sunday and push the week's last day out of the seven the report shows.
    auto query = prepared(database, IFHelper::format(
        "select *, strftime('%%w', regist_dt) as dayOfWeek, (sum((strftime('%%s',end_dt) - "
        "strftime('%%s',start_dt)) / 60)) as current_study_time from %s r where customer_no = ? and regist_dt "
        "between ? and strftime('%%Y-%%m-%%d 23:59:59', ?) and +r.product_code in (select product_code from "
        "(select product_code, season_code, min(rowid) from %s group by product_code) where season_code = ?) "
        "group by dayOfWeek", RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, customerNo, fromDay, toDay, seasonCode);
    return readAllWhereSet<ResultStudy>(*query, "dayOfWeek");
}

std::vector<ResultStudy> DBInterface::getResultStudyList(const std::string& studyCode, int customerNo) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select * from %s r inner join %s i on r.study_code = i.study_code where r.study_code=? and "
        "r.customer_no=? order by seq desc", RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, studyCode, customerNo);
    auto resources = prepared(database, IFHelper::format("select * from %s where rs_seq=?", RESULT_RESOURCE));
    return readAllWithChildren(query, resources, &ResultStudy::study_resource_result_info);
}

namespace {

// What "select * from result_study r inner join study_info i on r.study_code
// = i.study_code where customer_no = ?1 and i.season_code = ?2 group by
// r.product_code order by r.product_code" gives (one row per book: SQLite
// takes a group's columns from its first row, here the book's result with
// the lowest key that has a unit of the season, joined with the first such
// unit in stored order), found by seeks instead of by reading all of the
// child's results: every book code of the results (the next one above the
// last; the last step's NULL stands for the results without a book code),
// the child's unit codes of each book likewise, the first result of each
// code whose unit is of the season, the lowest of those per book.
std::string firstResultOfEachBook() {
    std::string sql =
        "with recursive books(p) as (select (select min(product_code) from {r}) union all select (select "
        "min(product_code) from {r} where product_code > books.p) from books where books.p is not null), "
        "codes(p, code) as (select books.p, (select min(study_code) from {r} where product_code is books.p and "
        "customer_no = ?1) from books union all select codes.p, (select min(study_code) from {r} where "
        "product_code is codes.p and customer_no = ?1 and study_code > codes.code) from codes where codes.code is "
        "not null), firsts(p, seq) as (select codes.p, min((select seq from {r} where product_code is codes.p and "
        "customer_no = ?1 and study_code = codes.code order by seq limit 1)) from codes where codes.code is not "
        "null and exists (select 1 from {u} i where i.study_code = codes.code and i.season_code = ?2) group by "
        "codes.p) select r.*, i.* from firsts f cross join {r} r on r.seq = f.seq cross join {u} i on i.rowid = "
        "(select min(u.rowid) from {u} u where u.study_code = r.study_code and u.season_code = ?2) order by "
        "r.product_code";
    for (const auto& [name, table] : {std::make_pair(std::string("{r}"), RESULT_STUDY),
                                      std::make_pair(std::string("{u}"), STUDY_INFO)}) {
        for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at))
            sql.replace(at, name.size(), table);
    }
    return sql;
}

}  // namespace

std::vector<ResultStudy> DBInterface::getResultStudyList(int customerNo, const std::string& seasonCode,
                                                         bool perProduct) {
    auto guard = lockStore();
    const std::string matching = IFHelper::format(
        "from %s r inner join %s i on r.study_code = i.study_code where customer_no=? and i.season_code = ?",
        RESULT_STUDY, STUDY_INFO);
    if (perProduct) {
        // One result per book: a look-up each.
        auto query = prepared(database, firstResultOfEachBook());
        SQLite::bind(*query, customerNo, seasonCode);
        auto resources = prepared(database, IFHelper::format("select * from %s where rs_seq=?", RESULT_RESOURCE));
        return readAllWithChildren(query, resources, &ResultStudy::study_resource_result_info);
    }
    auto query = prepared(database, "select * " + matching);
    SQLite::bind(*query, customerNo, seasonCode);
    // Every result of the season: their resource results in one statement,
    // each result's in key order, as a look-up by result key gives them.
    std::vector<ResultStudy> results = readAll<ResultStudy>(query);
    if (results.empty()) return results;
    // The resources come grouped by result key: each result's are one range.
    std::vector<ResultResource> all;
    std::unordered_map<int, std::pair<size_t, size_t>> rangeOf;
    auto resources = prepared(database, IFHelper::format(
        "select * from %s where rs_seq in (select r.seq %s) order by rs_seq, seq", RESULT_RESOURCE,
        matching.c_str()));
    SQLite::bind(*resources, customerNo, seasonCode);
    {
        RowRun run(*resources);
        while (resources->executeStep()) {
            ResultResource resource;
            resource.setData(*resources);
            auto range = rangeOf.emplace(resource.rs_seq, std::make_pair(all.size(), all.size())).first;
            range->second.second = all.size() + 1;
            all.push_back(std::move(resource));
        }
    }
    // A result that the join yields twice gets its resources twice: the
    // last of its rows takes them, the earlier ones a copy.
    std::unordered_map<int, int> rowsLeft;
    for (const ResultStudy& r : results) ++rowsLeft[r.seq];
    for (ResultStudy& r : results) {
        auto found = rangeOf.find(r.seq);
        if (found == rangeOf.end()) continue;
        auto first = all.begin() + static_cast<std::ptrdiff_t>(found->second.first);
        auto last = all.begin() + static_cast<std::ptrdiff_t>(found->second.second);
        if (--rowsLeft[r.seq] > 0) r.study_resource_result_info.assign(first, last);
        else r.study_resource_result_info.assign(std::make_move_iterator(first), std::make_move_iterator(last));
    }
    return results;
}

std::vector<ResultStudy> DBInterface::getOfflineResultStudyList() {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select * from %s r inner join %s i on r.study_code = i.study_code where upload_seq=0", RESULT_STUDY,
        STUDY_INFO));
    auto resources = prepared(database, IFHelper::format(
        "select * from %s r inner join %s i on r.study_code = i.study_code where rs_seq=?", RESULT_RESOURCE,
        STUDY_INFO));
    return readAllWithChildren(query, resources, &ResultStudy::study_resource_result_info);
}

ResultStudyDetailInfo DBInterface::getResultStudyDetailInfo(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select day_order as curDayOrder, study_order as curStudyOrder, (sum(case when day_order <= 3 then "
        "strftime('%%s', end_dt)-strftime('%%s', start_dt)end)) as week1StudyTime, (sum(case when day_order > 3 "
        "then strftime('%%s', end_dt)-strftime('%%s', start_dt)end)) as week2StudyTime from %s r inner join %s s "
        "on r.study_code = s.study_code where r.customer_no = ? and r.product_code = ? order by r.seq desc",
        RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, customerNo, productCode);
    return readFirst<ResultStudyDetailInfo>(query);
}

ResultStudyDetailInfo DBInterface::getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                            int dayOrder, int studyOrder) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select (sum(strftime('%%s', end_dt)-strftime('%%s', start_dt))) as dayOfStudyTime, sum(study_count) as "
        "dayOfStudyCount from %s r inner join %s s on r.study_code = s.study_code where s.day_order = ? and "
        "s.study_order = ? and r.customer_no = ? and r.product_code = ?", RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, dayOrder, studyOrder, customerNo, productCode);
    return readFirst<ResultStudyDetailInfo>(query);
}

ResultStudyDetailInfo DBInterface::getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                            STUDY_TYPE studyType) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select (sum(strftime('%%s', end_dt)-strftime('%%s', start_dt))) as activityStudyTime, sum(study_count) "
        "as totalStudyCount, (sum((case when substr(regist_dt, 1, 10) = ? then study_count end))) as "
        "todayStudyCount from %s r inner join %s s on r.study_code = s.study_code and r.product_code = "
        "s.product_code where s.study_type = ? and r.customer_no = ? and r.product_code = ?",
        RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, IFHelper::getCurrentDate(false), static_cast<int>(studyType), customerNo, productCode);
    return readFirst<ResultStudyDetailInfo>(query);
}

ResultStudyDetailInfo DBInterface::getResultStudyDetailInfo(int customerNo, const std::string& productCode,
                                                            GOAL_TYPE goalType) {
    auto guard = lockStore();
    // The book's units of the goal first (the catalogue, read whole), then
    // each one's results through the book, child and unit index, so that
    // only the goal's results are read. The title is the unit code of the
    // earliest of them (the lowest key): SQLite takes the columns outside
    // the sums from the first row it reads, which the join read from the
    // results in key order gave; with min() it takes them from its row.
    auto query = prepared(database, IFHelper::format(
        "select (r.study_code) as study_title, min(r.seq) as first_seq, (sum(strftime('%%s', end_dt)-"
        "strftime('%%s', start_dt))) as activityStudyTime, sum(study_count) as totalStudyCount, (sum((case when "
        "substr(regist_dt, 1, 10) = ? then study_count end))) as todayStudyCount from %s s cross join %s r on "
        "r.study_code = s.study_code and r.product_code = s.product_code where s.goal_type = ? and r.customer_no = "
        "? and r.product_code = ?", STUDY_INFO, RESULT_STUDY));
    SQLite::bind(*query, IFHelper::getCurrentDate(false), static_cast<int>(goalType), customerNo, productCode);
    return readFirst<ResultStudyDetailInfo>(query);
}

namespace {

// The number of different unit codes among a child's results of a book
// (parameters 1: child, 2: book) for which some unit of the catalogue with
// that code passes `unitTest` (SQL over study_info s): the groups that
// "... inner join study_info s on r.study_code = s.study_code where <test>
// and r.customer_no = ? and r.product_code = ? group by r.study_code" yields.
// The codes are found one index seek each (the next code above the last
// one), not by reading every result: the count grows with the book's units,
// not with how often they were studied. Results without a code join no unit,
// as in the grouped statement.
std::string unitsWithResults(const std::string& unitTest) {
    return IFHelper::format(
        "with recursive codes(code) as (select (select min(study_code) from %s where product_code = ?2 and "
        "customer_no = ?1) union all select (select min(study_code) from %s where product_code = ?2 and "
        "customer_no = ?1 and study_code > codes.code) from codes where codes.code is not null) select count(*) "
        "from codes where codes.code is not null and exists (select 1 from %s s where s.study_code = codes.code "
        "and %s)", RESULT_STUDY, RESULT_STUDY, STUDY_INFO, unitTest.c_str());
}

}  // namespace

// The sums of the grouped statement are not part of the answer, so they are
// not computed. (A sum that overflows, which rows of whole counts and times
// never give, failed the grouped statement.) The unary plus keeps the unit
// look-up on the unit code index; it changes no comparison, as the day is
// compared with a whole number.
int DBInterface::getResultStudyWeekCount(int customerNo, const std::string& productCode, int week) {
    auto guard = lockStore();
    auto query = prepared(database, unitsWithResults(week == 1 ? "+s.day_order <= 3" : "+s.day_order > 3"));
    SQLite::bind(*query, customerNo, productCode);
    return query->executeStep() ? query->getColumn(0).getInt() : 0;
}

namespace {
// Days 1, 2 and 5 have three units, the others four.
int dayStateOf(int dayOrder, int studied) {
    const int units = (dayOrder == 1 || dayOrder == 2 || dayOrder == 5) ? 3 : 4;
    if (studied == units) return 2;
    if (studied >= 1 && studied < units) return 1;
    return 0;
}
}  // namespace

int DBInterface::getResultStudyDayCount(int customerNo, const std::string& productCode, int dayOrder) {
    auto guard = lockStore();
    auto query = prepared(database, unitsWithResults("+s.day_order = ?3"));
    SQLite::bind(*query, customerNo, productCode, dayOrder);
    return dayStateOf(dayOrder, query->executeStep() ? query->getColumn(0).getInt() : 0);
}

int BookStatistics::dayState(int dayOrder) const {
    const auto found = studiedUnitsOfDay.find(dayOrder);
    return dayStateOf(dayOrder, found == studiedUnitsOfDay.end() ? 0 : found->second);
}

void BookStatisticsBuilder::add(const UnitSums& unit) {
    if (unit.day && unit.order) {
        Sums& sums = units_[{*unit.day, *unit.order}];
        sums.time.add(unit.time);
        sums.count.add(unit.count);
    }
    if (unit.day) codesOfDay_[*unit.day].insert(unit.code);
    if (!unit.sameBook) return;  // types and goals join on the book too
    for (auto [key, into] : {std::make_pair(unit.type, &types_), std::make_pair(unit.goal, &goals_)}) {
        if (!key) continue;
        Sums& sums = (*into)[*key];
        sums.time.add(unit.time);
        sums.count.add(unit.count);
        sums.today.add(unit.today);
    }
}

BookStatistics BookStatisticsBuilder::finish() const {
    BookStatistics stats;
    for (const auto& day : codesOfDay_) stats.studiedUnitsOfDay[day.first] = static_cast<int>(day.second.size());
    for (const auto& u : units_) {
        ResultStudyDetailInfo& info = stats.units[u.first];
        info.dayOfStudyTime = static_cast<int>(u.second.time.value);
        info.dayOfStudyCount = static_cast<int>(u.second.count.value);
    }
    for (const auto* kind : {&types_, &goals_}) {
        auto& into = kind == &types_ ? stats.types : stats.goals;
        for (const auto& t : *kind) {
            ResultStudyDetailInfo& info = into[t.first];
            info.activityStudyTime = IFHelper::getDuration(static_cast<int>(t.second.time.value));
            info.totalStudyCount = static_cast<int>(t.second.count.value);
            info.todayStudyCount = static_cast<int>(t.second.today.value);
        }
    }
    return stats;
}

// One pass over the child's results of the book, summed per unit row they
// join (the rows come in unit order from the book's unit index), then the
// units' sums added up per unit position, study type, goal and day. Integer
// sums do not depend on the order of the rows, and a sum over rows that are
// all null stays null (read as 0), as in the statements of one unit, one
// study type and one goal. Summing per unit row rather than per code keeps a
// code filed under two units apart, as the statements of one key see it:
// each of its rows adds the code's results under its own day, type and goal.
// The day counts count the codes with results, as the day statement counts
// its groups.
BookStatistics DBInterface::getBookStatistics(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    auto sum = [](const SQLite::Column& c) {
        return c.isNull() ? std::optional<long long>() : std::optional<long long>(c.getInt64());
    };
    auto whole = [](const SQLite::Column& c) {
        const long long v = c.isInteger() ? c.getInt64() : 0;
        return c.isInteger() && v >= INT_MIN && v <= INT_MAX ? std::optional<int>(static_cast<int>(v))
                                                              : std::optional<int>();
    };
    BookStatisticsBuilder stats;
    SQLite::Statement query(database, IFHelper::format(
        "select s.day_order, s.study_order, s.study_type, s.goal_type, s.product_code = r.product_code, "
        "sum(strftime('%%s', end_dt)-strftime('%%s', start_dt)), sum(study_count), "
        "sum(case when substr(regist_dt, 1, 10) = ? then study_count end), r.study_code from %s r inner join %s s "
        "on r.study_code = s.study_code where r.customer_no = ? and r.product_code = ? group by r.study_code, "
        "s.rowid", RESULT_STUDY, STUDY_INFO));
    SQLite::bind(query, IFHelper::getCurrentDate(false), customerNo, productCode);
    while (query.executeStep()) {
        UnitSums unit;
        unit.day = whole(query.getColumn(0));
        unit.order = whole(query.getColumn(1));
        unit.type = whole(query.getColumn(2));
        unit.goal = whole(query.getColumn(3));
        unit.sameBook = query.getColumn(4).getInt() == 1;
        unit.time = sum(query.getColumn(5));
        unit.count = sum(query.getColumn(6));
        unit.today = sum(query.getColumn(7));
        const SQLite::Column code = query.getColumn(8);
        const char* bytes = static_cast<const char*>(code.getBlob());
        unit.code = std::to_string(code.getType()) + ":" +
                    (bytes ? std::string(bytes, static_cast<size_t>(code.getBytes())) : std::string());
        stats.add(unit);
    }
    return stats.finish();
}

ResultStudyDetailInfo DBInterface::getResultStudyTotalStudyInfo(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select sum(strftime('%%s', end_dt)-strftime('%%s', start_dt)) as totalStudyTime, sum(study_count) as "
        "totalStudyCount from %s where customer_no = ? and product_code = ?", RESULT_STUDY));
    SQLite::bind(*query, customerNo, productCode);
    return readFirst<ResultStudyDetailInfo>(query);
}

ResultCountTime DBInterface::getLastResultInfo(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select strftime('%%s', end_dt)-strftime('%%s', start_dt) as lastStudyTime from %s where customer_no = ? "
        "and product_code = ? order by regist_dt desc limit 1", RESULT_STUDY));
    SQLite::bind(*query, customerNo, productCode);
    return readFirst<ResultCountTime>(query);
}

bool DBInterface::isCompleteBook(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    auto query = prepared(database, IFHelper::format(
        "select s.day_order, s.study_order from %s r left join %s s on r.study_code = s.study_code where "
        "r.customer_no = ? and r.product_code = ? and r.study_count > 0 group by s.day_order, s.study_order",
        RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*query, customerNo, productCode);
    return countRows(query) == 21;
}
