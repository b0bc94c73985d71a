// The store reads that the screens use, on the large history, each beside its
// floor: the same statement (or, where the store runs one statement per row,
// one statement for all of them) prepared once on a copy of the database with
// the best index for it, stepped to the end with every column read.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/VariadicBind.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "store/DBInterface.h"

namespace {

using bench::env;

// The arguments that reach the most rows of the large history.
struct Arguments {
    int child = 0;
    std::string product, season, studyCode, fromDay, toDay;
    int dayOrder = 1, studyOrder = 1;
};

std::unique_ptr<SQLite::Database> gFloor;
Arguments gArgs;

// Signs in once when the store holds no results, picks the arguments and
// makes the floor's copy of the database with the best indexes.
bool prepare() {
    if (gFloor) return true;
    SQLite::Database own(DBInterface::getInstance()->getPath(), SQLite::OPEN_READWRITE);
    if (own.execAndGet("select count(*) from result_study").getInt() == 0) {
        std::string error;
        bench::clearWorkingStore();
        bench::signInThroughFacade(env().loginId, error);
        if (!error.empty()) return false;
    }
    Arguments& a = gArgs;
    {
    a.child = own.execAndGet("select customer_no from result_study group by customer_no "
                             "order by count(*) desc limit 1").getInt();
    SQLite::Statement book(own, "select product_code from result_study where customer_no = ? "
                                "group by product_code order by count(*) desc limit 1");
    book.bind(1, a.child);
    if (!book.executeStep()) return false;
    a.product = book.getColumn(0).getString();
    SQLite::Statement unit(own, "select r.study_code, i.season_code, i.day_order, i.study_order from result_study r "
                                "join study_info i on i.study_code = r.study_code where r.customer_no = ? "
                                "and r.product_code = ? group by r.study_code order by count(*) desc limit 1");
    SQLite::bind(unit, a.child, a.product);
    if (!unit.executeStep()) return false;
    a.studyCode = unit.getColumn(0).getString();
    a.season = unit.getColumn(1).getString();
    a.dayOrder = unit.getColumn(2).getInt();
    a.studyOrder = unit.getColumn(3).getInt();
    SQLite::Statement days(own, "select date(max(regist_dt), '-13 days'), date(max(regist_dt)) from result_study "
                                "where customer_no = ?");
    days.bind(1, a.child);
    days.executeStep();
    a.fromDay = days.getColumn(0).getString();
    a.toDay = days.getColumn(1).getString();
    }
    own.exec("PRAGMA wal_checkpoint(TRUNCATE)");

    const std::string copy = env().home + "floor-queries.sqlite";
    own.exec("VACUUM INTO '" + copy + "'");
    gFloor = std::make_unique<SQLite::Database>(copy, SQLite::OPEN_READWRITE);
    gFloor->exec("CREATE INDEX floor_rs_book_time ON result_study (customer_no, product_code, regist_dt DESC)");
    gFloor->exec("CREATE INDEX floor_rs_unit ON result_study (customer_no, study_code)");
    gFloor->exec("CREATE INDEX floor_rs_time ON result_study (customer_no, regist_dt)");
    gFloor->exec("CREATE INDEX floor_si_book ON study_info (product_code, season_code)");
    return true;
}

using Binder = std::function<void(SQLite::Statement&)>;
struct FloorStatement {
    std::string sql;
    Binder bind;
};

struct Reader {
    std::string name;
    std::function<size_t(DBInterface&)> viaStore;  // returns the records read
    std::vector<FloorStatement> floor;
};

const char* const kTime = "strftime('%s',end_dt) - strftime('%s',start_dt)";

std::vector<Reader> readers() {
    const Arguments& a = gArgs;
    const std::string S = kTime;
    auto childBook = [](SQLite::Statement& q) { SQLite::bind(q, gArgs.child, gArgs.product); };
    std::vector<Reader> list;
    list.push_back({"getLastResultInfo", [](DBInterface& s) {
                        return static_cast<size_t>(s.getLastResultInfo(gArgs.child, gArgs.product).lastStudyTime > -1);
                    },
                    {{"select " + S + " from result_study where customer_no = ? and product_code = ? "
                      "order by regist_dt desc limit 1", childBook}}});
    list.push_back({"getResultStudyList(studyCode,child)",
                    [](DBInterface& s) { return s.getResultStudyList(gArgs.studyCode, gArgs.child).size(); },
                    {{"select * from result_study r inner join study_info i on r.study_code = i.study_code "
                      "left join result_resource rr on rr.rs_seq = r.seq where r.study_code = ? and "
                      "r.customer_no = ? order by r.seq desc, rr.seq",
                      [](SQLite::Statement& q) { SQLite::bind(q, gArgs.studyCode, gArgs.child); }}}});
    list.push_back({"getResultStudyList(child,season,false)",
                    [](DBInterface& s) { return s.getResultStudyList(gArgs.child, gArgs.season, false).size(); },
                    {{"select * from result_study r inner join study_info i on r.study_code = i.study_code "
                      "where r.customer_no = ? and i.season_code = ?",
                      [](SQLite::Statement& q) { SQLite::bind(q, gArgs.child, gArgs.season); }},
                     {"select rr.* from result_study r inner join study_info i on r.study_code = i.study_code "
                      "inner join result_resource rr on rr.rs_seq = r.seq where r.customer_no = ? and "
                      "i.season_code = ?",
                      [](SQLite::Statement& q) { SQLite::bind(q, gArgs.child, gArgs.season); }}}});
    list.push_back({"getResultStudyList(child,season,true)",
                    [](DBInterface& s) { return s.getResultStudyList(gArgs.child, gArgs.season, true).size(); },
                    {{"select * from result_study r inner join study_info i on r.study_code = i.study_code "
                      "where r.customer_no = ? and i.season_code = ? group by r.product_code order by r.product_code",
                      [](SQLite::Statement& q) { SQLite::bind(q, gArgs.child, gArgs.season); }}}});
    list.push_back({"getDayOfWeekStudyTime",
                    [](DBInterface& s) {
                        return s.getDayOfWeekStudyTime(gArgs.child, gArgs.fromDay, gArgs.toDay, gArgs.season).size();
                    },
                    {{"select *, strftime('%w', regist_dt) as dayOfWeek, sum((" + S + ") / 60) from result_study r "
                      "where customer_no = ? and regist_dt between ? and strftime('%Y-%m-%d 23:59:59', ?) and "
                      "product_code in (select product_code from study_info where season_code = ?) group by dayOfWeek",
                      [](SQLite::Statement& q) {
                          SQLite::bind(q, gArgs.child, gArgs.fromDay, gArgs.toDay, gArgs.season);
                      }}}});
    const std::string totals =
        "select *, day_order, substr(regist_dt, 1, 10), study_title, strftime('%H:%M:%S', end_dt), " + S +
        ", sum(study_count), sum(" + S + "), sum(case when activity_type = 1 then " + S + " else 0 end), "
        "sum(case when activity_type = 2 then " + S + " else 0 end), sum(case when activity_type = 3 then " + S +
        " else 0 end), sum(case when activity_type = 4 then " + S + " else 0 end) from result_study r inner join "
        "study_info i on r.study_code = i.study_code where customer_no = ? and r.product_code = ? ";
    list.push_back({"getRecentResultStudy(child,book,season)",
                    [](DBInterface& s) {
                        return static_cast<size_t>(
                            !s.getRecentResultStudy(gArgs.child, gArgs.product, gArgs.season).product_code.empty());
                    },
                    {{"select * from result_study where customer_no = ? and product_code = ? order by regist_dt "
                      "desc limit 1", childBook},
                     {totals + "order by regist_dt desc limit 1", childBook}}});
    list.push_back({"getRecentResultStudy(child,book)",
                    [](DBInterface& s) {
                        return static_cast<size_t>(!s.getRecentResultStudy(gArgs.child, gArgs.product).product_code.empty());
                    },
                    {{"select * from result_study where customer_no = ? and product_code = ? order by seq desc limit 1",
                      childBook},
                     {totals + "order by seq desc limit 1", childBook}}});
    list.push_back({"getResultStudyDetailInfo(child,book)",
                    [](DBInterface& s) {
                        return static_cast<size_t>(s.getResultStudyDetailInfo(gArgs.child, gArgs.product).curDayOrder >= 0);
                    },
                    {{"select day_order, study_order, sum(case when day_order <= 3 then " + S + " end), sum(case when "
                      "day_order > 3 then " + S + " end) from result_study r inner join study_info s on r.study_code = "
                      "s.study_code where r.customer_no = ? and r.product_code = ? order by r.seq desc", childBook}}});
    list.push_back({"getResultStudyDetailInfo(child,book,day,order)",
                    [](DBInterface& s) {
                        return static_cast<size_t>(s.getResultStudyDetailInfo(gArgs.child, gArgs.product, gArgs.dayOrder,
                                                                              gArgs.studyOrder).dayOfStudyCount >= 0);
                    },
                    {{"select sum(" + S + "), sum(study_count) from result_study r inner join study_info s on "
                      "r.study_code = s.study_code where s.day_order = ? and s.study_order = ? and r.customer_no = ? "
                      "and r.product_code = ?",
                      [](SQLite::Statement& q) {
                          SQLite::bind(q, gArgs.dayOrder, gArgs.studyOrder, gArgs.child, gArgs.product);
                      }}}});
    list.push_back({"getResultStudyTotalStudyInfo",
                    [](DBInterface& s) {
                        return static_cast<size_t>(
                            s.getResultStudyTotalStudyInfo(gArgs.child, gArgs.product).totalStudyCount >= 0);
                    },
                    {{"select sum(" + S + "), sum(study_count) from result_study where customer_no = ? and "
                      "product_code = ?", childBook}}});
    list.push_back({"getResultStudyWeekCount",
                    [](DBInterface& s) {
                        return static_cast<size_t>(s.getResultStudyWeekCount(gArgs.child, gArgs.product, 1));
                    },
                    {{"select sum(" + S + "), sum(study_count) from result_study r inner join study_info s on "
                      "r.study_code = s.study_code where s.day_order <= 3 and r.customer_no = ? and r.product_code = ? "
                      "group by r.study_code", childBook}}});
    list.push_back({"getResultStudyDayCount",
                    [](DBInterface& s) {
                        return static_cast<size_t>(s.getResultStudyDayCount(gArgs.child, gArgs.product, gArgs.dayOrder));
                    },
                    {{"select *, sum(" + S + "), sum(study_count) from result_study r inner join study_info s on "
                      "r.study_code = s.study_code where s.day_order = ? and r.customer_no = ? and r.product_code = ? "
                      "group by r.study_code",
                      [](SQLite::Statement& q) { SQLite::bind(q, gArgs.dayOrder, gArgs.child, gArgs.product); }}}});
    list.push_back({"isCompleteBook",
                    [](DBInterface& s) { return static_cast<size_t>(s.isCompleteBook(gArgs.child, gArgs.product)); },
                    {{"select s.day_order, s.study_order from result_study r left join study_info s on r.study_code = "
                      "s.study_code where r.customer_no = ? and r.product_code = ? and r.study_count > 0 group by "
                      "s.day_order, s.study_order", childBook}}});
    (void)a;
    return list;
}

// Steps the statement to its end reading every column of every row.
size_t stepAll(SQLite::Statement& q) {
    size_t rows = 0;
    while (q.executeStep()) {
        for (int c = 0; c < q.getColumnCount(); ++c) benchmark::DoNotOptimize(q.getColumn(c).getText());
        ++rows;
    }
    q.reset();
    return rows;
}

void runReader(benchmark::State& state, const Reader& reader) {
    if (!prepare()) {
        state.SkipWithError("no large history to read");
        return;
    }
    DBInterface& store = *DBInterface::getInstance();
    std::vector<std::unique_ptr<SQLite::Statement>> floor;
    for (const FloorStatement& f : reader.floor) floor.push_back(std::make_unique<SQLite::Statement>(*gFloor, f.sql));
    // Warm both databases' pages into the cache, then alternate the two
    // measurements so that both see the same machine.
    reader.viaStore(store);
    double storeTime = 0, floorTime = 0;
    size_t records = 0, rows = 0;
    for (auto _ : state) {
        double t0 = bench::nowSeconds();
        records = reader.viaStore(store);
        double t1 = bench::nowSeconds();
        rows = 0;
        for (size_t i = 0; i < floor.size(); ++i) {
            floor[i]->clearBindings();
            reader.floor[i].bind(*floor[i]);
            rows += stepAll(*floor[i]);
        }
        double t2 = bench::nowSeconds();
        storeTime += t1 - t0;
        floorTime += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["store_us"] = 1e6 * storeTime / n;
    state.counters["floor_us"] = 1e6 * floorTime / n;
    state.counters["ratio"] = floorTime > 0 ? storeTime / floorTime : 0;
    state.counters["records"] = static_cast<double>(records);
    state.counters["floor_rows"] = static_cast<double>(rows);
}

}  // namespace

namespace bench {

void registerQueryBenchmarks() {
    // The readers' texts are built when the benchmark runs (the arguments
    // come from the signed-in store); the names are fixed here.
    static std::vector<Reader> names = readers();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* b = benchmark::RegisterBenchmark(("Query/" + names[i].name).c_str(),
                                               [i](benchmark::State& state) {
                                                   static std::vector<Reader> list;
                                                   if (!prepare()) {
                                                       state.SkipWithError("no large history to read");
                                                       return;
                                                   }
                                                   if (list.empty()) list = readers();
                                                   runReader(state, list[i]);
                                               });
        b->UseManualTime()->Unit(benchmark::kMicrosecond);
        if (env().smoke) b->Iterations(3);
    }
}

}  // namespace bench
