// The growth curve: how the sign-in, its memory, the next sign-in, a start
// that only opens the store and the screens' reads change as a family's
// history grows. For each size the sandbox's large family is grown to that
// many study results (the first child's), and then:
//   - a first sign-in into an empty home, in a process of its own (its time
//     from the start to the last step, and the process's peak resident
//     memory), beside the overlapped floor on the same answers, in this run;
//   - a second sign-in with nothing new, in a new process on that home;
//   - a process that only opens the store, after a clean end (the sign-in's
//     process ended when it had finished) and after an unclean one (a
//     process killed while a write was open);
//   - every screen reader on the signed-in store beside its best equivalent.
// Each figure is the median of the runs; the last table gives each figure's
// slope per 1,000 results (a least-squares line over the sizes).
//
//   parents_growth [--sizes 6000,24000,96000,192000] [--runs N]
//                  [--query-iterations N]
//
// The results list is read as it arrives, bounded per row and not as a
// whole, so no size needs the answer cap raised. A size whose sign-in fails
// says so in its row and the other sizes go on.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "bench/ScreenReaders.h"
#include "bench/growth/OverlappedFloor.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "model/Records.h"
#include "store/DBInterface.h"
#include "tests/store/CountingVfs.h"
#include "tests/support/SandboxProcess.h"

extern char** environ;

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- the child processes ----

void writeResult(const std::string& out, const std::map<std::string, std::string>& values) {
    std::ofstream file(out);
    for (const auto& [key, value] : values) file << key << ' ' << value << '\n';
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// With PARENTS_GROWTH_PROFILE set, the sign-in processes print the
// statements that took the most time (summed per statement text).
std::mutex gProfileMutex;
std::map<std::string, std::pair<double, long>>* gProfile = nullptr;

int profileStatement(unsigned, void*, void* statement, void* nanoseconds) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::lock_guard<std::mutex> lock(gProfileMutex);
    auto& entry = (*gProfile)[sql ? sql : "?"];
    entry.first += static_cast<double>(*static_cast<sqlite3_int64*>(nanoseconds)) / 1e6;
    entry.second += 1;
    return 0;
}

int installProfile(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, profileStatement, nullptr);
    return SQLITE_OK;
}

void printProfile() {
    std::lock_guard<std::mutex> lock(gProfileMutex);
    std::vector<std::pair<double, std::string>> rows;
    for (const auto& [sql, entry] : *gProfile)
        rows.emplace_back(entry.first, IFHelper::format("%7ld x  ", entry.second) + sql.substr(0, 150));
    std::sort(rows.rbegin(), rows.rend());
    for (size_t i = 0; i < rows.size() && i < 15; ++i)
        std::fprintf(stderr, "  %9.3f ms %s\n", rows[i].first, rows[i].second.c_str());
}

// --child signin HOME PROCEDURE API WEB ID OUT: one sign-in as the screens
// run it, timed from its start to its last step.
int childSignIn(char** argv) {
    countingvfs::install();
    if (std::getenv("PARENTS_GROWTH_PROFILE")) {
        gProfile = new std::map<std::string, std::pair<double, long>>();
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(installProfile));
    }
    const std::string home = argv[3];
    settings::setWritableDir(home);
    settings::setServerUrls(argv[4], argv[5], argv[6]);
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);
    facade->clearErrorMessage();
    const double start = now();
    facade->startLogin(argv[7], "demo1234");
    std::string error;
    double end = start;
    for (;;) {
        int done = 0, total = 0;
        error.clear();
        facade->backgroundProcessState(done, total, error);
        end = now();
        if (!error.empty() || (total > 0 && done >= total)) break;
        if (end - start > 600) {
            error = "no end within 600 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    writeResult(argv[8], {{"seconds", std::to_string(end - start)},
                          {"peak_kib", std::to_string(peakKiB())},
                          {"journal_bytes", std::to_string(countingvfs::writes(countingvfs::kStatementJournal).bytes.load() +
                                                           countingvfs::writes(countingvfs::kTemporary).bytes.load())},
                          {"error", error.empty() ? "-" : "failed"}});
    if (!error.empty()) std::fprintf(stderr, "sign-in failed: %s\n", error.c_str());
    if (gProfile) printProfile();
    std::fflush(stderr);
    // As a phone's process ends: no store is closed.
    std::_Exit(error.empty() ? 0 : 1);
}

// --child open HOME OUT: opens the store and ends.
int childOpen(char** argv) {
    settings::setWritableDir(argv[3]);
    // The engine's file services start first (the app has them running
    // before any screen asks the store); the store's own open is timed.
    const double begin = now();
    engine::FileUtils::getInstance();
    const double start = now();
    DBInterface* store = DBInterface::getInstance();
    const double seconds = now() - start;
    writeResult(argv[4], {{"seconds", std::to_string(seconds)}, {"engine_seconds", std::to_string(start - begin)},
                          {"created", store->isCreate() ? "1" : "0"}});
    std::_Exit(0);
}

// --child unclean HOME OUT: ends while a write of an answer is open, as a
// process killed during a sign-in does.
int childUnclean(char** argv) {
    settings::setWritableDir(argv[3]);
    DBInterface* store = DBInterface::getInstance();
    // Enough rows that the open transaction spills pages into the log
    // before the end, as a large answer does.
    SQLBase::AnswerBatch batch(*store);
    Notice n;
    n.title = std::string(400, 'u');
    for (int i = 0; i < 12000; ++i) {
        n.notice_seq = (1 << 30) + i;
        store->putNotice(n);
    }
    writeResult(argv[4], {{"seconds", "0"}});
    std::_Exit(0);
}

std::string selfPath() {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &self[0], self.size());
    self.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return self;
}

// Runs this program with `args` and returns what it wrote to its result file.
std::map<std::string, std::string> runChild(std::vector<std::string> args, const std::string& out) {
    std::remove(out.c_str());
    args.insert(args.begin(), {selfPath(), "--child"});
    args.push_back(out);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawn failed");
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, std::string> values;
    std::ifstream file(out);
    std::string key, value;
    while (file >> key >> value) values[key] = value;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) values["error"] = "failed";
    return values;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---- the measurement of one size ----

struct Options {
    std::vector<int> sizes = {6000, 24000, 96000, 192000};
    int runs = 3;
    int queryIterations = 20;
};

struct Figures {
    int results = 0;
    bool signedIn = false;
    std::string failure;
    double firstSignIn = NAN, floor = NAN, peakMiB = NAN, secondSignIn = NAN, openClean = NAN, openUnclean = NAN;
    double databaseMB = NAN;
    double journalMB = NAN;  // statement journals and temporary files written by the first sign-in
    std::map<std::string, bench::ReaderTimes> readers;
};

std::string makeTempDir(const std::string& stem) {
    std::string pattern = "/tmp/" + stem + "_" + std::to_string(::getpid()) + "_XXXXXX";
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
    return pattern + "/";
}

void removeTree(const std::string& dir) {
    const std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) {
    }
}

// The tables whose row counts differ between the signed-in store and the
// floor's database, as "table: sign-in vs floor"; empty when none does. The
// heart counts, which the sign-in writes as updates of stored portfolios,
// add no rows.
std::string sameRows(const std::string& store, const std::string& floor) {
    SQLite::Database a(store, SQLite::OPEN_READONLY), b(floor, SQLite::OPEN_READONLY);
    std::string differences;
    SQLite::Statement tables(a, "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' "
                                "and name <> 'DB_VERSION'");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        const std::string count = "select count(*) from \"" + table + "\"";
        const int64_t inStore = a.execAndGet(count).getInt64(), inFloor = b.execAndGet(count).getInt64();
        if (inStore != inFloor)
            differences += (differences.empty() ? "" : ", ") + table + ": " + std::to_string(inStore) + " vs " +
                           std::to_string(inFloor);
    }
    return differences;
}

Figures measureSize(int results, const Options& o, const std::string& work) {
    Figures f;
    f.results = results;
    sandbox_support::SandboxProcess sandbox("large", 1);
    int child = 0, have = 0;
    std::string loginId;
    {
        rapidjson::Document family = sandbox.family();
        child = family["children"][0]["customer_no"].GetInt();
        have = static_cast<int>(family["results"].Size());
        loginId = family["login_id"].GetString();
    }
    if (results > have)
        sandbox.grow("{\"customer_no\":" + std::to_string(child) + ",\"results\":" + std::to_string(results - have) + "}");
    const std::string out = work + "result";
    auto signIn = [&](const std::string& home) {
        return runChild({"signin", home, sandbox.procedureUrl(), sandbox.apiUrl(), sandbox.webUrl(), loginId}, out);
    };

    std::vector<double> first, peak, floors, second, clean, unclean, journal;
    std::string home;
    for (int run = 0; run < o.runs; ++run) {
        if (!home.empty()) removeTree(home);
        home = makeTempDir("parents_growth_home");
        sandbox.reset();
        auto r = signIn(home);
        if (r["error"] != "-") {
            f.failure = "the first sign-in failed (see its message above)";
            removeTree(home);
            return f;
        }
        first.push_back(std::atof(r["seconds"].c_str()));
        peak.push_back(std::atof(r["peak_kib"].c_str()) / 1024.0);
        journal.push_back(std::atof(r["journal_bytes"].c_str()) / 1e6);
        const auto requests = sandbox.records();
        auto base = [&](const std::string& server) -> std::string {
            if (server == "procedure") return sandbox.procedureUrl();
            if (server == "web") return sandbox.webUrl();
            return sandbox.apiUrl();
        };
        const bench::OverlappedFloorTimes floor =
            bench::runOverlappedFloor(requests, base, PARENTS_SKELETON_DB, work + "floor.sqlite");
        // The floor must have done the sign-in's work: as many rows of each
        // table as the sign-in stored.
        const std::string mismatch = sameRows(home + "wrenny.sqlite", work + "floor.sqlite");
        std::remove((work + "floor.sqlite").c_str());
        std::remove((work + "floor.sqlite-wal").c_str());
        std::remove((work + "floor.sqlite-shm").c_str());
        if (!mismatch.empty()) {
            f.failure = "the floor did not store what the sign-in stored: " + mismatch;
            removeTree(home);
            return f;
        }
        floors.push_back(floor.seconds);
    }
    f.signedIn = true;
    for (int run = 0; run < o.runs; ++run) {
        auto r = signIn(home);
        if (r["error"] == "-") second.push_back(std::atof(r["seconds"].c_str()));
    }
    for (int run = 0; run < o.runs; ++run) {
        auto r = runChild({"open", home}, out);
        if (r["error"].empty()) clean.push_back(std::atof(r["seconds"].c_str()));
    }
    for (int run = 0; run < o.runs; ++run) {
        runChild({"unclean", home}, out);
        auto r = runChild({"open", home}, out);
        if (r["error"].empty()) unclean.push_back(std::atof(r["seconds"].c_str()));
    }
    f.firstSignIn = median(first);
    f.peakMiB = median(peak);
    f.journalMB = median(journal);
    f.floor = median(floors);
    f.secondSignIn = median(second);
    f.openClean = median(clean);
    f.openUnclean = median(unclean);

    // The screens' reads, on the signed-in store.
    {
        const std::string path = home + "wrenny.sqlite";
        f.databaseMB = static_cast<double>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg()) / 1e6;
        DBInterface store(PARENTS_SKELETON_DB, path, 1);
        SQLite::Database own(path, SQLite::OPEN_READWRITE);
        bench::QueryArguments arguments;
        if (bench::pickArguments(own, arguments)) {
            auto floorDb = bench::makeFloorCopy(own, work + "floor-queries.sqlite");
            for (const bench::ScreenReader& reader : bench::screenReaders())
                f.readers[reader.name] = bench::timeReader(store, *floorDb, reader, arguments, o.queryIterations);
        }
    }
    std::remove((work + "floor-queries.sqlite").c_str());
    removeTree(home);
    return f;
}

// ---- the tables ----

// Least-squares slope of y over x (per 1,000 results), over the sizes that
// have a figure.
double slopePer1000(const std::vector<Figures>& all, double Figures::*field) {
    std::vector<std::pair<double, double>> points;
    for (const Figures& f : all)
        if (!std::isnan(f.*field)) points.emplace_back(f.results / 1000.0, f.*field);
    if (points.size() < 2) return NAN;
    double sx = 0, sy = 0;
    for (auto [x, y] : points) sx += x, sy += y;
    const double mx = sx / points.size(), my = sy / points.size();
    double sxy = 0, sxx = 0;
    for (auto [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
    return sxx > 0 ? sxy / sxx : NAN;
}

std::string cell(double v, const char* format) {
    if (std::isnan(v)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void printTables(const std::vector<Figures>& all, const Options& o) {
    std::printf("\n== growth: sign-in, memory, next sign-in, start (medians of %d runs) ==\n", o.runs);
    std::printf("%-9s %12s %10s %7s %9s %9s %12s %11s %13s %11s\n", "results", "first (s)", "floor (s)", "ratio",
                "peak MiB", "db MB", "second (s)", "open (ms)", "unclean (ms)", "journal MB");
    for (const Figures& f : all) {
        if (!f.signedIn) {
            std::printf("%-9d %s\n", f.results, f.failure.c_str());
            continue;
        }
        std::printf("%-9d %12s %10s %7s %9s %9s %12s %11s %13s %11s\n", f.results, cell(f.firstSignIn, "%.3f").c_str(),
                    cell(f.floor, "%.3f").c_str(), cell(f.firstSignIn / f.floor, "%.2f").c_str(),
                    cell(f.peakMiB, "%.1f").c_str(), cell(f.databaseMB, "%.1f").c_str(),
                    cell(f.secondSignIn, "%.3f").c_str(), cell(1000 * f.openClean, "%.2f").c_str(),
                    cell(1000 * f.openUnclean, "%.1f").c_str(), cell(f.journalMB, "%.2f").c_str());
    }
    std::printf("%-9s %12s %10s %7s %9s %9s %12s %11s %13s\n", "per 1000",
                cell(1000 * slopePer1000(all, &Figures::firstSignIn), "%.2f ms").c_str(),
                cell(1000 * slopePer1000(all, &Figures::floor), "%.2f ms").c_str(), "",
                cell(slopePer1000(all, &Figures::peakMiB), "%.3f").c_str(),
                cell(slopePer1000(all, &Figures::databaseMB), "%.3f").c_str(),
                cell(1000 * slopePer1000(all, &Figures::secondSignIn), "%.3f ms").c_str(),
                cell(1000 * slopePer1000(all, &Figures::openClean), "%.4f").c_str(),
                cell(1000 * slopePer1000(all, &Figures::openUnclean), "%.3f").c_str());
    std::printf("(floor: the same requests and encodings, the same rows into a copy of the skeleton with its\n"
                " indexes, checked against the sign-in's row counts in every run; one transaction)\n");

    std::vector<std::string> names;
    for (const Figures& f : all)
        for (const auto& r : f.readers)
            if (std::find(names.begin(), names.end(), r.first) == names.end()) names.push_back(r.first);
    std::printf("\n== growth: screen reads, store vs best equivalent (us, ratio; slope of the store's us per 1000) ==\n");
    std::printf("%-46s", "reader");
    for (const Figures& f : all)
        if (f.signedIn) std::printf(" %22d", f.results);
    std::printf(" %12s\n", "per 1000");
    for (const std::string& name : names) {
        std::printf("%-46s", name.c_str());
        std::vector<std::pair<double, double>> points;
        for (const Figures& f : all) {
            if (!f.signedIn) continue;
            auto found = f.readers.find(name);
            if (found == f.readers.end()) {
                std::printf(" %22s", "-");
                continue;
            }
            const auto& t = found->second;
            char text[64];
            std::snprintf(text, sizeof text, "%.1f/%.1f %.2fx", 1e6 * t.storeSeconds, 1e6 * t.floorSeconds,
                          t.floorSeconds > 0 ? t.storeSeconds / t.floorSeconds : 0);
            std::printf(" %22s", text);
            points.emplace_back(f.results / 1000.0, 1e6 * t.storeSeconds);
        }
        double slope = NAN;
        if (points.size() >= 2) {
            double sx = 0, sy = 0;
            for (auto [x, y] : points) sx += x, sy += y;
            const double mx = sx / points.size(), my = sy / points.size();
            double sxy = 0, sxx = 0;
            for (auto [x, y] : points) sxy += (x - mx) * (y - my), sxx += (x - mx) * (x - mx);
            slope = sxx > 0 ? sxy / sxx : NAN;
        }
        std::printf(" %12s\n", cell(slope, "%.3f").c_str());
    }
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--sizes" && hasValue) {
            o.sizes.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ',')) o.sizes.push_back(std::atoi(item.c_str()));
        } else if (a == "--runs" && hasValue) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--query-iterations" && hasValue) {
            o.queryIterations = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: parents_growth [--sizes 6000,24000,96000,192000] [--runs N] "
                         "[--query-iterations N]\n");
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2];
        if (mode == "signin" && argc == 9) return childSignIn(argv);
        if (mode == "open" && argc == 5) return childOpen(argv);
        if (mode == "unclean" && argc == 5) return childUnclean(argv);
        return 2;
    }
    Options o;
    if (!parseOptions(argc, argv, o)) return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) load[0] = NAN;
    std::printf("cores: %u, load average at the start: %.2f %.2f %.2f\n", std::thread::hardware_concurrency(),
                load[0], load[1], load[2]);
    const std::string work = makeTempDir("parents_growth");
    std::vector<Figures> all;
    for (int size : o.sizes) {
        std::printf("measuring %d results ...\n", size);
        std::fflush(stdout);
        try {
            all.push_back(measureSize(size, o, work));
        } catch (const std::exception& e) {
            Figures f;
            f.results = size;
            f.failure = std::string("not measured: ") + e.what();
            all.push_back(f);
        }
        if (!all.back().signedIn) std::printf("  %s\n", all.back().failure.c_str());
    }
    if (getloadavg(load, 3) < 0) load[0] = NAN;
    printTables(all, o);
    std::printf("\nload average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    removeTree(work);
    return 0;
}
