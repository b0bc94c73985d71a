// The whole weekly analysis of one child on the large history (6,000
// results): setAnalysisData + setWeekData + every report getter, beside a
// floor measured in the same run.
//
// The floor is the work no implementation can avoid: the very statements the
// analysis ran (captured from the store's connection with their bound
// values, each prepared once on a connection of the benchmark's own and
// stepped to the end with every column read) plus writing the same nine
// texts with rapidjson's Writer from documents already in memory. It skips
// only what an implementation can save: statement preparation, the facade's
// records and their copies, and the report builders' own steps.
//
// Threads: runs on the main thread; the trace callback fires on whichever
// thread steps a statement and keeps only the main thread's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "base/Settings.h"
#include "content/AndroidAnalysisHelper.h"
#include "content/DataHelper.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tests/support/SandboxProcess.h"

namespace {

// --- statement capture ------------------------------------------------------
std::atomic<bool> gCapturing{false};
// Set at the start of main, before any connection can call onTrace.
std::thread::id gMainThread;
std::mutex gCapturedMutex;
// Holds one entry per execution, in the order run, so a statement executed five times appears five
// times.
std::vector<std::string> gCaptured;  // guarded by gCapturedMutex

// SQLite calls this when a statement starts to run; for this event p is the prepared statement.
// The capture flag limits the record to one chosen analysis, and the thread test keeps out
// statements that the facade's worker runs at the same time.
int onTrace(unsigned type, void*, void* p, void*) {
    if (type != SQLITE_TRACE_STMT || !gCapturing.load() || std::this_thread::get_id() != gMainThread)
        return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    // The text has the bound values written in place of the parameters, so it can be prepared
    // again later without binding. SQLite allocates it, hence sqlite3_free; it is null when memory
    // or the length limit does not suffice, and then nothing is recorded.
    char* sql = sqlite3_expanded_sql(stmt);
    if (sql) {
        std::lock_guard<std::mutex> lock(gCapturedMutex);
        gCaptured.emplace_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// Has the signature of an extension's entry point, since SQLite runs it for every connection
// opened after main registers it. This reaches the store's own connection without a change to the
// store. The benchmark's connections are traced too, but they run their statements while capturing
// is off.
int registerTrace(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, onTrace, nullptr);
    return SQLITE_OK;
}

// --- environment -------------------------------------------------------------
struct Setup {
    std::unique_ptr<sandbox_support::SandboxProcess> sandbox;
    std::string home;
    int child = 0;
    int index = 0;           // the book with most results of the child
    int resultsOfChild = 0;
    int resultsStored = 0;
    std::unique_ptr<AndroidAnalysisHelper> helper;
    std::vector<std::string> texts;  // the nine texts of one analysis
    // floor
    std::unique_ptr<SQLite::Database> floorDb;
    // Declared after floorDb, because members are destroyed in reverse order and statements must
    // be finalized before their connection closes.
    std::vector<std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>> statements;
    // Document i is the parsed form of texts[i].
    std::vector<rapidjson::Document> documents;
    bool smoke = false;
    bool profile = false;  // --profile: each statement's time
};
Setup gSetup;

// Filled by recordMean and read for the closing figure. A benchmark that the command line filters
// out has no entry here.
std::map<std::string, double> gMeans;  // name -> mean seconds per iteration
bool gTextsChanged = false;  // a run gave other texts than the first

// Seconds from the steady clock, so a change of the system time cannot distort a measurement. It
// is also independent of base::Clock, which prepare() moves.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Starts the login and then polls the facade until it reports an error, completion or the
// deadline. Returns false with the reason in error.
bool signIn(const std::string& id, std::string& error) {
    DataInterface* facade = DataInterface::getInstance();
    facade->clearErrorMessage();
    facade->startLogin(id, "demo1234");
    const double deadline = now() + 180;
    for (;;) {
        int done = 0, total = 0;
        error.clear();
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) return false;
        // Before any work is announced both counts are 0, and done >= total alone would already
        // report success. The test for total > 0 keeps the loop waiting.
        if (total > 0 && done >= total) return true;
        if (now() > deadline) {
            error = "no end of the sign-in within 180 s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Reads just the date part and returns noon of that day in local time. "2026-12-20 17:42:05" gives
// year 126 (since 1900), month 11 (counted from 0) and day 20. Text without three numbers gives 0.
std::time_t localNoon(const std::string& dateTime) {
    std::tm t{};
    if (std::sscanf(dateTime.c_str(), "%d-%d-%d", &t.tm_year, &t.tm_mon, &t.tm_mday) != 3) return 0;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // Noon stays on the same day even if the clock shifts by an hour, and -1 lets mktime find out
    // whether daylight saving applies.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// One whole analysis as the screens run it; returns the nine texts.
std::vector<std::string> runAnalysis(AndroidAnalysisHelper& h) {
    h.setCurrentSeasonCode("1");
    h.setHelperInitialize(false);
    h.setCurrentIndex(gSetup.index);
    h.setAnalysisData();
    h.setWeekData();
    // A braced list is evaluated from left to right, so the getters run in this order in every
    // analysis and the texts of two runs can be compared place by place.
    return {h.getThumbPathJson(),    h.getRecentActivityJson(),  h.getWordJson(),
            h.getSentenceJson(),     h.getResultJson(),          h.getActivityResultJson(),
            h.getActivityGraphJson(), h.getGoalGraphJson(),      h.getDayOfWeekJson()};
}

// Makes the same writer calls as the timed floor, so main can check the floor's output outside the
// timing.
std::string writeDocument(const rapidjson::Document& d) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Builds everything the two benchmarks need, in a fixed order: sign in, choose the child and book
// with the most results, set the clock, run the analysis once to warm it and once to capture it,
// then prepare the floor from that capture. Any failure returns false with a message, and main
// then runs no benchmark.
bool prepare(std::string& error) {
    Setup& s = gSetup;
    const std::string login = s.sandbox->family()["login_id"].GetString();
    if (!signIn(login, error)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let late completions settle

    SQLite::Database own(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY);
    // Read after the sign-in has filled the store, through a connection separate from the store's
    // own.
    s.resultsStored = own.execAndGet("select count(*) from result_study").getInt();
    s.child = own.execAndGet("select customer_no from result_study group by customer_no "
                             "order by count(*) desc limit 1").getInt();
    {
        SQLite::Statement q(own, "select count(*), max(regist_dt) from result_study where customer_no = ?");
        q.bind(1, s.child);
        // An aggregate without GROUP BY yields one row even when nothing matches, so the result of
        // the step needs no test.
        q.executeStep();
        s.resultsOfChild = q.getColumn(0).getInt();
        // The clock must be set before the first analysis.
        base::Clock::setNow(localNoon(q.getColumn(1).getString()));  // the week of the latest result
    }
    std::string book;
    {
        SQLite::Statement q(own, "select product_code from result_study where customer_no = ? "
                                 "group by product_code order by count(*) desc limit 1");
        q.bind(1, s.child);
        if (q.executeStep()) book = q.getColumn(0).getString();
    }
    // The book number is turned into an index one lower: number 3 becomes index 2.
    s.index = DataHelper::getInstance()->getBookNumber(book) - 1;
    DataInterface::getInstance()->setCurrentCustomerInfo(s.child);
    s.helper = std::make_unique<AndroidAnalysisHelper>();

    runAnalysis(*s.helper);  // warm: the catalogue and the store's statements
    // The capture covers exactly one analysis, and the same run supplies the reference texts.
    // Statements and texts of the floor therefore belong together.
    gCaptured.clear();
    gCapturing.store(true);
    s.texts = runAnalysis(*s.helper);
    gCapturing.store(false);

    s.floorDb = std::make_unique<SQLite::Database>(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY);
    for (const std::string& sql : gCaptured) {
        if (sql.rfind("--", 0) == 0) continue;  // a trigger's inner statement
        sqlite3_stmt* st = nullptr;
        // The values are already part of the text, so nothing is bound. Every captured execution
        // gets a statement of its own, repeated ones included, and one pass over the list does the
        // same number of executions as the analysis.
        if (sqlite3_prepare_v2(s.floorDb->getHandle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            error = "the floor cannot prepare: " + sql;
            // After a failed prepare st is null, and finalizing null does nothing.
            sqlite3_finalize(st);
            return false;
        }
        s.statements.emplace_back(st, sqlite3_finalize);
    }
    for (const std::string& text : s.texts) {
        rapidjson::Document d;
        d.Parse(text.c_str(), text.size());
        if (d.HasParseError()) {
            error = "an analysis text is not JSON: " + text.substr(0, 80);
            return false;
        }
        // Moved, since a rapidjson Document cannot be copied.
        s.documents.push_back(std::move(d));
    }
    return true;
}

// --- benchmarks ---------------------------------------------------------------
void recordMean(benchmark::State& state, const std::string& name, double seconds) {
    // With no finished iteration there is no mean, and the name stays out of gMeans.
    if (state.iterations() > 0) gMeans[name] = seconds / static_cast<double>(state.iterations());
}

void BM_WholeAnalysis(benchmark::State& state) {
    AndroidAnalysisHelper& h = *gSetup.helper;
    double total = 0;
    for (auto _ : state) {
        const double t0 = now();
        std::vector<std::string> texts = runAnalysis(h);
        // The time is taken before the texts are compared, so the check costs nothing in the
        // result.
        const double t = now() - t0;
        state.SetIterationTime(t);
        total += t;
        benchmark::DoNotOptimize(texts.data());
        // The clock and the data stand still, so every run must repeat the captured texts. A
        // difference ends the benchmark and makes the program exit with 1.
        if (texts != gSetup.texts) {
            gTextsChanged = true;
            state.SkipWithError("the analysis texts changed between runs");
            break;
        }
    }
    recordMean(state, "analysis", total);
    state.counters["statements"] = static_cast<double>(gSetup.statements.size());
}

void BM_WholeAnalysisFloor(benchmark::State& state) {
    double total = 0;
    size_t cells = 0;
    for (auto _ : state) {
        const double t0 = now();
        // Set back in each iteration, so the counter shows the cells of one pass and not their
        // sum.
        cells = 0;
        for (auto& q : gSetup.statements) {
            sqlite3_stmt* st = q.get();
            // Rewinds the statement, which the previous pass left at its end.
            sqlite3_reset(st);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                for (int c = 0; c < n; ++c) {
                    // Asking for text makes SQLite fetch the column and convert numbers as well.
                    // DoNotOptimize keeps the compiler from dropping the unused result.
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    ++cells;
                }
            }
        }
        size_t bytes = 0;
        for (const auto& d : gSetup.documents) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            d.Accept(writer);
            // The copy into a string is part of the floor, because the analysis also hands its
            // texts out as strings.
            std::string text(buffer.GetString(), buffer.GetSize());
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
        const double t = now() - t0;
        state.SetIterationTime(t);
        total += t;
        benchmark::DoNotOptimize(bytes);
    }
    recordMean(state, "floor", total);
    state.counters["cells"] = static_cast<double>(cells);
}

}  // namespace

// The order matters: trace hook, directories and settings, store, prepare(), then the benchmarks.
// The program's own two flags are taken out of the arguments before the rest go to the benchmark
// library.
int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) gSetup.smoke = true;
        else if (std::strcmp(argv[i], "--profile") == 0) gSetup.profile = true;
        else args.push_back(argv[i]);
    }
    gMainThread = std::this_thread::get_id();
    // Must come before the store opens its database, since an automatic extension applies to
    // connections opened later and not to existing ones.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerTrace));

    // A writable array, because mkdtemp replaces the X characters in place and returns the same
    // pointer.
    char pattern[] = "/tmp/analysis_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    Setup& s = gSetup;
    s.home = std::string(dir) + "/";
    s.sandbox = std::make_unique<sandbox_support::SandboxProcess>("large", 1);
    // The writable directory and the server addresses are in place before the facade and the store
    // are first requested.
    settings::setWritableDir(s.home);
    settings::setServerUrls(s.sandbox->procedureUrl(), s.sandbox->apiUrl(), s.sandbox->webUrl());
    DataInterface::getInstance()->versionSetting(true);
    DBInterface::getInstance();

    std::string error;
    int rc = 0;
    if (!prepare(error)) {
        std::fprintf(stderr, "analysis_bench: %s\n", error.c_str());
        rc = 1;
    } else {
        if (s.profile) {
            // Where the floor's time goes: each statement, slowest first.
            std::vector<std::pair<double, size_t>> times;
            for (size_t i = 0; i < s.statements.size(); ++i) {
                sqlite3_stmt* st = s.statements[i].get();
                const double t0 = now();
                // Twenty passes are averaged, as a single short statement is too quick to time
                // well.
                for (int k = 0; k < 20; ++k) {
                    sqlite3_reset(st);
                    while (sqlite3_step(st) == SQLITE_ROW) {
                    }
                }
                times.emplace_back((now() - t0) / 20, i);
            }
            // Sorting through reverse iterators puts the largest time first.
            std::sort(times.rbegin(), times.rend());
            // A copy of the database to try other plans on.
            const std::string copy = "/tmp/analysis_bench_profile.sqlite";
            // VACUUM INTO refuses a target that already has content, so the copy of an earlier run
            // is removed. The copy lies outside the temporary home and survives the clean-up
            // below.
            std::remove(copy.c_str());
            s.floorDb->exec("VACUUM INTO '" + copy + "'");
            std::printf("database copy: %s\n", copy.c_str());
            for (const auto& t : times) {
                const char* sql = sqlite3_sql(s.statements[t.second].get());
                std::printf("%9.1f us  %s\n", t.first * 1e6, sql);
                // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step.
                SQLite::Statement plan(*s.floorDb, std::string("EXPLAIN QUERY PLAN ") + sql);
                while (plan.executeStep()) std::printf("             plan: %s\n", plan.getColumn(3).getText());
            }
        }
        // The rapidjson floor writes the same bytes the analysis returned.
        bool same = true;
        // A difference is shown in the context as "no" and does not stop the run. After the first
        // one, the remaining documents are not written.
        for (size_t i = 0; i < s.texts.size(); ++i) same = same && writeDocument(s.documents[i]) == s.texts[i];
        size_t textBytes = 0;
        for (const auto& t : s.texts) textBytes += t.size();
        benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
        benchmark::AddCustomContext("results stored", std::to_string(s.resultsStored));
        benchmark::AddCustomContext("results of the child", std::to_string(s.resultsOfChild));
        benchmark::AddCustomContext("statements of one analysis", std::to_string(s.statements.size()));
        benchmark::AddCustomContext("bytes of the nine texts", std::to_string(textBytes));
        benchmark::AddCustomContext("floor writes identical texts", same ? "yes" : "no");

        auto* a = benchmark::RegisterBenchmark("analysis/whole", BM_WholeAnalysis)->UseManualTime()->Unit(benchmark::kMicrosecond);
        auto* f = benchmark::RegisterBenchmark("analysis/floor", BM_WholeAnalysisFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);
        if (s.smoke) {
            a->Iterations(3);
            f->Iterations(3);
        }
        int count = static_cast<int>(args.size());
        benchmark::Initialize(&count, args.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // The figure needs both means, so filtering out either benchmark drops the line.
        if (gMeans.count("analysis") && gMeans.count("floor")) {
            // Seconds become microseconds: a mean of 0.0025 s prints as 2500.0 us and meets the
            // target. A missed target is printed but leaves the exit code alone.
            const double a_us = gMeans["analysis"] * 1e6, f_us = gMeans["floor"] * 1e6;
            std::printf("FIGURE whole weekly analysis (large history, child with %d results): %.1f us, "
                        "floor %.1f us, ratio %.2fx, target <= 3000 us: %s\n",
                        s.resultsOfChild, a_us, f_us, a_us / f_us, a_us <= 3000 ? "met" : "NOT met");
        }
    }
    if (gTextsChanged) rc = 1;
    // Released by hand, because _Exit runs no destructors and gSetup would keep the sandbox
    // process.
    s.sandbox.reset();
    const std::string rm = "rm -rf '" + s.home + "'";
    if (std::system(rm.c_str()) != 0) {
    }
    // _Exit need not flush the streams, and buffered figures could be lost without this.
    std::fflush(stdout);
    // The facade's worker thread may still run; leave without destroying the
    // singletons under it.
    std::_Exit(rc);
}
