// The fault matrix: every request of the sign-in chain, the version check,
// the uploads of device-made items and the file upload, each answered once
// with every kind of server fault, once over a synced home and once into an
// empty one. Each exchange runs in a host process of its own (fault-host),
// as a screen would run it. Every cell must show:
//  - the exchange fails with the service-error text of the failed request
//    (or a rejection text, where the request is the authentication), and no
//    wait hangs;
//  - no row stored before is lost, and every item made on the device is
//    still there, offline or uploaded with its server number;
//  - the next clean sign-in holds what a clean sign-in into an empty home
//    holds.
// The rows run in parallel, one sandbox each; the matrix is printed at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/JsonParser.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "net/Endpoints.h"
#include "tests/support/EdgeServer.h"
#include "tests/support/SandboxProcess.h"

using sandbox_support::EdgeServer;
using sandbox_support::SandboxProcess;

namespace {

const std::string kHost = FAULT_HOST_EXE;
const std::string kProbe = CRASH_PROBE_EXE;

// The request deadline the hosts run with, and the delay that outlasts it.
constexpr int kDeadlineSeconds = 4;
constexpr int kBeyondDeadlineMs = 6000;

struct Fault {
    const char* name;
    std::string json(const std::string& tag) const {
        std::string t = "\"tag\":\"" + tag + "\"";
        std::string kind = name;
        if (kind == "500") return "{" + t + ",\"status\":500}";
        if (kind == "404") return "{" + t + ",\"status\":404}";
        if (kind == "drop") return "{" + t + ",\"drop\":true}";
        if (kind == "delay") return "{" + t + ",\"delay_ms\":" + std::to_string(kBeyondDeadlineMs) + "}";
        return "{" + t + ",\"body\":\"" + kind + "\"}";
    }
};
const Fault kFaults[] = {{"500"}, {"404"}, {"drop"}, {"empty"}, {"garbage"}, {"truncated"}, {"deep"}, {"delay"}};

// Runs a command and returns its exit status and standard output.
int runCommand(const std::string& command, std::string& out, const std::string& errorFile = "/dev/null") {
    out.clear();
    FILE* pipe = popen((command + " 2>" + errorFile).c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

struct Servers {
    std::string args;
    explicit Servers(const SandboxProcess& s)
        : args(" --procedure " + s.procedureUrl() + " --api " + s.apiUrl() + " --web " + s.webUrl()) {}
    explicit Servers(const EdgeServer& e)
        : args(" --procedure " + e.procedureUrl() + " --api " + e.apiUrl() + " --web " + e.webUrl()) {}
};

// Set by the matrix's second run (label "edge"): every row goes through the
// front server, https with the test CA (PARENTS_CA_FILE), gzip, keep-alive.
bool throughEdge() { return std::getenv("FAULT_MATRIX_EDGE") != nullptr; }

std::map<std::string, long> counts(const std::string& home) {
    std::string out;
    std::map<std::string, long> result;
    if (runCommand(kProbe + " counts --home " + quote(home), out) != 0) return result;
    std::istringstream lines(out);
    std::string table;
    long rows;
    while (lines >> table >> rows) result[table] = rows;
    return result;
}

// How one exchange ended.
struct Run {
    int status = -1;
    std::string text;    // the error text, or "ok" / "hung"
    std::string stderrText;  // what the host wrote to its standard error (a sanitizer's report)
};

// The short request deadline applies to the faulted exchange only; the
// clean sign-ins around it keep the library's own, so that a slow machine
// (an emulator, a sanitizer build) does not fail them.
Run host(const std::string& op, const Servers& servers, const std::string& home,
         const std::string& extra = "", bool shortDeadline = false) {
    std::string out;
    Run run;
    const std::string errors = home + ".stderr";
    const std::string deadline = shortDeadline ? " --deadline " + std::to_string(kDeadlineSeconds) : "";
    run.status = runCommand(kHost + " " + op + servers.args + " --home " + quote(home) + deadline + extra, out,
                            quote(errors));
    std::ifstream errorStream(errors);
    std::getline(errorStream, run.stderrText, '\0');
    while (!out.empty() && out.back() == '\n') out.pop_back();
    run.text = out.compare(0, 6, "error\t") == 0 ? out.substr(6) : out;
    return run;
}

// What a row of the matrix exercises: a request tag and the exchange that
// sends it.
struct Row {
    std::string tag;
    std::string op;        // the fault-host operation
    bool emptyHome;        // also run into an empty home
    bool offlineItems;     // make device items before the exchange
    std::string label;
    // Tables where the exchange itself writes device-made rows first (kept
    // when the upload fails, and not fetched back by a sign-in), or where a
    // server that stored an upload whose answer was lost sends the item back
    // as a new one: the home may hold more rows there than a clean sign-in.
    std::set<std::string> deviceTables = {};
};

int codeOf(const std::string& tag) {
    return JsonParser::getInstance()->getErrorCodeFromJson(tag);
}

bool isRejection(const std::string& text) {
    static const std::set<std::string> rejections = {
        "아이디 패스워드를 확인해 주세요.",
    };
    return rejections.count(text) > 0 || text.find("서비스 오류") == std::string::npos;
}

struct Cell {
    bool pass = true;
    std::string why;
};

class Matrix {
public:
    void put(const std::string& row, const std::string& column, const Cell& cell) {
        std::lock_guard<std::mutex> lock(mutex_);
        cells_[row][column] = cell;
        if (std::find(order_.begin(), order_.end(), row) == order_.end()) order_.push_back(row);
    }
    std::string table() const {
        std::ostringstream out;
        out << "\nfault matrix (S = over a synced home, E = into an empty home; ok / FAIL)\n";
        out << std::string(34, ' ');
        for (const Fault& f : kFaults) out << std::string(10 - std::string(f.name).size(), ' ') << f.name;
        out << "\n";
        std::map<std::string, int> passedPerFault, cellsPerFault;
        for (const std::string& row : order_) {
            for (const char* home : {"S", "E"}) {
                bool any = false;
                std::ostringstream line;
                line << (row.size() > 30 ? row.substr(0, 30) : row + std::string(30 - row.size(), ' ')) << " " << home
                     << "  ";
                for (const Fault& f : kFaults) {
                    auto it = cells_.at(row).find(std::string(home) + f.name);
                    std::string mark = "-";
                    if (it != cells_.at(row).end()) {
                        any = true;
                        mark = it->second.pass ? "ok" : "FAIL";
                        cellsPerFault[f.name]++;
                        if (it->second.pass) passedPerFault[f.name]++;
                    }
                    line << std::string(10 - mark.size(), ' ') << mark;
                }
                if (any) out << line.str() << "\n";
            }
        }
        out << "passed per fault kind:";
        for (const Fault& f : kFaults)
            out << " " << f.name << " " << passedPerFault[f.name] << "/" << cellsPerFault[f.name];
        out << "\n";
        for (const std::string& row : order_)
            for (const auto& cell : cells_.at(row))
                if (!cell.second.pass) out << "FAIL " << row << " " << cell.first << ": " << cell.second.why << "\n";
        return out.str();
    }
    bool allPassed() const {
        for (const auto& row : cells_)
            for (const auto& cell : row.second)
                if (!cell.second.pass) return false;
        return !cells_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, Cell>> cells_;
};

// A temporary folder for one row, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/fault-matrix-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        std::string out;
        runCommand("rm -rf " + quote(path), out);
    }
};

class RowRunner {
public:
    RowRunner(const Row& row, Matrix& matrix) : row_(row), matrix_(matrix) {}

    void run() {
        try {
            SandboxProcess sandbox("demo");
            std::unique_ptr<EdgeServer> edge;
            if (throughEdge()) edge = std::make_unique<EdgeServer>(sandbox, EdgeServer::Certificate::Good);
            const Servers servers = edge ? Servers(*edge) : Servers(sandbox);
            Folder folder;
            const std::string synced = folder.path + "/synced";
            Run first = host("signin", servers, synced);
            if (first.status != 0) {
                failAll("the first clean sign-in failed: " + first.text);
                return;
            }
            if (row_.op == "version") {
                // The version check is tagged with its formatted address.
                Run version = host("version", servers, synced);
                for (const auto& r : sandbox.records())
                    if (r.tag.find("/tulo/") != std::string::npos) row_.tag = r.tag;
                if (version.status != 0 || row_.tag.empty()) {
                    failAll("the clean version check failed: " + version.text);
                    return;
                }
            }
            for (const Fault& fault : kFaults) {
                cell(sandbox, servers, folder, synced, fault, false);
                if (row_.emptyHome) cell(sandbox, servers, folder, synced, fault, true);
            }
        } catch (const std::exception& e) {
            failAll(e.what());
        }
    }

private:
    void failAll(const std::string& why) {
        for (const Fault& f : kFaults) matrix_.put(row_.label, std::string("S") + f.name, Cell{false, why});
    }

    std::string expectedText() const { return serviceErrorMessage(codeOf(row_.tag)); }

    void cell(SandboxProcess& sandbox, const Servers& servers, Folder& folder, const std::string& synced,
              const Fault& fault, bool empty) {
        const std::string column = std::string(empty ? "E" : "S") + fault.name;
        const std::string home = folder.path + "/" + column;
        std::string out;
        runCommand("rm -rf " + quote(home), out);
        if (!empty) runCommand("cp -a " + quote(synced) + " " + quote(home), out);
        const std::string items = home + ".items";
        runCommand("rm -f " + quote(items) + " && touch " + quote(items), out);
        if (row_.offlineItems && !empty)
            runCommand(kProbe + " offline --home " + quote(home) + " --tag " + column + " --count 1 --list " +
                           quote(items),
                       out);
        std::map<std::string, long> before = empty ? std::map<std::string, long>() : counts(home);

        Cell result;
        auto fail = [&](const std::string& why) {
            if (result.pass) result.why = why;
            else result.why += "; " + why;
            result.pass = false;
        };
        sandbox.reset();
        sandbox.fault(fault.json(row_.tag));
        std::string extra;
        if (row_.op == "upload") {
            std::ofstream(home + ".jpg") << "\xFF\xD8\xFF picture \xFF\xD9";
            extra = " --file " + quote(home + ".jpg");
        }
        Run run = host(row_.op, servers, home, extra, true);
        if (run.status == 3) fail("the wait hung");
        else if (run.status != 1)
            fail("the exchange did not fail (status " + std::to_string(run.status) + ", " + run.text + ")" +
                 (run.stderrText.empty() ? "" : "; its standard error:\n" + run.stderrText.substr(0, 6000)));
        else if (run.text != expectedText() && !(row_.tag == endpoints::kAuthenticate && isRejection(run.text)))
            fail("shown '" + run.text + "' instead of '" + expectedText() + "'");
        bool asked = false;
        for (const auto& r : sandbox.records())
            if (r.tag == row_.tag) asked = true;
        if (!asked) fail("the faulted request was never sent");

        // Nothing stored before is lost; every device item is still there.
        std::map<std::string, long> after = counts(home);
        for (const auto& t : before)
            if (after[t.first] < t.second)
                fail(t.first + " went from " + std::to_string(t.second) + " to " + std::to_string(after[t.first]) +
                     " rows");
        if (runCommand(kProbe + " check --home " + quote(home) + " --list " + quote(items), out) != 0)
            fail("after the fault: " + out.substr(0, 200));

        // The next clean sign-in holds what a clean one into an empty home holds.
        // A delayed request is still served after the client gave up on it: let
        // the server finish it first, or the next sign-in races the late write.
        if (std::string(fault.name) == "delay")
            std::this_thread::sleep_for(std::chrono::milliseconds(kBeyondDeadlineMs - kDeadlineSeconds * 1000 + 1000));
        sandbox.reset();
        Run again = host("signin", servers, home);
        if (again.status != 0) {
            fail("the next clean sign-in failed: " + again.text);
        } else {
            const std::string reference = folder.path + "/reference";
            runCommand("rm -rf " + quote(reference), out);
            Run clean = host("signin", servers, reference);
            std::map<std::string, long> expected = counts(reference), actual = counts(home);
            // Praise written on the device is uploaded but not fetched back by a sign-in.
            long madePraise = 0;
            std::ifstream list(items);
            std::string line;
            while (std::getline(list, line)) madePraise += line.compare(0, 6, "praise") == 0;
            expected["message_praise"] += madePraise;
            if (clean.status != 0) fail("the reference sign-in failed: " + clean.text);
            else {
                std::string diff;
                for (const auto& t : expected)
                    if (row_.deviceTables.count(t.first) ? actual[t.first] < t.second : actual[t.first] != t.second)
                        diff += " " + t.first + " " + std::to_string(actual[t.first]) + " (clean " +
                                std::to_string(t.second) + ")";
                if (!diff.empty()) fail("after the next sign-in:" + diff);
            }
            if (runCommand(kProbe + " check --home " + quote(home) + " --list " + quote(items), out) != 0 ||
                out.find("\noffline") != std::string::npos)
                fail("device items not uploaded by the next sign-in");
        }
        matrix_.put(row_.label, column, result);
    }

    Row row_;
    Matrix& matrix_;
};

// The tags a clean sign-in sends, in order, as the sandbox recorded them.
std::vector<std::string> signInTags() {
    SandboxProcess sandbox("demo");
    Servers servers(sandbox);
    Folder folder;
    Run run = host("signin", servers, folder.path + "/home");
    if (run.status != 0) {
        std::fprintf(stderr, "clean sign-in: %d %s\n", run.status, run.text.c_str());
        return {};
    }
    std::vector<std::string> tags;
    for (const auto& r : sandbox.records())
        if (!r.tag.empty() && std::find(tags.begin(), tags.end(), r.tag) == tags.end()) tags.push_back(r.tag);
    return tags;
}

TEST(FaultMatrix, EveryRequestUnderEveryFaultFailsCleanlyAndLosesNothing) {
    settings::setAssetDir(ASSET_DIR);
    if (throughEdge()) {
        const std::string why = EdgeServer::unavailable();
        if (!why.empty()) GTEST_SKIP() << "no front server: " << why;
        setenv("PARENTS_CA_FILE", EdgeServer::caFile().c_str(), 1);  // read by every host at load
    }
    std::vector<Row> rows;
    for (const std::string& tag : signInTags())
        rows.push_back(Row{tag, "signin", true, false, tag.substr(0, 30)});
    ASSERT_GE(rows.size(), 10u) << "a clean sign-in sent fewer requests than expected";
    rows.push_back(Row{"", "version", true, false, "version check"});
    rows.push_back(Row{endpoints::kPortfolioUpload, "signin", false, true, "offline portfolio upload"});
    rows.push_back(Row{endpoints::kPraiseUpload, "signin", false, true, "offline praise upload"});
    rows.push_back(Row{endpoints::kChatUpload, "chat", false, false, "chat upload"});
    rows.push_back(Row{endpoints::kVisitReportUpload, "visit", false, false, "visit result upload",
                       {"visit_report", "visit_result"}});
    rows.push_back(Row{endpoints::kStudyConfig, "settings", false, false, "settings upload"});
    rows.push_back(Row{endpoints::kFileUpload, "upload", false, false, "file upload"});
    if (throughEdge()) {
        // Through the front server: the sign-in's first request, the
        // streamed results list, an offline upload and the file upload.
        const std::set<std::string> subset = {endpoints::kAuthenticate, endpoints::kResultStudyList,
                                              endpoints::kPortfolioUpload, endpoints::kFileUpload};
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return subset.count(r.tag) == 0; }),
                   rows.end());
        ASSERT_EQ(rows.size(), subset.size());
    }

    Matrix matrix;
    std::vector<std::thread> threads;
    for (const Row& row : rows)
        threads.emplace_back([&matrix, row] { RowRunner(row, matrix).run(); });
    for (std::thread& t : threads) t.join();
    std::printf("%s", matrix.table().c_str());
    EXPECT_TRUE(matrix.allPassed()) << "see the matrix above";
}

}  // namespace
