// The readers of the weekly analysis: the latest result and the statistics
// of a book in one pass, one week's minutes per weekday through the book and
// time index, and the resource results of a unit's latest result. Each gives
// what the general readers it stands for give; see DBInterface.h.
#include <sqlite3.h>

#include <array>
#include <climits>
#include <unordered_map>
#include <unordered_set>

#include "base/CivilDate.h"
#include "store/DBInterface.h"
#include "store/detail/BookSums.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {

bool digits(const char* p, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// One value of the row a statement stands on, read with the fewest calls
// (each takes the connection's mutex): its type, then its bytes or integer.
struct Cell {
    int type = SQLITE_NULL;
    const char* bytes = nullptr;
    int size = 0;
    long long integer = 0;
};

Cell cellAt(SQLite::Statement& row, int i) {
    const SQLite::Column column = row.getColumn(i);
    Cell cell;
    cell.type = column.getType();
    if (cell.type == SQLITE_TEXT) {
        cell.bytes = static_cast<const char*>(column.getBlob());
        cell.size = column.getBytes();
    } else if (cell.type == SQLITE_INTEGER) {
        cell.integer = column.getInt64();
    }
    return cell;
}

// strftime('%s', value) for a text exactly of the form "YYYY-MM-DD HH:MM:SS"
// naming a real day and time of day; false for any other value (SQLite reads
// more forms, and days like "02-31", which this does not try to follow).
bool secondsOf(const Cell& cell, long long& seconds) {
    if (cell.type != SQLITE_TEXT || cell.size != 19) return false;
    const char* p = cell.bytes;
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
    int y, mo, d, h, mi, s;
    if (!digits(p, 4, y) || !digits(p + 5, 2, mo) || !digits(p + 8, 2, d) || !digits(p + 11, 2, h) ||
        !digits(p + 14, 2, mi) || !digits(p + 17, 2, s))
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return false;
    if (d > kDays[mo - 1] + (mo == 2 && leapYear(y) ? 1 : 0)) return false;
    seconds = base::daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

// A sum as SQLite keeps it: NULL until a value is added; an overflow, which
// makes SQLite fail the statement, makes the pass give up.
struct NullableSum {
    std::optional<long long> value;
    bool add(long long v) {
        long long total = value.value_or(0);
        if (__builtin_add_overflow(total, v, &total)) return false;
        value = total;
        return true;
    }
};

// A unit code as the join with study_info sees it, with its results' sums.
struct Unit {
    bool joined = false;  // exactly one row of study_info has the code
    UnitSums sums;
    int activity = 0;     // 1..4 as the totals' "activity_type = n" tests, else 0
    bool studied = false;
    NullableSum time, count, today;
};

// A unit number as the statements of one key match it: a whole number that
// fits an int.
bool wholeNumber(const SQLite::Column& column, int& value) {
    if (column.getType() != SQLITE_INTEGER) return false;
    const long long v = column.getInt64();
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Reads the unit row of a code; false when more than one row has it (the
// join would then repeat the code's results) or when one of its unit
// numbers is not a whole number (which the pass does not key): the general
// readers take such a book.
bool lookUpUnit(SQLite::Statement& query, Unit& unit) {
    if (!query.executeStep()) return true;
    unit.joined = true;
    int day = 0, order = 0, type = 0, goal = 0;
    if (!wholeNumber(query.getColumn(0), day) || !wholeNumber(query.getColumn(1), order) ||
        !wholeNumber(query.getColumn(2), type) || !wholeNumber(query.getColumn(3), goal))
        return false;
    unit.sums.day = day;
    unit.sums.order = order;
    unit.sums.type = type;
    unit.sums.goal = goal;
    unit.sums.sameBook = query.getColumn(4).getInt() == 1;
    unit.activity = query.getColumn(5).getInt();
    return !query.executeStep();
}

// Which row an aggregate without GROUP BY takes its other columns from.
// SQLite leaves it open: some versions take the first row they read (3.40,
// on this machine), others the last. Asked once, of the linked SQLite
// itself, with a join of the same shape as the totals statement's.
enum class BareRow { First, Last, Unknown };

BareRow bareRowOfThisSqlite() {
    static const BareRow rule = [] {
        try {
            SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
            db.exec("create table r(seq integer primary key, k, c); create table i(k); create index ik on i(k); "
                    "insert into r(k, c) values ('a', 1), ('b', 2), ('a', 3); insert into i values ('a'), ('b')");
            SQLite::Statement q(db, "select *, sum(c) from r inner join i on r.k = i.k where r.c > 0 "
                                    "order by seq desc limit 1");
            if (!q.executeStep()) return BareRow::Unknown;
            const int seq = q.getColumn(0).getInt();
            return seq == 1 ? BareRow::First : seq == 3 ? BareRow::Last : BareRow::Unknown;
        } catch (const SQLite::Exception&) {
            return BareRow::Unknown;
        }
    }();
    return rule;
}

// What one pass collects for the latest result's totals.
struct Totals {
    bool anyResult = false;  // the book has a result of the child (joined or not)
    bool anyJoined = false;
    int64_t firstSeq = 0;    // the first and the last joined result in key order
    int64_t lastSeq = 0;
    NullableSum count, time;
    std::array<NullableSum, 4> byActivity;  // activity types 1..4
};

// The pass itself; false when the results hold anything it does not read
// exactly (then nothing it collected is used).
bool readBookInOnePass(SQLite::Database& db, int customerNo, const std::string& productCode,
                       const std::string& today, BookStatistics& statistics, Totals& totals) {
    // In key order, as the totals statement reads them (through
    // result_study_book, or the table itself without indexes), with the
    // statistics' own test of today.
    auto rows = SQLBase::prepared(db, IFHelper::format(
        "select seq, study_code, start_dt, end_dt, study_count, substr(regist_dt, 1, 10) = ? from %s where "
        "customer_no = ? and product_code = ? order by seq", RESULT_STUDY));
    SQLite::bind(*rows, today, customerNo, productCode);
    auto unitQuery = SQLBase::prepared(db, IFHelper::format(
        "select day_order, study_order, study_type, goal_type, product_code = ?, case when activity_type = 1 "
        "then 1 when activity_type = 2 then 2 when activity_type = 3 then 3 when activity_type = 4 then 4 "
        "else 0 end from %s where study_code = ?", STUDY_INFO));
    unitQuery->bind(1, productCode);
    std::unordered_map<std::string, Unit> units;
    SQLite::Statement& row = *rows;
    std::string key;
    while (rows->executeStep()) {
        totals.anyResult = true;
        const Cell code = cellAt(row, 1);
        if (code.type == SQLITE_NULL) continue;  // joins no unit
        if (code.type != SQLITE_TEXT) return false;
        key.assign(code.bytes ? code.bytes : "", static_cast<size_t>(code.size));
        auto found = units.find(key);
        if (found == units.end()) {
            found = units.emplace(key, Unit()).first;
            unitQuery->bind(2, found->first);
            const bool single = lookUpUnit(*unitQuery, found->second);
            unitQuery->reset();
            if (!single) return false;
        }
        Unit& unit = found->second;
        if (!unit.joined) continue;

        long long start = 0, end = 0;
        if (!secondsOf(cellAt(row, 2), start) || !secondsOf(cellAt(row, 3), end)) return false;
        const long long seconds = end - start;
        const Cell count = cellAt(row, 4);
        const bool countNull = count.type == SQLITE_NULL;
        if (!countNull && count.type != SQLITE_INTEGER) return false;
        const bool isToday = row.getColumn(5).getInt64() != 0;  // 1; 0 or NULL are not

        unit.studied = true;
        if (!unit.time.add(seconds)) return false;
        if (!countNull && !unit.count.add(count.integer)) return false;
        if (!countNull && isToday && !unit.today.add(count.integer)) return false;

        totals.lastSeq = row.getColumn(0).getInt64();
        if (!totals.anyJoined) totals.firstSeq = totals.lastSeq;
        totals.anyJoined = true;
        if (!totals.time.add(seconds)) return false;
        if (!countNull && !totals.count.add(count.integer)) return false;
        for (int activity = 1; activity <= 4; ++activity)
            if (!totals.byActivity[activity - 1].add(unit.activity == activity ? seconds : 0)) return false;
    }
    BookStatisticsBuilder builder;
    for (auto& entry : units) {
        Unit& unit = entry.second;
        if (!unit.studied) continue;
        unit.sums.code = entry.first;
        unit.sums.time = unit.time.value;
        unit.sums.count = unit.count.value;
        unit.sums.today = unit.today.value;
        builder.add(unit.sums);
    }
    statistics = builder.finish();
    return true;
}

}  // namespace

// The totals statement is an aggregate without GROUP BY: its sums run over
// every joined result, and its other columns come from one joined result:
// the first or the last it reads (in key order, through result_study_book or
// the table itself), as this SQLite does it. Those columns are read here with
// the same expressions, for that result alone; every field they fill is one
// the latest-result statement filled before, so the record does not depend
// on that statement.
BookAnalysis DBInterface::getBookAnalysis(int customerNo, const std::string& productCode) {
    auto guard = lockStore();
    BookAnalysis analysis;
    analysis.book = productCode;
    Totals totals;
    const BareRow bareRow = bareRowOfThisSqlite();
    const bool read = bareRow != BareRow::Unknown &&
                      readBookInOnePass(database, customerNo, productCode, IFHelper::getCurrentDate(false),
                                        analysis.statistics, totals);
    // No joined result: the totals' row is all NULL, left to the statement.
    if (!read || (!productCode.empty() && totals.anyResult && !totals.anyJoined)) {
        if (!productCode.empty()) analysis.recent = getRecentResultStudy(customerNo, productCode);
        analysis.statistics = getBookStatistics(customerNo, productCode);
        return analysis;
    }
    if (productCode.empty() || !totals.anyResult) return analysis;
    auto bare = prepared(database, IFHelper::format(
        "%s from %s r inner join %s i on r.study_code = i.study_code where r.seq = ?", recentColumns().c_str(),
        RESULT_STUDY, STUDY_INFO));
    bare->bind(1, bareRow == BareRow::First ? totals.firstSeq : totals.lastSeq);
    readFirst(bare, analysis.recent);
    ResultStudy& recent = analysis.recent;
    recent.total_study_count = static_cast<int>(totals.count.value.value_or(0));
    recent.total_study_time = static_cast<int>(totals.time.value.value_or(0));
    auto duration = [&](int activity) {
        return IFHelper::getDuration(static_cast<int>(totals.byActivity[activity - 1].value.value_or(0)));
    };
    recent.current_word_time = duration(1);
    recent.current_draw_time = duration(2);
    recent.current_speak_time = duration(3);
    recent.current_sentence_time = duration(4);
    return analysis;
}

namespace {

// One week's minutes per day of week (0 = Sunday) of the rows `rows` stands
// before; false when a row's times are not all of the plain form.
bool addWeekRows(SQLite::Statement& rows, std::array<NullableSum, 7>& minutes) {
    while (rows.executeStep()) {
        long long registered = 0, start = 0, end = 0;
        if (!secondsOf(cellAt(rows, 0), registered) || !secondsOf(cellAt(rows, 1), start) ||
            !secondsOf(cellAt(rows, 2), end))
            return false;
        // 1970-01-01 was a Thursday (4).
        const long long days = registered >= 0 ? registered / 86400 : (registered - 86399) / 86400;
        const int dayOfWeek = static_cast<int>(((days + 4) % 7 + 7) % 7);
        if (!minutes[static_cast<size_t>(dayOfWeek)].add((end - start) / 60)) return false;
    }
    return true;
}

}  // namespace

// getRecentResultStudy(child, "") completes the child's latest result with
// the totals of its product code, as getRecentResultStudy(child, book) does
// for that code: for a code that is a text (not empty, which the other reads
// as "no book") both give the same record.
BookAnalysis DBInterface::getLatestBookAnalysis(int customerNo) {
    auto guard = lockStore();
    std::string book;
    {
        auto latest = prepared(database, IFHelper::format(
            "select product_code from %s where customer_no = ? order by seq desc limit 1", RESULT_STUDY));
        latest->bind(1, customerNo);
        if (latest->executeStep()) {
            const Cell code = cellAt(*latest, 0);
            if (code.type == SQLITE_TEXT && code.size > 0) book.assign(code.bytes, static_cast<size_t>(code.size));
        }
    }
    if (!book.empty()) return getBookAnalysis(customerNo, book);
    BookAnalysis analysis;
    analysis.recent = getRecentResultStudy(customerNo, "");
    analysis.book = analysis.recent.product_code;
    analysis.statistics = getBookStatistics(customerNo, analysis.book);
    return analysis;
}

// getDayOfWeekStudyTime keeps the results of the child in the week whose
// book is one of the season's (the season of a book's first unit row), groups
// them by strftime('%w', regist_dt) and sums (strftime('%s', end_dt) -
// strftime('%s', start_dt)) / 60 (whole minutes, cut toward zero, as SQLite
// divides integers). Here the books' seasons are read once for all the
// seasons asked, and each book of a season has its week of the child found
// in result_study_book_time with the same time test, instead of reading all
// the child's results; each row's day and minutes are computed once, in C++.
// Integer sums do not depend on the order of the rows, and the groups come
// in the order of their day text ("0" Sunday .. "6"), as the grouping sorts
// them. A season with a row whose times are of another form (whose day or
// seconds may be NULL or read otherwise) is read with the statement itself,
// and so is every season when a book code of the units is not a text; there,
// as in getDayOfWeekStudyTime, a result without a weekday is left out.
std::vector<std::vector<ResultStudy>> DBInterface::getDayOfWeekMinutes(int customerNo, const std::string& fromDay,
                                                                       const std::string& toDay,
                                                                       const std::vector<std::string>& seasonCodes) {
    auto guard = lockStore();
    // The books by the season of their first unit row (the row of least
    // rowid, as min(rowid) picks it for the subquery's group of each code):
    // the first row of each code in rowid order. Codes that are texts are
    // grouped by their bytes, as SQLite compares texts; NULL codes match no
    // result; a code of another type hands every season over.
    std::vector<std::pair<std::string, std::string>> books;  // code, season (a text)
    std::vector<bool> seasonText;
    bool oddBook = false;
    {
        auto units = prepared(database, IFHelper::format("select product_code, season_code from %s order by rowid",
                                                         STUDY_INFO));
        std::unordered_set<std::string> seen;
        std::string code;
        while (units->executeStep()) {
            const Cell book = cellAt(*units, 0);
            if (book.type == SQLITE_NULL) continue;
            if (book.type != SQLITE_TEXT) {
                oddBook = true;
                break;
            }
            code.assign(book.bytes ? book.bytes : "", static_cast<size_t>(book.size));
            if (!seen.insert(code).second) continue;
            const Cell season = cellAt(*units, 1);
            const bool text = season.type == SQLITE_TEXT;
            const size_t length = static_cast<size_t>(season.size);
            books.emplace_back(code, text && season.bytes ? std::string(season.bytes, length) : std::string());
            seasonText.push_back(text);
        }
    }
    std::vector<std::vector<ResultStudy>> weeks;
    for (const std::string& seasonCode : seasonCodes) {
        std::array<NullableSum, 7> minutes;
        bool plain = !oddBook;
        for (size_t b = 0; plain && b < books.size(); ++b) {
            if (!seasonText[b] || books[b].second != seasonCode) continue;
            auto rows = prepared(database, IFHelper::format(
                "select regist_dt, start_dt, end_dt from %s where product_code = ? and customer_no = ? and "
                "regist_dt between ? and strftime('%%Y-%%m-%%d 23:59:59', ?)", RESULT_STUDY));
            SQLite::bind(*rows, books[b].first, customerNo, fromDay, toDay);
            plain = addWeekRows(*rows, minutes);
        }
        std::vector<ResultStudy> groups;
        if (plain) {
            for (int day = 0; day < 7; ++day) {
                const NullableSum& sum = minutes[static_cast<size_t>(day)];
                if (!sum.value) continue;
                ResultStudy group;
                group.dayOfWeek = day;
                group.current_study_time = static_cast<int>(*sum.value);
                groups.push_back(std::move(group));
            }
        } else {
            auto query = prepared(database, IFHelper::format(
                "select strftime('%%w', regist_dt) as dayOfWeek, (sum((strftime('%%s',end_dt) - "
                "strftime('%%s',start_dt)) / 60)) as current_study_time from %s r where r.product_code in (select "
                "product_code from (select product_code, season_code, min(rowid) from %s group by product_code) "
                "where season_code = ?) and customer_no = ? and regist_dt between ? and strftime('%%Y-%%m-%%d "
                "23:59:59', ?) group by dayOfWeek", RESULT_STUDY, STUDY_INFO));
            SQLite::bind(*query, seasonCode, customerNo, fromDay, toDay);
            groups = readAllWhereSet<ResultStudy>(*query, "dayOfWeek");
        }
        weeks.push_back(std::move(groups));
    }
    return weeks;
}

std::vector<ResultResource> DBInterface::getLatestResultResources(const std::string& studyCode, int customerNo) {
    auto guard = lockStore();
    auto latest = prepared(database, IFHelper::format(
        "select r.seq from %s r inner join %s i on r.study_code = i.study_code where r.study_code=? and "
        "r.customer_no=? order by r.seq desc limit 1", RESULT_STUDY, STUDY_INFO));
    SQLite::bind(*latest, studyCode, customerNo);
    if (!latest->executeStep()) return {};
    const int seq = latest->getColumn(0).getInt();
    auto resources = prepared(database, IFHelper::format("select * from %s where rs_seq=?", RESULT_RESOURCE));
    resources->bind(1, seq);
    return readAll<ResultResource>(resources);
}
