// The fault matrix: every request of the sign-in chain, the version check,
// the uploads of device-made items and the file upload, each answered once
// with every kind of transport fault, once over a synced home and once into
// an empty one; and the requests of the sign-in chain answered with answers
// that parse but lie (an error object, a list missing or of another type, a
// nested list of another type, a key beyond the int range as a number and as
// a text, a key that is not numeric, a null order, a lone surrogate, bytes
// that are not UTF-8), each kind over the requests where it means something.
// Each exchange runs in a host process of its own (fault-host), as a screen
// would run it. Every cell must show:
//  - the exchange fails with the service-error text of the failed request
//    (or a rejection text, where the request is the authentication), and no
//    wait hangs; where the answer is readable and true in substance (a null
//    order, broken text), the exchange succeeds and stores valid UTF-8 and
//    one row per book;
//  - no row stored before is lost, and every item made on the device is
//    still there, offline or uploaded with its server number; after a
//    refused answer, the tables its step writes hold what they held;
//  - the next clean sign-in holds what a clean sign-in into an empty home
//    holds, and the sandbox holds no item twice.
// Every cell has a deadline: a host that has not finished by then is killed
// and fails its cell with "host did not finish" and its standard error.
// The rows run in parallel, one sandbox each; the matrix is printed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "base/JsonParser.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "net/Endpoints.h"
#include "tests/faults/HostRunner.h"
#include "tests/support/EdgeServer.h"
#include "tests/support/SandboxProcess.h"

using sandbox_support::EdgeServer;
using sandbox_support::SandboxProcess;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const std::string kHost = FAULT_HOST_EXE;
const std::string kProbe = CRASH_PROBE_EXE;

// The request deadline the hosts run with, and the delay that outlasts it.
constexpr int kDeadlineSeconds = 4;
constexpr int kBeyondDeadlineMs = 6000;

bool underEmulation() {
    const char* e = std::getenv("PARENTS_UNDER_EMULATION");
    return e && *e && std::string(e) != "0";
}

// The deadline of a cell: far above what a cell takes (about two seconds
// natively, the delayed ones about ten).
std::chrono::seconds cellDeadline() { return std::chrono::seconds(underEmulation() ? 900 : 150); }

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Fault {
    std::string name;
    std::string rule;      // the sandbox rule, without its tag
    bool succeeds = false; // the exchange must succeed (readable, true in substance)
    bool hostile = false;  // an answer that parses but lies
    std::chrono::seconds deadline{0};  // 0: cellDeadline()
    bool stuckHost = false;            // the faulted host stands still (the deadline's own test)
    std::string json(const std::string& tag) const { return "{\"tag\":" + quoted(tag) + "," + rule + "}"; }
};

Fault transport(const std::string& name, const std::string& rule) { return Fault{name, rule}; }
Fault rewrite(const std::string& kind, bool succeeds = false) {
    return Fault{kind, "\"body\":" + quoted(kind), succeeds, true};
}

const std::vector<Fault>& transportFaults() {
    static const std::vector<Fault> faults = {
        transport("500", "\"status\":500"), transport("404", "\"status\":404"), transport("drop", "\"drop\":true"),
        transport("empty", "\"body\":\"empty\""), transport("garbage", "\"body\":\"garbage\""),
        transport("truncated", "\"body\":\"truncated\""), transport("deep", "\"body\":\"deep\""),
        transport("delay", "\"delay_ms\":" + std::to_string(kBeyondDeadlineMs))};
    return faults;
}

// The hostile kinds over the requests where they mean something: a list
// member that can be missing or of another type, a nested list, a key or
// cursor, an order, a text the rewrite finds in the answer's first row.
std::vector<Fault> hostileFaults(const std::string& tag) {
    using namespace endpoints;
    static const std::map<std::string, std::vector<std::string>> kinds = {
        {kMemberInfo, {"error_object", "missing_list", "wrong_list", "big_number", "big_text", "nonnumeric_key",
                       "lone_surrogate", "bad_utf8"}},
        {kBookInfo, {"error_object", "missing_list", "wrong_list", "null_order", "lone_surrogate", "bad_utf8"}},
        {kStudyInfo, {"error_object", "wrong_list"}},
        {kStudyResource, {"error_object", "wrong_list"}},
        {kNoticeList, {"error_object", "wrong_list", "big_number", "big_text", "nonnumeric_key", "lone_surrogate"}},
        {kStudyConfigList, {"error_object", "wrong_list", "nonnumeric_key"}},
        {kPortfolioList, {"error_object", "missing_list", "wrong_list", "wrong_nested", "big_number", "big_text",
                          "nonnumeric_key", "lone_surrogate", "bad_utf8"}},
        {kHeartMultiList, {"error_object", "wrong_list", "big_text"}},
        {kResultStudyList, {"error_object", "missing_list", "wrong_list", "wrong_nested", "big_number", "big_text",
                            "nonnumeric_key"}},
        {kVisitReportList, {"error_object", "wrong_list", "wrong_nested", "big_text", "nonnumeric_key",
                            "lone_surrogate"}},
        {"version", {"error_object", "wrong_list"}},
    };
    std::vector<Fault> out;
    const auto it = kinds.find(tag);
    if (it == kinds.end()) return out;
    for (const std::string& kind : it->second)
        out.push_back(rewrite(kind, kind == "null_order" || kind == "lone_surrogate" || kind == "bad_utf8"));
    return out;
}

// The tables the step of a tag writes: after a refused answer they hold
// exactly what they held before.
std::set<std::string> ownTables(const std::string& tag) {
    using namespace endpoints;
    static const std::map<std::string, std::set<std::string>> tables = {
        {kMemberInfo, {"customer", "user_info", "delivery"}},
        {kBookInfo, {"product_info"}},
        {kStudyInfo, {"study_info"}},
        {kStudyResource, {"study_resource"}},
        {kNoticeList, {"notice"}},
        {kStudyConfigList, {"study_config"}},
        {kPortfolioList, {"portfolio", "portfolio_resource"}},
        {kResultStudyList, {"result_study", "result_resource"}},
        {kVisitReportList, {"visit_report", "visit_result"}},
    };
    const auto it = tables.find(tag);
    return it == tables.end() ? std::set<std::string>() : it->second;
}

// A cell's deadline, shared by every program the cell starts.
struct CellClock {
    Clock::time_point deadline;
    explicit CellClock(std::chrono::seconds budget) : deadline(Clock::now() + budget) {}
};

struct Servers {
    std::vector<std::string> args;
    explicit Servers(const SandboxProcess& s)
        : args{"--procedure", s.procedureUrl(), "--api", s.apiUrl(), "--web", s.webUrl()} {}
    explicit Servers(const EdgeServer& e)
        : args{"--procedure", e.procedureUrl(), "--api", e.apiUrl(), "--web", e.webUrl()} {}
};

// Set by the matrix's second run (label "edge"): every row goes through the
// front server, https with the test CA (PARENTS_CA_FILE), gzip, keep-alive.
bool throughEdge() { return std::getenv("FAULT_MATRIX_EDGE") != nullptr; }

// How one program run ended.
struct Run {
    bool finished = false;
    int status = -1;
    std::string text;        // the error text, or "ok" / "hung"
    std::string cause;       // the failure cause the host reported
    std::string out;         // the whole standard output
    std::string stderrText;  // what the program wrote to its standard error
};

Run program(const std::string& exe, const std::vector<std::string>& args, const CellClock& clock,
            const std::string& errorFile) {
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    const faulttest::ProgramRun p = faulttest::runProgram(argv, clock.deadline, errorFile);
    Run run;
    run.finished = p.finished;
    run.status = p.status;
    run.out = p.out;
    run.stderrText = p.err;
    std::string out = p.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    if (out.compare(0, 6, "error\t") == 0) {
        const size_t cause = out.rfind("\ncause\t");
        run.text = out.substr(6, cause == std::string::npos ? std::string::npos : cause - 6);
        if (cause != std::string::npos) run.cause = out.substr(cause + 7);
    } else {
        run.text = out;
    }
    return run;
}

// The short request deadline applies to the faulted exchange only; the
// clean sign-ins around it keep the library's own, so that a slow machine
// (an emulator, a sanitizer build) does not fail them.
Run host(const std::string& op, const Servers& servers, const std::string& home, const CellClock& clock,
         const std::vector<std::string>& extra = {}, bool shortDeadline = false) {
    std::vector<std::string> args{op};
    args.insert(args.end(), servers.args.begin(), servers.args.end());
    args.push_back("--home");
    args.push_back(home);
    if (shortDeadline) {
        args.push_back("--deadline");
        args.push_back(std::to_string(kDeadlineSeconds));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return program(kHost, args, clock, home + ".stderr");
}

struct TableState {
    long rows = 0;
    std::string digest;
    long badText = 0;
};
using Tables = std::map<std::string, TableState>;

Tables digest(const std::string& home, const CellClock& clock) {
    Tables result;
    const Run run = program(kProbe, {"digest", "--home", home}, clock, home + ".probe-stderr");
    if (!run.finished || run.status != 0) return result;
    std::istringstream lines(run.out);
    std::string table, hash;
    long rows, bad;
    while (lines >> table >> rows >> hash >> bad) result[table] = TableState{rows, hash, bad};
    return result;
}

long totalRows(const Tables& tables) {
    long n = 0;
    for (const auto& t : tables) n += t.second.rows;
    return n;
}

long badText(const Tables& tables) {
    long n = 0;
    for (const auto& t : tables) n += t.second.badText;
    return n;
}

// The server's items, by list (a duplicate upload shows as one more).
std::map<std::string, long> serverItems(SandboxProcess& sandbox) {
    std::map<std::string, long> counts;
    const rapidjson::Document family = sandbox.family();
    for (const char* list : {"results", "portfolios", "praise", "chat", "visit_reports"})
        counts[list] = family.HasMember(list) && family[list].IsArray() ? long(family[list].Size()) : -1;
    return counts;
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
    std::vector<Fault> faults = transportFaults();
};

int codeOf(const std::string& tag) { return JsonParser::getInstance()->getErrorCodeFromJson(tag); }

bool isRejection(const std::string& text) {
    return text == "아이디 패스워드를 확인해 주세요." || text.find("서비스 오류") == std::string::npos;
}

// The service-error text without the support telephone number.
std::string shortText(const std::string& text) {
    const size_t comma = text.find(',');
    return comma == std::string::npos ? text : text.substr(0, comma);
}

struct Cell {
    static Cell failed(const std::string& why) {
        Cell cell;
        cell.pass = false;
        cell.why = why;
        return cell;
    }
    bool pass = true;
    std::string why;
    // What the hostile table shows.
    int status = -1;
    std::string shown;
    long rowsBefore = 0, rowsAfter = 0;
    std::string next = "-";
    long duplicates = 0;
};

class Matrix {
public:
    void put(const std::string& row, const std::string& column, const Cell& cell, bool hostile) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& cells = hostile ? hostile_ : cells_;
        auto& order = hostile ? hostileOrder_ : order_;
        cells[row][column] = cell;
        if (std::find(order.begin(), order.end(), row) == order.end()) order.push_back(row);
    }
    std::string table() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::ostringstream out;
        out << "\nfault matrix (S = over a synced home, E = into an empty home; ok / FAIL)\n";
        out << std::string(34, ' ');
        for (const Fault& f : transportFaults()) out << std::string(10 - f.name.size(), ' ') << f.name;
        out << "\n";
        std::map<std::string, int> passedPerFault, cellsPerFault;
        for (const std::string& row : order_) {
            for (const char* home : {"S", "E"}) {
                bool any = false;
                std::ostringstream line;
                line << (row.size() > 30 ? row.substr(0, 30) : row + std::string(30 - row.size(), ' ')) << " " << home
                     << "  ";
                for (const Fault& f : transportFaults()) {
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
        for (const Fault& f : transportFaults())
            out << " " << f.name << " " << passedPerFault[f.name] << "/" << cellsPerFault[f.name];
        out << "\n";

        out << "\nanswers that parse but lie (S = over a synced home with new items on the server, E = into an "
               "empty home)\n";
        char line[512];
        std::snprintf(line, sizeof line, "%-30s %-15s %-4s %-4s %-18s %-16s %-12s %-4s %s\n", "request", "kind",
                      "home", "exit", "shown", "rows before>after", "next sign-in", "dups", "cell");
        out << line;
        int hostileCells = 0, hostilePassed = 0;
        for (const std::string& row : hostileOrder_) {
            for (const auto& cell : hostile_.at(row)) {
                const Cell& c = cell.second;
                const std::string rows = std::to_string(c.rowsBefore) + ">" + std::to_string(c.rowsAfter);
                std::snprintf(line, sizeof line, "%-30s %-15s %-4s %-4d %-18s %-16s %-12s %-4ld %s\n",
                              row.substr(0, 30).c_str(), cell.first.substr(1).c_str(), cell.first.substr(0, 1).c_str(),
                              c.status, c.shown.substr(0, 24).c_str(), rows.c_str(), c.next.c_str(), c.duplicates,
                              c.pass ? "ok" : "FAIL");
                out << line;
                ++hostileCells;
                hostilePassed += c.pass;
            }
        }
        out << "answers that lie: " << hostilePassed << "/" << hostileCells << " cells passed\n";
        for (const auto* all : {&cells_, &hostile_})
            for (const auto& row : *all)
                for (const auto& cell : row.second)
                    if (!cell.second.pass) out << "FAIL " << row.first << " " << cell.first << ": " << cell.second.why << "\n";
        return out.str();
    }
    bool allPassed() const { return failures().empty() && (!cells_.empty() || !hostile_.empty()); }
    // "row column" of every failed cell.
    std::vector<std::string> failures() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> out;
        for (const auto* all : {&cells_, &hostile_})
            for (const auto& row : *all)
                for (const auto& cell : row.second)
                    if (!cell.second.pass) out.push_back(row.first + " " + cell.first);
        return out;
    }
    Cell cell(const std::string& row, const std::string& column) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto* all : {&cells_, &hostile_}) {
            auto r = all->find(row);
            if (r == all->end()) continue;
            auto c = r->second.find(column);
            if (c != r->second.end()) return c->second;
        }
        return Cell::failed("no such cell");
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_, hostileOrder_;
    std::map<std::string, std::map<std::string, Cell>> cells_, hostile_;
};

// With FAULT_MATRIX_RECORDS set to a folder, the sandbox's record of each
// cell's exchanges is written there as it stands (one JSON file per cell and
// stage, named by row, kind and column), so that two builds' requests can be
// compared byte for byte (scripts/request-records.sh masks ports, folders and
// times and compares them).
void keepRecords(SandboxProcess& sandbox, const std::string& name) {
    const char* folder = std::getenv("FAULT_MATRIX_RECORDS");
    if (folder == nullptr || *folder == '\0') return;
    std::string file;
    for (char c : name) file += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    const rapidjson::Document record = sandbox.requests();
    rapidjson::StringBuffer text;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
    record.Accept(writer);
    std::ofstream(std::string(folder) + "/" + file + ".json", std::ios::binary | std::ios::trunc) << text.GetString()
                                                                                                 << "\n";
}

// A temporary folder for one row, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        char pattern[] = "/tmp/fault-matrix-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A sandbox for a row. Started again when it never reported its servers:
// under an emulator a child of this multi-threaded process can stand still
// before its exec (the hosts are started again for the same reason).
std::unique_ptr<SandboxProcess> startSandbox() {
    for (int attempt = 1;; ++attempt) {
        try {
            return std::make_unique<SandboxProcess>("demo");
        } catch (const std::runtime_error& e) {
            if (attempt == 3 || std::string(e.what()).rfind("sandbox: did not report its servers", 0) != 0) throw;
            std::fprintf(stderr, "fault matrix: a sandbox did not start (%s); starting it again\n", e.what());
        }
    }
}

class RowRunner {
public:
    RowRunner(const Row& row, Matrix& matrix) : row_(row), matrix_(matrix) {}

    void run() {
        try {
            const std::unique_ptr<SandboxProcess> started = startSandbox();
            SandboxProcess& sandbox = *started;
            std::unique_ptr<EdgeServer> edge;
            if (throughEdge()) edge = std::make_unique<EdgeServer>(sandbox, EdgeServer::Certificate::Good);
            const Servers servers = edge ? Servers(*edge) : Servers(sandbox);
            Folder folder;
            const std::string synced = folder.path + "/synced";
            const CellClock clock(cellDeadline());
            Run first = host("signin", servers, synced, clock);
            if (first.status != 0) {
                failAll("the first clean sign-in failed: " + first.text + first.stderrText);
                return;
            }
            if (row_.op == "version") {
                // The version check is tagged with its formatted address.
                Run version = host("version", servers, synced, clock);
                for (const auto& r : sandbox.records())
                    if (r.tag.find("/tulo/") != std::string::npos) row_.tag = r.tag;
                if (version.status != 0 || row_.tag.empty()) {
                    failAll("the clean version check failed: " + version.text);
                    return;
                }
            }
            firstChild_ = sandbox.family()["children"][0]["customer_no"].GetInt();
            for (const Fault& fault : row_.faults) {
                cell(sandbox, servers, folder, synced, fault, false);
                if (row_.emptyHome) cell(sandbox, servers, folder, synced, fault, true);
            }
        } catch (const std::exception& e) {
            failAll(e.what());
        }
    }

private:
    void failAll(const std::string& why) {
        for (const Fault& f : row_.faults) matrix_.put(row_.label, "S" + f.name, Cell::failed(why), f.hostile);
    }

    std::string expectedText() const { return serviceErrorMessage(codeOf(row_.tag)); }

    void cell(SandboxProcess& sandbox, const Servers& servers, Folder& folder, const std::string& synced,
              const Fault& fault, bool empty) {
        const std::string column = std::string(empty ? "E" : "S") + fault.name;
        const std::string home = folder.path + "/" + column;
        const CellClock clock(fault.deadline.count() > 0 ? fault.deadline : cellDeadline());
        Cell result;
        auto fail = [&](const std::string& why) {
            if (result.pass) result.why = why;
            else result.why += "; " + why;
            result.pass = false;
        };
        auto unfinished = [&](const char* what, const Run& run) {
            fail(std::string("host did not finish (") + what + ") within its cell's deadline; its standard error:\n" +
                 run.stderrText.substr(0, 4000));
            matrix_.put(row_.label, column, result, fault.hostile);
        };
        std::error_code ignored;
        fs::remove_all(home, ignored);
        if (!empty) fs::copy(synced, home, fs::copy_options::recursive, ignored);
        else fs::create_directories(home, ignored);
        const std::string items = home + ".items";
        std::ofstream(items, std::ios::trunc).close();
        if (row_.offlineItems && !empty)
            program(kProbe, {"offline", "--home", home, "--tag", column, "--count", "1", "--list", items}, clock,
                    home + ".probe-stderr");
        // New items on the server, so that the lists a synced home asks for
        // with its cursors have rows for the rewrite to change.
        if (fault.hostile && !empty)
            sandbox.grow("{\"customer_no\":" + std::to_string(firstChild_) +
                         ",\"results\":1,\"portfolios\":1,\"visits\":1,\"notices\":1}");
        const Tables before = empty ? Tables() : digest(home, clock);
        const std::map<std::string, long> serverBefore = serverItems(sandbox);
        result.rowsBefore = totalRows(before);

        sandbox.reset();
        sandbox.fault(fault.json(row_.tag));
        std::vector<std::string> extra;
        if (row_.op == "upload") {
            std::ofstream(home + ".jpg") << "\xFF\xD8\xFF picture \xFF\xD9";
            extra = {"--file", home + ".jpg"};
        }
        if (fault.stuckHost) extra.insert(extra.end(), {"--test-sleep-forever", "1"});
        Run run = host(row_.op, servers, home, clock, extra, true);
        if (!run.finished) return unfinished("the faulted exchange", run);
        result.status = run.status;
        result.shown = run.status == 0 ? "ok" : shortText(run.text);
        if (run.status == 3) {
            fail("the wait hung");
        } else if (fault.succeeds) {
            if (run.status != 0) fail("the exchange failed (" + run.text + "; cause: " + run.cause + ")");
        } else if (run.status != 1) {
            fail("the exchange did not fail (status " + std::to_string(run.status) + ", " + run.text + ")" +
                 (run.stderrText.empty() ? "" : "; its standard error:\n" + run.stderrText.substr(0, 6000)));
        } else if (run.text != expectedText() && !(row_.tag == endpoints::kAuthenticate && isRejection(run.text))) {
            fail("shown '" + run.text + "' instead of '" + expectedText() + "'");
        }
        bool asked = false;
        for (const auto& r : sandbox.records()) {
            if (r.tag != row_.tag) continue;
            asked = true;
            if (fault.hostile && (r.fault.empty() || r.fault.find("nothing to rewrite") != std::string::npos))
                fail("the rewrite changed nothing (" + r.fault + ")");
        }
        if (!asked) fail("the faulted request was never sent");
        keepRecords(sandbox, row_.label + (fault.hostile ? ".lie." : ".") + column + ".fault");

        // Nothing stored before is lost; every device item is still there;
        // a refused answer leaves its step's tables as they were.
        const Tables after = digest(home, clock);
        result.rowsAfter = totalRows(after);
        for (const auto& t : before) {
            const auto a = after.find(t.first);
            const long rows = a == after.end() ? 0 : a->second.rows;
            if (rows < t.second.rows)
                fail(t.first + " went from " + std::to_string(t.second.rows) + " to " + std::to_string(rows) + " rows");
            if (fault.hostile && !fault.succeeds && ownTables(row_.tag).count(t.first) && a != after.end() &&
                a->second.digest != t.second.digest)
                fail(t.first + " changed under a refused answer");
        }
        if (badText(after) > 0) fail(std::to_string(badText(after)) + " stored texts are not valid UTF-8");
        Run checked = program(kProbe, {"check", "--home", home, "--list", items}, clock, home + ".probe-stderr");
        if (!checked.finished) return unfinished("the check", checked);
        if (checked.status != 0) fail("after the fault: " + checked.out.substr(0, 200));

        // The next clean sign-in holds what a clean one into an empty home holds.
        // A delayed request is still served after the client gave up on it: let
        // the server finish it first, or the next sign-in races the late write.
        if (fault.name == "delay")
            std::this_thread::sleep_for(std::chrono::milliseconds(kBeyondDeadlineMs - kDeadlineSeconds * 1000 + 1000));
        sandbox.reset();
        Run again = host("signin", servers, home, clock);
        if (!again.finished) return unfinished("the next sign-in", again);
        if (again.status != 0) {
            fail("the next clean sign-in failed: " + again.text + " (" + again.cause + ")");
            result.next = "failed";
        } else {
            const std::string reference = folder.path + "/reference";
            fs::remove_all(reference, ignored);
            Run clean = host("signin", servers, reference, clock);
            if (!clean.finished) return unfinished("the reference sign-in", clean);
            const Tables expectedTables = digest(reference, clock), actualTables = digest(home, clock);
            std::map<std::string, long> expected, actual;
            for (const auto& t : expectedTables) expected[t.first] = t.second.rows;
            for (const auto& t : actualTables) actual[t.first] = t.second.rows;
            // Praise written on the device is uploaded but not fetched back by a sign-in.
            long madePraise = 0;
            std::ifstream list(items);
            std::string line;
            while (std::getline(list, line)) madePraise += line.compare(0, 6, "praise") == 0;
            expected["message_praise"] += madePraise;
            if (clean.status != 0) {
                fail("the reference sign-in failed: " + clean.text);
            } else {
                std::string diff;
                for (const auto& t : expected)
                    if (row_.deviceTables.count(t.first) ? actual[t.first] < t.second : actual[t.first] != t.second)
                        diff += " " + t.first + " " + std::to_string(actual[t.first]) + " (clean " +
                                std::to_string(t.second) + ")";
                if (!diff.empty()) fail("after the next sign-in:" + diff);
                result.next = diff.empty() ? "clean" : "differs";
            }
            keepRecords(sandbox, row_.label + (fault.hostile ? ".lie." : ".") + column + ".next");
            Run devices = program(kProbe, {"check", "--home", home, "--list", items}, clock, home + ".probe-stderr");
            if (!devices.finished) return unfinished("the check", devices);
            if (devices.status != 0 || devices.out.find("\noffline") != std::string::npos)
                fail("device items not uploaded by the next sign-in");
            // Where nothing was made on the device, the server holds exactly
            // what it held: no item was uploaded a second time.
            if (!row_.offlineItems && (row_.op == "signin" || row_.op == "version")) {
                const std::map<std::string, long> serverAfter = serverItems(sandbox);
                for (const auto& s : serverBefore) {
                    const long extraItems = serverAfter.at(s.first) - s.second;
                    result.duplicates += extraItems;
                    if (extraItems != 0)
                        fail("the sandbox holds " + std::to_string(extraItems) + " more " + s.first);
                }
            }
        }
        matrix_.put(row_.label, column, result, fault.hostile);
    }

    Row row_;
    Matrix& matrix_;
    int firstChild_ = 0;
};

// The tags a clean sign-in sends, in order, as the sandbox recorded them.
std::vector<std::string> signInTags() {
    const std::unique_ptr<SandboxProcess> started = startSandbox();
    SandboxProcess& sandbox = *started;
    Servers servers(sandbox);
    Folder folder;
    Run run = host("signin", servers, folder.path + "/home", CellClock(cellDeadline()));
    if (run.status != 0) {
        std::fprintf(stderr, "clean sign-in: %d %s\n", run.status, run.text.c_str());
        return {};
    }
    keepRecords(sandbox, "clean-sign-in");
    std::vector<std::string> tags;
    for (const auto& r : sandbox.records())
        if (!r.tag.empty() && std::find(tags.begin(), tags.end(), r.tag) == tags.end()) tags.push_back(r.tag);
    return tags;
}

// Runs the rows on threads of their own, at most `atOnce` at a time.
void runRows(const std::vector<Row>& rows, Matrix& matrix, size_t atOnce) {
    std::mutex mutex;
    std::condition_variable freed;
    size_t running = 0;
    std::vector<std::thread> threads;
    for (const Row& row : rows) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            freed.wait(lock, [&] { return running < atOnce; });
            ++running;
        }
        threads.emplace_back([&, row] {
            RowRunner(row, matrix).run();
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            freed.notify_all();
        });
    }
    for (std::thread& t : threads) t.join();
}

size_t rowsAtOnce(size_t rows) {
    const char* setting = std::getenv("FAULT_MATRIX_ROWS_AT_ONCE");
    const long n = setting ? std::atol(setting) : 0;
    return n > 0 ? size_t(n) : rows;
}

TEST(FaultMatrix, EveryRequestUnderEveryFaultFailsCleanlyAndLosesNothing) {
    settings::setAssetDir(ASSET_DIR);
    if (throughEdge()) {
        const std::string why = EdgeServer::unavailable();
        if (!why.empty()) GTEST_SKIP() << "no front server: " << why;
        setenv("PARENTS_CA_FILE", EdgeServer::caFile().c_str(), 1);  // read by every host at load
    }
    std::vector<Row> rows;
    for (const std::string& tag : signInTags()) {
        rows.push_back(Row{tag, "signin", true, false, tag.substr(0, 30)});
        const std::vector<Fault> hostile = hostileFaults(tag);
        if (!hostile.empty()) rows.push_back(Row{tag, "signin", true, false, tag.substr(0, 30), {}, hostile});
    }
    ASSERT_GE(rows.size(), 10u) << "a clean sign-in sent fewer requests than expected";
    rows.push_back(Row{"", "version", true, false, "version check"});
    rows.push_back(Row{"", "version", true, false, "version check", {}, hostileFaults("version")});
    rows.push_back(Row{endpoints::kPortfolioUpload, "signin", false, true, "offline portfolio upload"});
    rows.push_back(Row{endpoints::kPraiseUpload, "signin", false, true, "offline praise upload"});
    rows.push_back(Row{endpoints::kChatUpload, "chat", false, false, "chat upload"});
    rows.push_back(Row{endpoints::kVisitReportUpload, "visit", false, false, "visit result upload",
                       {"visit_report", "visit_result"}});
    rows.push_back(Row{endpoints::kStudyConfig, "settings", false, false, "settings upload"});
    rows.push_back(Row{endpoints::kFileUpload, "upload", false, false, "file upload"});
    if (throughEdge()) {
        // Through the front server: the sign-in's first request, the
        // streamed results list, an offline upload and the file upload,
        // under the transport faults.
        const std::set<std::string> subset = {endpoints::kAuthenticate, endpoints::kResultStudyList,
                                              endpoints::kPortfolioUpload, endpoints::kFileUpload};
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const Row& r) {
                                      return subset.count(r.tag) == 0 || (!r.faults.empty() && r.faults.front().hostile);
                                  }),
                   rows.end());
        ASSERT_EQ(rows.size(), subset.size());
    }

    Matrix matrix;
    const size_t atOnce = rowsAtOnce(rows.size());
    if (atOnce < rows.size()) std::printf("fault matrix: %zu rows, run %zu at a time\n", rows.size(), atOnce);
    runRows(rows, matrix, atOnce);
    std::printf("%s", matrix.table().c_str());
    if (faulttest::restarts() > 0)
        std::printf("hosts started again because they never reached exec: %d\n", faulttest::restarts());
    EXPECT_TRUE(matrix.allPassed()) << "see the matrix above";
}

// A host that stands still fails its own cell within the cell's deadline,
// with "host did not finish" and what it wrote to its standard error; the
// other cells of its row still run and pass.
TEST(FaultMatrix, AStuckHostFailsItsCellWithinTheDeadline) {
    settings::setAssetDir(ASSET_DIR);
    Fault stuck = transport("stuck", "\"status\":500");
    stuck.deadline = std::chrono::seconds(underEmulation() ? 30 : 5);
    stuck.stuckHost = true;
    Row row{endpoints::kBookInfo, "signin", false, false, "books", {}, {transport("500", "\"status\":500"), stuck,
                                                                        transport("404", "\"status\":404")}};
    Matrix matrix;
    const auto start = Clock::now();
    runRows({row}, matrix, 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s", matrix.table().c_str());
    const Cell cell = matrix.cell("books", "Sstuck");
    EXPECT_FALSE(cell.pass);
    EXPECT_NE(cell.why.find("host did not finish"), std::string::npos) << cell.why;
    EXPECT_NE(cell.why.find("fault-host: sleeping forever (test switch)"), std::string::npos) << cell.why;
    EXPECT_EQ(matrix.failures(), std::vector<std::string>{"books Sstuck"});
    // The row's first sign-in, two ordinary cells and the stuck one's deadline.
    EXPECT_LT(seconds, stuck.deadline.count() + (underEmulation() ? 600 : 30));
}

}  // namespace
