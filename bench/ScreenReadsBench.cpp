// How long the screens' store reads take, on a quiet store and while a large
// sign-in stores its results, through the screens' read connections and
// (for comparison, as every screen read ran before) through the writer's
// connection. Prints p50, p99 and the longest read of each phase.
//
//   screen_reads_bench [--syncs N] [--results N] [--smoke]
//
// Against a sandbox of its own with the large family: one first sign-in,
// then N times: the server grows by `results` new results of a second child,
// and the next sign-in stores them while two screen threads read the first
// child's screens (whose history stays as it is, so that every phase reads
// the same rows).
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "bench/BenchSupport.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace {

// Filled once after the first sign-in and then only read, so the screen threads share it without a
// lock.
struct Choice {
    int child = 0;    // whose screens are read
    // Equal to `child` when the store knows no other customer.
    int grower = 0;   // whose new results each sync brings (another child)
    std::string product, season, fromDay, toDay;
};

// The screens' reads, each through `store` (a read connection's store or
// the writer itself).
std::vector<std::function<void(DBInterface&)>> screenReads(const Choice& c) {
    // The position in this list is the key for `byRead` and kReadNames, so a read added or moved
    // here has to be added or moved there too. Each function holds its own copy of `c` and does
    // not depend on the caller's object.
    return {
        [c](DBInterface& s) { s.getPortfolioList(c.child); },
        [c](DBInterface& s) { s.getRecentResultStudy(c.child, c.product); },
        [c](DBInterface& s) { s.getRecentResultStudy(c.child, "", c.season); },
        [c](DBInterface& s) { s.getLastResultInfo(c.child, c.product); },
        [c](DBInterface& s) { s.getResultStudyTotalStudyInfo(c.child, c.product); },
        [c](DBInterface& s) { s.getDayOfWeekStudyTime(c.child, c.fromDay, c.toDay, c.season); },
        [c](DBInterface& s) { s.getNoticeList(); },
        [c](DBInterface& s) { s.getStudyInfo(c.product, 1); },
        [c](DBInterface& s) { s.getCustomerList(DataInterface::getInstance()->getParentNo()); },
        [c](DBInterface& s) { s.isCompleteBook(c.child, c.product); },
    };
}

// Collects over all rounds: measure appends to the latencies and adds to `seconds`, so one phase
// object is passed in again and again.
struct Phase {
    std::string name;
    std::vector<double> ms;
    std::vector<std::vector<double>> byRead;  // the same, by read
    double seconds = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. `p` runs from 0 to 1 and the nearest
// position is used: for ten values, 0.5 gives 0.5 * 9 + 0.5 = 5, the sixth smallest, and 1.0 gives
// the largest. No values give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Two screen threads read in a loop until `body` returns; the latencies are
// added to `phase`.
void measure(Phase& phase, const Choice& choice, bool throughReadConnections, const std::function<void()>& body) {
    // Guards `phase` while the threads hand in their latencies at the end.
    std::mutex m;
    std::atomic<bool> stop{false};
    auto reads = screenReads(choice);
    phase.byRead.resize(reads.size());
    std::vector<std::thread> screens;
    for (int t = 0; t < 2; ++t) {
        // Nearly everything is captured by reference, which holds because the threads are joined
        // before measure returns. `t` is copied, as the loop goes on changing it.
        screens.emplace_back([&, t] {
            // Kept per thread, so that no lock falls between the timed reads.
            std::vector<std::vector<double>> mine(reads.size());
            // The threads start one read apart and then go through the list in turn.
            size_t next = static_cast<size_t>(t);
            while (!stop.load()) {
                const auto start = std::chrono::steady_clock::now();
                if (throughReadConnections) {
                    // Taken after the clock starts and given up before it is read again, so any
                    // wait for a read connection counts as part of the latency, as a screen would
                    // feel it.
                    DBInterface::Reader reader = DBInterface::getInstance()->reading();
                    reads[next % reads.size()](*reader);
                } else {
                    reads[next % reads.size()](*DBInterface::getInstance());
                }
                mine[next % reads.size()].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                ++next;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a screen, not a loop
            }
            std::lock_guard<std::mutex> lock(m);
            for (size_t r = 0; r < mine.size(); ++r) {
                phase.ms.insert(phase.ms.end(), mine[r].begin(), mine[r].end());
                phase.byRead[r].insert(phase.byRead[r].end(), mine[r].begin(), mine[r].end());
            }
        });
    }
    const double start = bench::nowSeconds();
    body();
    phase.seconds += bench::nowSeconds() - start;
    // Set after the time is taken, so waiting for the last reads is not counted in `seconds`. A
    // read under way still finishes and is recorded.
    stop.store(true);
    for (std::thread& t : screens) t.join();
}

// In the order of screenReads, one name for each read.
const char* const kReadNames[] = {"getPortfolioList",       "getRecentResultStudy(book)", "getRecentResultStudy(season)",
                                  "getLastResultInfo",      "getResultStudyTotalStudyInfo", "getDayOfWeekStudyTime",
                                  "getNoticeList",          "getStudyInfo",               "getCustomerList",
                                  "isCompleteBook"};

// The first number in the file is the average over one minute. The result is -1 where the file is
// missing or unreadable, as on systems without /proc.
double loadAverage() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    int syncs = 5, results = 3000;
    bool smoke = false;
    // An option that needs a number is ignored when it comes last without one. `--smoke` is
    // applied after the loop, so its small numbers win wherever it stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
        else if (std::strcmp(argv[i], "--syncs") == 0 && i + 1 < argc) syncs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--results") == 0 && i + 1 < argc) results = std::atoi(argv[++i]);
    }
    if (smoke) {
        syncs = 1;
        results = 200;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // mkdtemp writes the name it chose into this array, so it cannot be a string literal; `dir`
    // points into it.
    char pattern[] = "/tmp/screen_reads_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    auto& e = bench::env();
    e.home = std::string(dir) + "/";
    e.sandbox = std::make_unique<sandbox_support::SandboxProcess>("large", 1);
    e.loginId = e.sandbox->family()["login_id"].GetString();
    settings::setWritableDir(e.home);
    settings::setServerUrls(e.sandbox->procedureUrl(), e.sandbox->apiUrl(), e.sandbox->webUrl());
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);

    std::string error;
    const double first = bench::signInThroughFacade(e.loginId, error);
    if (!error.empty()) {
        std::fprintf(stderr, "first sign-in failed: %s\n", error.c_str());
        std::_Exit(1);
    }
    Choice c;
    {
        // Lives in a block of its own so that this extra connection is closed before anything is
        // measured.
        SQLite::Database own(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY);
        c.child = own.execAndGet("select customer_no from result_study group by customer_no order by count(*) desc "
                                 "limit 1").getInt();
        SQLite::Statement other(own, "select customer_no from customer where customer_no <> ? limit 1");
        other.bind(1, c.child);
        c.grower = other.executeStep() ? other.getColumn(0).getInt() : c.child;
        SQLite::Statement book(own, "select r.product_code, i.season_code from result_study r join study_info i on "
                                    "i.study_code = r.study_code where r.customer_no = ? group by r.product_code "
                                    "order by count(*) desc limit 1");
        book.bind(1, c.child);
        // Without a matching book, product and season stay empty and the run goes on.
        if (book.executeStep()) {
            c.product = book.getColumn(0).getString();
            c.season = book.getColumn(1).getString();
        }
        SQLite::Statement days(own, "select date(max(regist_dt), '-13 days'), date(max(regist_dt)) from result_study "
                                    "where customer_no = ?");
        days.bind(1, c.child);
        days.executeStep();
        c.fromDay = days.getColumn(0).getString();
        c.toDay = days.getColumn(1).getString();
    }
    std::printf("first sign-in %.2f s; %d stored results; child %d, book %s\n", first,
                SQLite::Database(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY)
                    .execAndGet("select count(*) from result_study").getInt(),
                c.child, c.product.c_str());

    const double quietSeconds = smoke ? 0.3 : 1.5;
    auto quiet = [&] { std::this_thread::sleep_for(std::chrono::duration<double>(quietSeconds)); };
    double syncSeconds = 0;
    // Runs on the main thread while the screen threads read. `syncSeconds` covers the sign-in
    // alone, while the `seconds` of the phase also include the time the server takes to grow. A
    // failed sign-in is reported and does not end the run.
    auto syncing = [&] {
        e.sandbox->grow("{\"customer_no\":" + std::to_string(c.grower) + ",\"results\":" + std::to_string(results) +
                        "}");
        std::string failed;
        syncSeconds += bench::signInThroughFacade(e.loginId, failed);
        if (!failed.empty()) std::fprintf(stderr, "sign-in failed: %s\n", failed.c_str());
    };
    // The four kinds take turns, so that each meets the same sizes of history.
    std::vector<Phase> phases = {{"quiet, read connections", {}, {}, 0},
                                 {"syncing, read connections", {}, {}, 0},
                                 {"quiet, writer connection", {}, {}, 0},
                                 {"syncing, writer connection", {}, {}, 0}};
    // Both quiet phases come before the first sync of the round, so they read the same history.
    // Each round holds two syncs, hence `2 * syncs` in the summary: five rounds of 3000 make ten
    // sign-ins and 30000 new results.
    for (int i = 0; i < syncs; ++i) {
        measure(phases[0], c, true, quiet);
        measure(phases[2], c, false, quiet);
        measure(phases[1], c, true, syncing);
        measure(phases[3], c, false, syncing);
    }

    std::printf("%d sign-ins storing %d new results each (%.2f s in all); load average %.2f on %u cores\n",
                2 * syncs, results, syncSeconds, loadAverage(), std::thread::hardware_concurrency());
    const int finalResults = SQLite::Database(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY)
                                 .execAndGet("select count(*) from result_study").getInt();
    std::printf("stored results at the end: %d\n", finalResults);
    std::printf("%-28s %8s %9s %9s %9s\n", "screen reads", "reads", "p50 ms", "p99 ms", "max ms");
    for (const Phase& p : phases)
        std::printf("%-28s %8zu %9.2f %9.2f %9.2f\n", p.name.c_str(), p.ms.size(), percentile(p.ms, 0.5),
                    percentile(p.ms, 0.99), percentile(p.ms, 1.0));
    std::printf("\np99 ms by read  %12s %12s %12s %12s\n", "quiet/read", "sync/read", "quiet/writer", "sync/writer");
    // The four phases have the same number of reads, because measure sizes `byRead` from the same
    // list. With zero rounds the list is empty and no line is printed.
    for (size_t r = 0; r < phases[0].byRead.size(); ++r) {
        std::printf("%-30s", kReadNames[r]);
        for (const Phase& p : phases) std::printf(" %12.2f", percentile(p.byRead[r], 0.99));
        std::printf("\n");
    }
    std::fflush(stdout);
    // The sandbox goes before its directory is deleted, and by hand, because _Exit runs no
    // destructors; for the same reason the output is flushed above.
    e.sandbox.reset();
    const std::string rm = "rm -rf '" + e.home + "'";
    // A failed removal does not change the exit code.
    if (std::system(rm.c_str()) != 0) {
    }
    std::_Exit(0);
}
