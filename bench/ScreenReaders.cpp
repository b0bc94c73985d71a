/*
 * Pairs store reads with hand-written SQL that stands for their floor, and times the two on the
 * same arguments. pickArguments chooses a child, book, unit and date range from the stored
 * results, and makeFloorCopy builds the indexed copy; timeReader needs the output of both. It
 * prepares the statements of a reader on the copy, runs them through stepAll and keeps the fastest
 * alternative. Values are filled in by the `bind` function kept beside its SQL, so their order
 * there has to match the placeholders.
 */
#include "bench/ScreenReaders.h"

#include <benchmark/benchmark.h>

#include <SQLiteCpp/VariadicBind.h>

#include <chrono>
#include <limits>

#include "model/Enums.h"
#include "store/DBInterface.h"

namespace bench {

namespace {

// Seconds on the steady clock, which clock changes do not move. Only the difference of two calls
// has a meaning.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Length of one result in seconds: strftime gives text, and the minus turns both sides into
// numbers, so 10:00:00 to 10:05:30 gives 330. It is NULL when either time is NULL. The column
// names carry no table prefix, so a joined table must not have columns of the same names.
const char* const kTime = "strftime('%s',end_dt) - strftime('%s',start_dt)";

using Bind = std::function<void(SQLite::Statement&, const QueryArguments&)>;

// For statements whose first placeholder is the child and whose second is the book.
const Bind kChildBook = [](SQLite::Statement& q, const QueryArguments& a) { SQLite::bind(q, a.child, a.product); };

// The distinct unit codes of the child's results of the book, each found by
// one index seek (a loose scan), with `test` (SQL over the column `code`)
// deciding which count.
std::string distinctUnitsOfBook(const std::string& test) {
    // The recursion starts at the smallest code and asks for the next larger one each time. For
    // stored codes A, A, B it yields A, B and then NULL; the NULL stops the recursion and is left
    // out of the count, which is 2 if both pass `test`. With no results the first row is already
    // NULL and the count is 0. Placeholder ?1 is left for `test`; ?2 is the child and ?3 the book.
    return "with recursive codes(code) as (select (select min(study_code) from result_study where customer_no = ?2 "
           "and product_code = ?3) union all select (select min(study_code) from result_study where customer_no = ?2 "
           "and product_code = ?3 and study_code > code) from codes where code is not null) select count(*) from "
           "codes where code is not null and exists (select 1 from study_info s where s.study_code = codes.code and " +
           test + ")";
}

// The units of the catalogue passing `test` that the child has results of
// in the book.
std::string catalogueUnitsWithResults(const std::string& test) {
    // Goes the other way round, from the catalogue to the results, with the same placeholder
    // numbers as distinctUnitsOfBook so that one bind function serves both. `exists` stops at the
    // first matching result, and `distinct` keeps a code that has several catalogue rows from
    // counting twice.
    return "select count(distinct s.study_code) from study_info s where " + test +
           " and exists (select 1 from result_study r where r.customer_no = ?2 and r.product_code = ?3 and "
           "r.study_code = s.study_code)";
}

}  // namespace

// Each choice narrows the next: the child decides the book, and both decide the unit. On a false
// return the fields chosen so far stay set, so the caller must not use `a` then.
bool pickArguments(SQLite::Database& own, QueryArguments& a) {
    // execAndGet throws when its query gives no row, which the child query below would do on an
    // empty table.
    if (own.execAndGet("select count(*) from result_study").getInt() == 0) return false;
    a.child = own.execAndGet("select customer_no from result_study group by customer_no "
                             "order by count(*) desc limit 1").getInt();
    SQLite::Statement teacher(own, "select teacher_no from customer where customer_no = ?");
    teacher.bind(1, a.child);
    // A child without a customer row gets teacher 0 and does not stop the choice.
    a.teacher = teacher.executeStep() ? teacher.getColumn(0).getInt() : 0;
    SQLite::Statement book(own, "select product_code from result_study where customer_no = ? "
                                "group by product_code order by count(*) desc limit 1");
    book.bind(1, a.child);
    if (!book.executeStep()) return false;
    a.product = book.getColumn(0).getString();
    // The inner join passes over results whose unit is not in study_info, since the season, day,
    // type and goal come from there. If no unit of the book is listed, the arguments cannot be
    // completed and the function gives up.
    SQLite::Statement unit(own, "select r.study_code, i.season_code, i.day_order, i.study_order, i.study_type, "
                                "i.goal_type from result_study r join study_info i on i.study_code = r.study_code "
                                "where r.customer_no = ? and r.product_code = ? group by r.study_code "
                                "order by count(*) desc limit 1");
    SQLite::bind(unit, a.child, a.product);
    if (!unit.executeStep()) return false;
    a.studyCode = unit.getColumn(0).getString();
    a.season = unit.getColumn(1).getString();
    a.dayOrder = unit.getColumn(2).getInt();
    a.studyOrder = unit.getColumn(3).getInt();
    a.studyType = unit.getColumn(4).getInt();
    a.goalType = unit.getColumn(5).getInt();
    // Both ends count, so 13 days back makes a range of 14 days: a last result on the 20th gives
    // the 7th to the 20th.
    SQLite::Statement days(own, "select date(max(regist_dt), '-13 days'), date(max(regist_dt)) from result_study "
                                "where customer_no = ?");
    days.bind(1, a.child);
    // An aggregate without `group by` gives exactly one row, so the step needs no check.
    days.executeStep();
    a.fromDay = days.getColumn(0).getString();
    a.toDay = days.getColumn(1).getString();
    return true;
}

// The extra indexes go into a separate file, so the plans of the store's own statements stay as
// they are while the floor gets its best ones.
std::unique_ptr<SQLite::Database> makeFloorCopy(SQLite::Database& own, const std::string& copy) {
    own.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // VACUUM INTO refuses a target file that already has content, so a copy left by an earlier run
    // has to go first. A missing file is no problem, as the result of the removal is not looked
    // at.
    std::remove(copy.c_str());
    own.exec("VACUUM INTO '" + copy + "'");
    auto floor = std::make_unique<SQLite::Database>(copy, SQLite::OPEN_READWRITE);
    // With the equality columns first and the time last, the newest result of a child's book is
    // the first entry of its range, and `limit 1` stops there without a sort.
    floor->exec("CREATE INDEX floor_rs_book_time ON result_study (customer_no, product_code, regist_dt DESC)");
    floor->exec("CREATE INDEX floor_rs_unit ON result_study (customer_no, study_code)");
    // Serves the loose scan in distinctUnitsOfBook: with child and book fixed, `min(study_code)`
    // and the next larger code are each one seek.
    floor->exec("CREATE INDEX floor_rs_book_unit ON result_study (customer_no, product_code, study_code)");
    floor->exec("CREATE INDEX floor_rs_time ON result_study (customer_no, regist_dt)");
    // Lets `max(upload_seq)` of a child be read from the end of its range in one seek.
    floor->exec("CREATE INDEX floor_rs_upload ON result_study (customer_no, upload_seq)");
    floor->exec("CREATE INDEX floor_si_book ON study_info (product_code, season_code)");
    floor->exec("CREATE INDEX floor_si_goal ON study_info (product_code, goal_type)");
    floor->exec("CREATE INDEX floor_si_type ON study_info (product_code, study_type)");
    // Has to follow the index creation, so that the planner's statistics cover the new indexes
    // when timeReader prepares its statements.
    floor->exec("ANALYZE");
    return floor;
}

// Each `viaStore` boils the store's answer down to a number: the size of a list, the count itself,
// or 1 or 0 for a single record that passes a check. So `records` and `floorRows` of one reader
// need not be equal.
std::vector<ScreenReader> screenReaders() {
    // A std::string, because two character pointers cannot be joined with `+` in the statements
    // below.
    const std::string S = kTime;
    std::vector<ScreenReader> list;
    // The inner select gives NULL for a child without results, so that child still has its row.
    list.push_back({"getLastResultCustomerList",
                    [](DBInterface& s, const QueryArguments& a) {
                        return s.getLastResultCustomerList(MEMBER_TEACHER, a.teacher).size();
                    },
                    {{{"select *, (select max(upload_seq) from result_study where customer_no = c.customer_no) as "
                       "upload_seq from customer c where teacher_no=?",
                       [](SQLite::Statement& q, const QueryArguments& a) { q.bind(1, a.teacher); }}}}});
    list.push_back({"getLastResultInfo",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.getLastResultInfo(a.child, a.product).lastStudyTime > -1);
                    },
                    {{{"select " + S + " from result_study where customer_no = ? and product_code = ? "
                       "order by regist_dt desc limit 1", kChildBook}}}});
    // The left join gives one row per resource and keeps a result without any as a single row: a
    // result with three resources adds three floor rows, one with none adds one.
    list.push_back({"getResultStudyList(studyCode,child)",
                    [](DBInterface& s, const QueryArguments& a) { return s.getResultStudyList(a.studyCode, a.child).size(); },
                    {{{"select * from result_study r inner join study_info i on r.study_code = i.study_code "
                       "left join result_resource rr on rr.rs_seq = r.seq where r.study_code = ? and "
                       "r.customer_no = ? order by r.seq desc, rr.seq",
                       [](SQLite::Statement& q, const QueryArguments& a) { SQLite::bind(q, a.studyCode, a.child); }}}}});
    const Bind childSeason = [](SQLite::Statement& q, const QueryArguments& a) { SQLite::bind(q, a.child, a.season); };
    // These two statements form one alternative, so their times and rows are added up: first the
    // results with their units, then the resources of the same results.
    list.push_back({"getResultStudyList(child,season,false)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return s.getResultStudyList(a.child, a.season, false).size();
                    },
                    {{{"select * from result_study r inner join study_info i on r.study_code = i.study_code "
                       "where r.customer_no = ? and i.season_code = ?", childSeason},
                      {"select rr.* from result_study r inner join study_info i on r.study_code = i.study_code "
                       "inner join result_resource rr on rr.rs_seq = r.seq where r.customer_no = ? and "
                       "i.season_code = ?", childSeason}}}});
    // `books` walks the distinct book codes and `codes` walks the child's units within each. The
    // NULL row that ends `books` is passed on, and because the comparison is `is` and not `=`, it
    // picks up results without a book. `firsts` keeps the lowest seq per book among units of the
    // season. The cross joins fix the join order in SQLite, so the few first results drive the
    // rest, and `min(u.rowid)` takes one catalogue row per unit so that no result is repeated.
    list.push_back({"getResultStudyList(child,season,true)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return s.getResultStudyList(a.child, a.season, true).size();
                    },
                    // The grouped statement's rows follow its plan's order (each book's first result), so
                    // the floor is the seek form that gives those rows on any index; with the resources.
                    {{{"with recursive books(p) as (select (select min(product_code) from result_study) union all "
                       "select (select min(product_code) from result_study where product_code > books.p) from books "
                       "where books.p is not null), codes(p, code) as (select books.p, (select min(study_code) from "
                       "result_study where product_code is books.p and customer_no = ?1) from books union all select "
                       "codes.p, (select min(study_code) from result_study where product_code is codes.p and "
                       "customer_no = ?1 and study_code > codes.code) from codes where codes.code is not null), "
                       "firsts(p, seq) as (select codes.p, min((select seq from result_study where product_code is "
                       "codes.p and customer_no = ?1 and study_code = codes.code order by seq limit 1)) from codes "
                       "where codes.code is not null and exists (select 1 from study_info i where i.study_code = "
                       "codes.code and i.season_code = ?2) group by codes.p) select r.*, i.*, rr.* from firsts f "
                       "cross join result_study r on r.seq = f.seq cross join study_info i on i.rowid = (select "
                       "min(u.rowid) from study_info u where u.study_code = r.study_code and u.season_code = ?2) "
                       "left join result_resource rr on rr.rs_seq = r.seq order by r.product_code", childSeason}}}});
    // The times are compared as text, so the upper bound is stretched to 23:59:59; the bare date
    // would sort before any time on that day and lose it. The division by 60 is on whole numbers
    // and drops the remainder per result, before the sum: two results of 90 seconds give 2
    // minutes, not 3. Grouping by weekday gives at most seven rows.
    list.push_back({"getDayOfWeekStudyTime",
                    [](DBInterface& s, const QueryArguments& a) {
                        return s.getDayOfWeekStudyTime(a.child, a.fromDay, a.toDay, a.season).size();
                    },
                    {{{"select *, strftime('%w', regist_dt) as dayOfWeek, sum((" + S + ") / 60) from result_study r "
                       "where customer_no = ? and regist_dt between ? and strftime('%Y-%m-%d 23:59:59', ?) and "
                       "product_code in (select product_code from study_info where season_code = ?) group by dayOfWeek",
                       [](SQLite::Statement& q, const QueryArguments& a) {
                           SQLite::bind(q, a.child, a.fromDay, a.toDay, a.season);
                       }}}}});
    // Ends with a space so that an `order by` can be appended. The sums make it an aggregate over
    // the whole book, which gives one row even when nothing matches. The `case` sums split the
    // time by activity type, with 0 for results of another type.
    const std::string totals =
        "select *, day_order, substr(regist_dt, 1, 10), study_title, strftime('%H:%M:%S', end_dt), " + S +
        ", sum(study_count), sum(" + S + "), sum(case when activity_type = 1 then " + S + " else 0 end), "
        "sum(case when activity_type = 2 then " + S + " else 0 end), sum(case when activity_type = 3 then " + S +
        " else 0 end), sum(case when activity_type = 4 then " + S + " else 0 end) from result_study r inner join "
        "study_info i on r.study_code = i.study_code where customer_no = ? and r.product_code = ? ";
    list.push_back({"getRecentResultStudy(child,book,season)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(!s.getRecentResultStudy(a.child, a.product, a.season).product_code.empty());
                    },
                    {{{"select * from result_study where customer_no = ? and product_code = ? order by regist_dt "
                       "desc limit 1", kChildBook},
                      {totals + "order by regist_dt desc limit 1", kChildBook}}}});
    // Takes the result with the highest seq, where the reader above takes the one with the latest
    // regist_dt; the two differ when an older result is stored later.
    list.push_back({"getRecentResultStudy(child,book)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(!s.getRecentResultStudy(a.child, a.product).product_code.empty());
                    },
                    {{{"select * from result_study where customer_no = ? and product_code = ? order by seq desc limit 1",
                       kChildBook},
                      {totals + "order by seq desc limit 1", kChildBook}}}});
    list.push_back({"getRecentResultStudy(child,all books)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(!s.getRecentResultStudy(a.child, "").product_code.empty());
                    },
                    {{{"select * from result_study where customer_no = ? order by seq desc limit 1",
                       [](SQLite::Statement& q, const QueryArguments& a) { q.bind(1, a.child); }},
                      {totals + "order by seq desc limit 1", kChildBook}}}});
    // The `case` has no `else`, so results of the other part count as NULL and are skipped by
    // `sum`. Results of 100 seconds on day 2 and 200 seconds on day 5 give 100 and 200; a part
    // without results gives NULL, not 0.
    list.push_back({"getResultStudyDetailInfo(child,book)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.getResultStudyDetailInfo(a.child, a.product).curDayOrder >= 0);
                    },
                    {{{"select day_order, study_order, sum(case when day_order <= 3 then " + S + " end), sum(case when "
                       "day_order > 3 then " + S + " end) from result_study r inner join study_info s on r.study_code = "
                       "s.study_code where r.customer_no = ? and r.product_code = ? order by r.seq desc", kChildBook}}}});
    // The placeholders are plain question marks, numbered as they appear: day and order come
    // before child and book.
    list.push_back({"getResultStudyDetailInfo(child,book,day,order)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(
                            s.getResultStudyDetailInfo(a.child, a.product, a.dayOrder, a.studyOrder).dayOfStudyCount >= 0);
                    },
                    {{{"select sum(" + S + "), sum(study_count) from result_study r inner join study_info s on "
                       "r.study_code = s.study_code where s.day_order = ? and s.study_order = ? and r.customer_no = ? "
                       "and r.product_code = ?",
                       [](SQLite::Statement& q, const QueryArguments& a) {
                           SQLite::bind(q, a.dayOrder, a.studyOrder, a.child, a.product);
                       }}}}});
    // One study type or goal of a book: the units of the book of that kind
    // first, then their results; the title from the earliest of them.
    auto ofKind = [S](const char* column) {
        // The column name is joined into the text because a placeholder can only stand for a
        // value. Next to a single `min`, SQLite takes bare columns from the row holding the
        // minimum, so `study_code` belongs to the lowest seq; adding another `min` or `max` would
        // break that. The cross join keeps study_info as the outer table.
        return std::string("select r.study_code as study_title, min(r.seq), sum(" + S + "), sum(study_count), "
                           "sum(case when substr(regist_dt, 1, 10) = ?1 then study_count end) from study_info s "
                           "cross join result_study r on r.study_code = s.study_code and r.product_code = "
                           "s.product_code where s.") + column + " = ?2 and s.product_code = ?4 and r.customer_no = ?3";
    };
    const Bind kindBind = [](SQLite::Statement& q, const QueryArguments& a) {
        // The first value only decides which study counts enter the last sum; the rows read are
        // the same for any day.
        SQLite::bind(q, "2000-01-01", a.goalType, a.child, a.product);
    };
    list.push_back({"getResultStudyDetailInfo(child,book,type)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(
                            s.getResultStudyDetailInfo(a.child, a.product, static_cast<STUDY_TYPE>(a.studyType))
                                .totalStudyCount >= 0);
                    },
                    {{{ofKind("study_type"), [](SQLite::Statement& q, const QueryArguments& a) {
                           // kindBind cannot serve here, as it puts the goal type at ?2.
                           SQLite::bind(q, "2000-01-01", a.studyType, a.child, a.product);
                       }}}}});
    list.push_back({"getResultStudyDetailInfo(child,book,goal)",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(
                            s.getResultStudyDetailInfo(a.child, a.product, static_cast<GOAL_TYPE>(a.goalType))
                                .totalStudyCount >= 0);
                    },
                    {{{ofKind("goal_type"), kindBind}}}});
    list.push_back({"getResultStudyTotalStudyInfo",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.getResultStudyTotalStudyInfo(a.child, a.product).totalStudyCount >= 0);
                    },
                    {{{"select sum(" + S + "), sum(study_count) from result_study where customer_no = ? and "
                       "product_code = ?", kChildBook}}}});
    // Follows the numbering of distinctUnitsOfBook and catalogueUnitsWithResults: ?1 for the test,
    // ?2 the child, ?3 the book.
    const Bind dayBind = [](SQLite::Statement& q, const QueryArguments& a) {
        SQLite::bind(q, a.dayOrder, a.child, a.product);
    };
    // The fixed 1 is the same number that the store call below receives; change both together.
    const Bind weekBind = [](SQLite::Statement& q, const QueryArguments& a) { SQLite::bind(q, 1, a.child, a.product); };
    // The braces matter here: each statement sits in an inner list of its own, which makes two
    // alternatives of which the faster counts. Both in one inner list would be a single
    // alternative with the times added. The first does work per unit the child has studied, the
    // second per catalogue unit, so which one wins depends on the data.
    list.push_back({"getResultStudyWeekCount",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.getResultStudyWeekCount(a.child, a.product, 1));
                    },
                    {{{distinctUnitsOfBook("s.day_order <= ?1"), weekBind}},
                     {{catalogueUnitsWithResults("s.day_order <= ?1"), weekBind}}}});
    list.push_back({"getResultStudyDayCount",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.getResultStudyDayCount(a.child, a.product, a.dayOrder));
                    },
                    {{{distinctUnitsOfBook("s.day_order = ?1"), dayBind}},
                     {{catalogueUnitsWithResults("s.day_order = ?1"), dayBind}}}});
    // The left join keeps results whose unit is not in the catalogue; they fall together in one
    // group with NULL day and order. The rows are the distinct day and order pairs, while the
    // store's side yields only 0 or 1.
    list.push_back({"isCompleteBook",
                    [](DBInterface& s, const QueryArguments& a) {
                        return static_cast<size_t>(s.isCompleteBook(a.child, a.product));
                    },
                    {{{"select s.day_order, s.study_order from result_study r left join study_info s on r.study_code = "
                       "s.study_code where r.customer_no = ? and r.product_code = ? and r.study_count > 0 group by "
                       "s.day_order, s.study_order", kChildBook}}}});
    return list;
}

size_t stepAll(SQLite::Statement& q) {
    size_t rows = 0;
    while (q.executeStep()) {
        // SQLite hands out column values only on request, so without this the cost of reading them
        // would be missing. DoNotOptimize keeps the compiler from dropping the unused value.
        for (int c = 0; c < q.getColumnCount(); ++c) benchmark::DoNotOptimize(q.getColumn(c).getText());
        ++rows;
    }
    // A statement has to be reset before values can be bound again; it also ends the read that the
    // statement held open.
    q.reset();
    return rows;
}

// `iterations` must be at least 1, as the totals are divided by it. The floor's statements are
// prepared before any clock starts, so preparing them is not part of the floor's time.
ReaderTimes timeReader(DBInterface& store, SQLite::Database& floorDb, const ScreenReader& reader,
                       const QueryArguments& a, int iterations) {
    std::vector<std::vector<std::unique_ptr<SQLite::Statement>>> floors;
    for (const auto& alternative : reader.floors) {
        floors.emplace_back();
        for (const FloorStatement& f : alternative)
            floors.back().push_back(std::make_unique<SQLite::Statement>(floorDb, f.sql));
    }
    // Runs the statements of alternative `k` in order and adds up their rows. Binding happens
    // inside, so it is part of the measured time.
    auto runFloor = [&](size_t k) {
        size_t rows = 0;
        for (size_t i = 0; i < floors[k].size(); ++i) {
            // A reset keeps the old values, so they are cleared here and each run starts with none
            // bound.
            floors[k][i]->clearBindings();
            reader.floors[k][i].bind(*floors[k][i], a);
            rows += stepAll(*floors[k][i]);
        }
        return rows;
    };
    // Warm both databases' pages into the cache.
    reader.viaStore(store, a);
    for (size_t k = 0; k < floors.size(); ++k) runFloor(k);
    ReaderTimes times;
    std::vector<double> floorTotal(floors.size(), 0.0);
    std::vector<size_t> floorRows(floors.size(), 0);
    for (int i = 0; i < iterations; ++i) {
        const double t0 = now();
        times.records = reader.viaStore(store, a);
        times.storeSeconds += now() - t0;
        for (size_t k = 0; k < floors.size(); ++k) {
            const double t1 = now();
            floorRows[k] = runFloor(k);
            floorTotal[k] += now() - t1;
        }
    }
    // Picks by total time over all iterations, the earlier alternative winning a tie: totals of 4
    // ms and 3 ms over two iterations give a floor of 1.5 ms with the second one's rows. A reader
    // needs at least one alternative, or `best` stays at the largest double.
    double best = std::numeric_limits<double>::max();
    for (size_t k = 0; k < floors.size(); ++k) {
        if (floorTotal[k] < best) {
            best = floorTotal[k];
            times.floorRows = floorRows[k];
        }
    }
    times.storeSeconds /= iterations;
    times.floorSeconds = best / iterations;
    return times;
}

}  // namespace bench
