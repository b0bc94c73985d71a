// The store reads that the screens use, on the large history, each beside its
// floor: the best statements known to give the same rows (bench/ScreenReaders),
// prepared once on a copy of the database with the best index for each,
// stepped to the end with every column read.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ScreenReaders.h"
#include "store/DBInterface.h"

namespace {

using bench::env;

std::unique_ptr<SQLite::Database> gFloor;
bench::QueryArguments gArgs;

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
    if (!bench::pickArguments(own, gArgs)) return false;
    gFloor = bench::makeFloorCopy(own, env().home + "floor-queries.sqlite");
    return true;
}

void runReader(benchmark::State& state, const bench::ScreenReader& reader) {
    DBInterface& store = *DBInterface::getInstance();
    double storeTime = 0, floorTime = 0;
    bench::ReaderTimes last;
    for (auto _ : state) {
        last = bench::timeReader(store, *gFloor, reader, gArgs, 1);
        storeTime += last.storeSeconds;
        floorTime += last.floorSeconds;
        state.SetIterationTime(last.storeSeconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["store_us"] = 1e6 * storeTime / n;
    state.counters["floor_us"] = 1e6 * floorTime / n;
    state.counters["ratio"] = floorTime > 0 ? storeTime / floorTime : 0;
    state.counters["records"] = static_cast<double>(last.records);
    state.counters["floor_rows"] = static_cast<double>(last.floorRows);
}

}  // namespace

namespace bench {

void registerQueryBenchmarks() {
    static const std::vector<ScreenReader> list = screenReaders();
    for (const ScreenReader& reader : list) {
        auto* b = benchmark::RegisterBenchmark(("Query/" + reader.name).c_str(), [&reader](benchmark::State& state) {
            if (!prepare()) {
                state.SkipWithError("no large history to read");
                return;
            }
            runReader(state, reader);
        });
        b->UseManualTime()->Unit(benchmark::kMicrosecond);
        if (env().smoke) b->Iterations(3);
    }
}

}  // namespace bench
