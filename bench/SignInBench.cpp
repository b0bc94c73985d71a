// The large sign-in end to end through the facade against the sandbox, the
// second sign-in, and the peak memory of a sign-in in a process of its own,
// each beside its floor measured in the same run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/BenchSupport.h"

// Times complete sign-ins and relates them to a floor that does the bare work on the same data.
// Each measured iteration resets the sandbox, signs in through the facade, then runs the floor on
// the sandbox's records and adds both to one set of totals, which becomes per-iteration counters
// at the end. The memory benchmarks take another path: they start this same program again as a
// child process and read the peak it leaves in a file. All of them depend on the shared bench
// environment being set up before registration.
extern char** environ;

namespace {

using bench::env;

// Sums over all iterations, with times in seconds; report() turns them into means.
struct Totals {
    double run = 0, floor = 0, fetch = 0, parse = 0, insert = 0;
    uint64_t commits = 0, syncs = 0;
    int rows = 0, floorRows = 0;
};

void report(benchmark::State& state, const Totals& t) {
    const double n = static_cast<double>(state.iterations());
    state.counters["run_ms"] = 1000 * t.run / n;
    state.counters["floor_ms"] = 1000 * t.floor / n;
    state.counters["fetch_ms"] = 1000 * t.fetch / n;
    state.counters["parse_ms"] = 1000 * t.parse / n;
    state.counters["insert_ms"] = 1000 * t.insert / n;
    // The ratio is taken from the two sums, so long iterations weigh more than in a mean of
    // ratios. A floor of zero gives 0 instead of a division by zero.
    state.counters["ratio"] = t.floor > 0 ? t.run / t.floor : 0;
    state.counters["commits"] = static_cast<double>(t.commits) / n;
    state.counters["syncs"] = static_cast<double>(t.syncs) / n;
    state.counters["rows"] = t.rows / n;
    state.counters["floor_rows"] = t.floorRows / n;
}

// One measured sign-in and its floor; `first` empties the store before.
void measureOnce(benchmark::State& state, bool first, Totals& t) {
    if (first) bench::clearWorkingStore();
    env().sandbox->reset();
    // Read after the store is emptied, so commits and syncs made by the emptying stay out of the
    // difference.
    const uint64_t commits = bench::commitCount(), syncs = bench::syncCount();
    std::string error;
    const double seconds = bench::signInThroughFacade(env().loginId, error);
    t.commits += bench::commitCount() - commits;
    t.syncs += bench::syncCount() - syncs;
    // A failed sign-in sets no iteration time and adds nothing to the time or row sums. The
    // callers see error_occurred() and leave without reporting counters.
    if (!error.empty()) {
        state.SkipWithError(("sign-in failed: " + error).c_str());
        return;
    }
    state.SetIterationTime(seconds);
    t.run += seconds;
    t.rows += bench::countStoredRows();
    // Runs after the sign-in and outside its measured seconds.
    bench::FloorTimes f = bench::runSignInFloor(env().sandbox->records(), env().home + "floor.sqlite");
    t.floor += f.total();
    t.fetch += f.fetch;
    t.parse += f.parse;
    t.insert += f.insert;
    t.floorRows += f.rows;
}

void BM_SignInLarge(benchmark::State& state) {
    Totals t;
    for (auto _ : state) {
        measureOnce(state, true, t);
        if (state.error_occurred()) return;
    }
    report(state, t);
}

void BM_SecondSignInLarge(benchmark::State& state) {
    std::string error;
    bench::clearWorkingStore();
    bench::signInThroughFacade(env().loginId, error);  // the first sign-in, not measured
    Totals t;
    for (auto _ : state) {
        measureOnce(state, false, t);
        if (state.error_occurred()) return;
    }
    report(state, t);
}

// Runs one first sign-in in a new process of this program against `sb` and
// returns that process's peak resident memory in KiB (its VmHWM at the end).
long peakKiB(sandbox_support::SandboxProcess& sb, const std::string& id, const std::string& tag) {
    char pattern[] = "/tmp/parents_bench_rss_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) throw std::runtime_error("mkdtemp failed");
    const std::string home = std::string(dir) + "/";
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &self[0], self.size());
    // readlink writes no terminating zero, so the string is cut to the returned length. On failure
    // it becomes empty and the spawn below fails.
    self.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::vector<std::string> args = {self, "--signin-once", sb.procedureUrl(), sb.apiUrl(), sb.webUrl(), home, id};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
    // The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawn failed");
    int status = 0;
    // The child must have ended before its peak file is read.
    waitpid(pid, &status, 0);
    long kib = 0;
    if (std::FILE* peak = std::fopen((home + "peak-kib").c_str(), "r")) {
        if (std::fscanf(peak, "%ld", &kib) != 1) kib = 0;
        std::fclose(peak);
    }
    const std::string rm = "rm -rf '" + home + "'";
    if (std::system(rm.c_str()) != 0) {
    }
    // Checked after the directory is removed, so a failed child leaves no files behind.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the " + tag + " sign-in process failed");
    return kib;
}

void BM_PeakMemoryLargeSignIn(benchmark::State& state) {
    long kib = 0;
    for (auto _ : state) kib = peakKiB(*env().sandbox, env().loginId, "large");
    state.counters["peak_MiB"] = kib / 1024.0;
    state.counters["target_MiB"] = 40;
}

void BM_PeakMemory48000ResultSignIn(benchmark::State& state) {
    sandbox_support::SandboxProcess grown("large", 1);
    rapidjson::Document family = grown.family();
    const int child = family["children"][0]["customer_no"].GetInt();
    const int have = static_cast<int>(family["results"].Size());
    // Asks for just the missing results: a family that has 6,000 gets 42,000 more.
    grown.grow("{\"customer_no\":" + std::to_string(child) + ",\"results\":" + std::to_string(48000 - have) + "}");
    long kib = 0;
    for (auto _ : state) kib = peakKiB(grown, family["login_id"].GetString(), "48,000-result");
    state.counters["peak_MiB"] = kib / 1024.0;
    state.counters["target_MiB"] = 128;
}

}  // namespace

namespace bench {

void registerSignInBenchmarks() {
    // The iteration count is fixed, because every iteration is a whole sign-in plus its floor.
    const int runs = env().smoke ? 1 : 10;
    benchmark::RegisterBenchmark("SignIn/large", BM_SignInLarge)->UseManualTime()->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SignIn/second", BM_SecondSignInLarge)->UseManualTime()->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PeakMemory/large", BM_PeakMemoryLargeSignIn)->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    // Growing the history to 48,000 results is left out of a smoke run.
    if (!env().smoke)
        benchmark::RegisterBenchmark("PeakMemory/48000results", BM_PeakMemory48000ResultSignIn)->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
