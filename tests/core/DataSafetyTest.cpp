// Data safety of the sign-in: a write the database refuses and an answer that
// cannot be read fail their step and lose no stored row; a report is never
// stored without its items (also when the process is killed, or a screen
// writes a visit meanwhile); a relative home keeps its database.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <rapidjson/document.h>

#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/store/CountingVfs.h"
#include "tests/store/DamageFile.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

const char* const kTables[] = {"customer", "user_info", "delivery", "product_info", "study_info",
                               "study_resource", "notice", "study_config", "portfolio",
                               "portfolio_resource", "result_study", "result_resource",
                               "visit_report", "visit_result", "memo"};

// Every row of every table a sign-in writes, in a stable order.
std::map<std::string, std::vector<std::string>> snapshot() {
    std::map<std::string, std::vector<std::string>> rows;
    for (const char* t : kTables) {
        std::vector<std::string> r = queryRows(std::string("select * from ") + t);
        std::sort(r.begin(), r.end());
        rows[t] = std::move(r);
    }
    return rows;
}

class DataSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        startFromEmpty();
        facade->versionSetting(true);
    }
    void TearDown() override { execSql("drop trigger if exists test_fail"); }

    ProcessResult signIn() {
        facade->startLogin("demo", "demo1234");
        return waitForProcess();
    }

    DataInterface* facade = DataInterface::getInstance();
};

TEST_F(DataSafetyTest, ARefusedWriteFailsItsStepAndKeepsEveryStoredRow) {
    struct Case {
        const char* table;
        const char* event;    // "insert", "update" or "delete"
        std::string tag;      // the step that must fail
        // Rows changed first, so that the step must write again what the
        // server sends (a list that comes again as stored writes nothing).
        const char* refetch;
        // Which insert is refused: every one (All); the second of the answer
        // into a table the step clears first (SecondAfterClearing); the
        // second row added to the table (SecondAdded).
        enum { All, SecondAfterClearing, SecondAdded } refused;
    };
    const std::vector<Case> cases = {
        // The refills of the member data and the study settings.
        {"customer", "insert", tags::kMemberInfo, nullptr, Case::All},
        {"user_info", "insert", tags::kMemberInfo, nullptr, Case::All},
        {"delivery", "insert", tags::kMemberInfo, nullptr, Case::All},
        {"study_config", "update", tags::kStudyConfigList, nullptr, Case::All},
        // The multi-row writes that already failed their step.
        {"study_info", "insert", tags::kStudyInfo, "update study_info set study_title = 'stale'",
         Case::SecondAfterClearing},
        {"study_resource", "insert", tags::kStudyResource, "update study_resource set content = 'stale'",
         Case::SecondAfterClearing},
        {"notice", "insert", tags::kNoticeList, "delete from notice", Case::SecondAdded},
        {"portfolio", "insert", tags::kPortfolioList, "delete from portfolio where upload_seq > 0",
         Case::SecondAfterClearing},
        {"portfolio_resource", "insert", tags::kPortfolioList, "delete from portfolio_resource where upload_seq > 0",
         Case::SecondAfterClearing},
        {"portfolio", "update", tags::kPortfolioList, "update portfolio set message = 'stale'", Case::All},
        {"portfolio_resource", "update", tags::kPortfolioList, "update portfolio_resource set file_name = 'stale'",
         Case::All},
        {"portfolio", "delete", tags::kPortfolioList,
         "insert into portfolio (seq, upload_seq) values (100000, 1)", Case::All},
        {"portfolio_resource", "delete", tags::kPortfolioList,
         "insert into portfolio_resource (seq, upload_seq) values (100000, 1)", Case::All},
        {"result_study", "insert", tags::kResultStudyList,
         "delete from result_study; delete from result_resource", Case::SecondAdded},
        {"result_resource", "insert", tags::kResultStudyList,
         "delete from result_study; delete from result_resource", Case::SecondAdded},
        {"visit_report", "insert", tags::kVisitReportList,
         "delete from visit_report; delete from visit_result", Case::SecondAdded},
        {"visit_result", "insert", tags::kVisitReportList,
         "delete from visit_report; delete from visit_result", Case::All},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.event);
        execSql("drop trigger if exists test_fail");
        sandbox().reset();
        clearFacadeError();
        ASSERT_EQ(signIn().error, "");
        if (c.refetch) execSql(c.refetch);
        const auto before = snapshot();
        const std::string table = c.table;
        const std::string count = " when (select count(*) from " + table + ") > ";
        const std::string when =
            c.refused == Case::All                   ? ""
            : c.refused == Case::SecondAfterClearing ? count + "0"
                                                     : count + std::to_string(before.at(table).size());
        execSql("create trigger test_fail before " + std::string(c.event) + " on " + table + when +
                " begin select raise(abort, 'disk on fire'); end");
        sandbox().reset();
        clearFacadeError();
        ProcessResult r = signIn();
        execSql("drop trigger test_fail");
        EXPECT_EQ(r.error, serviceErrorFor(c.tag));
        EXPECT_LT(r.done, r.total);
        EXPECT_EQ(snapshot(), before);
    }
}

// The results list is stored while it is read, a few hundred results at a
// time: a body cut off after thousands of results takes back every result
// stored from it, and the next sign-in asks for all of them again.
TEST_F(DataSafetyTest, AResultsAnswerCutOffLateStoresNoneOfItsResults) {
    ASSERT_EQ(signIn().error, "");
    const int child = facade->getActiveCustomerList().at(0).customer_no;
    constexpr size_t kAdded = 3000;
    sandbox().grow("{\"customer_no\":" + std::to_string(child) + ",\"results\":" + std::to_string(kAdded) + "}");
    const auto before = snapshot();
    sandbox().reset();
    clearFacadeError();
    sandbox().faultBody(tags::kResultStudyList, "truncated");
    ProcessResult r = signIn();
    EXPECT_EQ(r.error, serviceErrorFor(tags::kResultStudyList));
    EXPECT_LT(r.done, r.total);
    EXPECT_EQ(snapshot(), before);

    sandbox().reset();
    clearFacadeError();
    ASSERT_EQ(signIn().error, "");
    EXPECT_EQ(queryRows("select * from result_study").size(), before.at("result_study").size() + kAdded);
}

// Every answer of the sign-in chain, and the version check: an empty,
// non-JSON or cut-off 200 answer fails its step and changes nothing.
TEST_F(DataSafetyTest, AnUnreadableAnswerFailsItsStepAndChangesNothing) {
    const std::vector<std::string> chain = {
        tags::kMemberInfo,    tags::kBookInfo,        tags::kStudyInfo,
        tags::kStudyResource, tags::kNoticeList,      tags::kStudyConfigList,
        tags::kPortfolioList, tags::kHeartMultiList,  tags::kResultStudyList,
        tags::kVisitReportList};
    for (bool synced : {false, true}) {
        clearStore();
        if (synced) {
            ASSERT_EQ(signIn().error, "");
        }
        const auto before = snapshot();
        for (const std::string& tag : chain) {
            for (const char* body : {"empty", "garbage", "truncated"}) {
                SCOPED_TRACE(tag + " " + body + (synced ? " over a synced home" : " into an empty home"));
                if (!synced) clearStore();
                sandbox().reset();
                clearFacadeError();
                sandbox().faultBody(tag, body);
                ProcessResult r = signIn();
                EXPECT_EQ(r.error, serviceErrorFor(tag));
                EXPECT_LT(r.done, r.total);
                if (synced) {
                    EXPECT_EQ(snapshot(), before);
                }
            }
        }
    }

    // The offline uploads on the way: their items stay offline.
    DBInterface* db = DBInterface::getInstance();
    const Customer child = facade->getActiveCustomerList().at(0);
    for (const std::string& tag : {std::string(tags::kPortfolioUpload), std::string(tags::kPraiseUpload)}) {
        for (const char* body : {"empty", "garbage", "truncated"}) {
            SCOPED_TRACE(tag + " " + body);
            facade->putFreePortfolio(child, "offline", {"k.jpg"}, {"/p/k.jpg"}, RESOURCE_IMAGE);
            facade->putMessagePraise(child, "offline", "N");
            sandbox().reset();
            clearFacadeError();
            sandbox().faultBody(tag, body);
            ProcessResult r = signIn();
            EXPECT_EQ(r.error, serviceErrorFor(tag));
            EXPECT_LT(r.done, r.total);
            if (tag == tags::kPortfolioUpload) {
                EXPECT_FALSE(db->getOfflinePortfolioList().empty());
            } else {
                EXPECT_FALSE(db->getOfflinePraiseList(child.customer_no).empty());
            }
            sandbox().reset();
            clearFacadeError();
            ASSERT_EQ(signIn().error, "");  // sent again, and stored as uploaded
        }
    }

    // The version check keeps the version it knew.
    clearFacadeError();
    facade->checkAppVersion();
    ASSERT_EQ(waitForProcess().error, "");
    const std::string version = facade->getAppVersion();
    ASSERT_FALSE(version.empty());
    for (const char* body : {"empty", "garbage", "truncated"}) {
        SCOPED_TRACE(std::string("version check ") + body);
        sandbox().reset();
        clearFacadeError();
        sandbox().faultBody(tags::versionCheckTag(), body);
        facade->checkAppVersion();
        ProcessResult r = waitForProcess();
        EXPECT_EQ(r.error, serviceErrorFor(tags::versionCheckTag()));
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(facade->getAppVersion(), version);
    }
}

// The sign-in storing the server's reports on the worker, a screen storing
// visits of its own at the same time: every item stays on its own report.
TEST_F(DataSafetyTest, ItemsStayOnTheirReportWhileAScreenWritesVisits) {
    DBInterface* db = DBInterface::getInstance();
    auto visit = [](const std::string& product, int items) {
        VisitReport report;
        report.customer_no = 7;
        report.teacher_no = 3;
        report.schedule_type = 2;
        report.product_code = product;
        report.week_order = 1;
        report.regist_dt = "2024-05-01 10:00:00";
        for (int i = 0; i < items; ++i) {
            VisitResult item;
            item.customer_no = 7;
            item.product_code = product;
            item.week_order = 1;
            item.report_item_code = "I" + std::to_string(i);
            item.report_result_code = "R";
            report.arrResult.push_back(item);
        }
        return report;
    };
    constexpr int kRounds = 2000;
    std::atomic<bool> serverDone{false};
    std::thread server([&] {
        for (int round = 0; round < kRounds; ++round) {
            ResponseData answer;
            answer.success = true;
            answer.tag = tags::kVisitReportList;
            VisitReport report = visit("S" + std::to_string(round), 3);
            report.seq = 900000 + round;  // the server's own number
            report.upload_seq = 100 + round;
            answer.visit_reports.push_back(report);
            DataInterface::callback(answer);
        }
        serverDone.store(true);
    });
    int screenVisits = 0;
    while (!serverDone.load()) {
        VisitReport report = visit("P" + std::to_string(screenVisits++), 1);
        ASSERT_TRUE(db->putVisitReport(report));
        report.seq = 0;  // the screen's report has no key of its own yet
        ASSERT_TRUE(db->updateVisitResult(report));
    }
    server.join();
    EXPECT_EQ(facade->currentErrorMessage(), "");
    EXPECT_EQ(queryInt("select count(*) from visit_result i left join visit_report r on i.vr_seq = r.seq "
                       "where r.seq is null or r.product_code <> i.product_code"),
              0);
    EXPECT_EQ(queryInt("select count(*) from visit_result"), kRounds * 3 + screenVisits);
}

// What the file system sees of a sign-in: the bulk writes of server data do
// not sync per row; the study setting the parent made is synced once the
// answer that carries it is stored.
TEST_F(DataSafetyTest, ASignInDoesNotSyncPerRowButASettingIsSynced) {
    const long before = countingvfs::syncs().load();
    ASSERT_EQ(signIn().error, "");
    const long signInSyncs = countingvfs::syncs().load() - before;
    int rows = 0;
    for (const char* t : kTables) rows += queryInt(std::string("select count(*) from ") + t);
    std::printf("syncs: %ld for a sign-in storing %d rows\n", signInSyncs, rows);
    EXPECT_GT(rows, 500);
    EXPECT_LE(signInSyncs, rows / 50);

    const int child = facade->getActiveCustomerList().at(0).customer_no;
    ResponseData answer;
    answer.success = true;
    answer.tag = tags::kStudyConfig;
    StudyConfigInfo setting;
    setting.customer_no = child;
    const int changed = facade->getStudyConfigInfo(child).study_config_type == 2 ? 1 : 2;
    setting.study_config_type = changed;
    answer.study_configs.push_back(setting);
    const long beforeSetting = countingvfs::syncs().load();
    DataInterface::callback(answer);
    EXPECT_GE(countingvfs::syncs().load() - beforeSetting, 1);
    EXPECT_EQ(facade->getStudyConfigInfo(child).study_config_type, changed);
}

// --- the host program as a process of its own -----------------------------

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/data_safety_XXXXXX";
        if (char* made = ::mkdtemp(pattern)) path_ = made;
    }
    ~TempFolder() {
        if (path_.empty()) return;
        const std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts parents-cli in `cwd` against `box`, with the given home.
pid_t startCli(sandbox_support::SandboxProcess& box, const std::string& cwd, const std::string& home) {
    std::vector<std::string> args = {PARENTS_CLI, "sync", "--procedure", box.procedureUrl(), "--api",
                                     box.apiUrl(), "--web", box.webUrl(), "--home", home, "--id", "demo",
                                     "--password", "demo1234"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DataSafetyProcess, ASignInKilledWhileStoringVisitsLosesNoItem) {
    sandbox_support::SandboxProcess box("large", 3);
    rapidjson::Document family = box.family();
    std::map<int, int> itemsOf;  // server number -> items
    for (const auto& v : family["visit_reports"].GetArray())
        itemsOf[num(v, "upload_seq")] = static_cast<int>(v["visit_report_result_info"].Size());
    ASSERT_GT(itemsOf.size(), 100u);

    TempFolder work;
    ASSERT_FALSE(work.path().empty());
    int killedWhileStoring = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string home = work.path() + "/home" + std::to_string(round);
        box.reset();
        const pid_t pid = startCli(box, work.path(), home);
        ASSERT_GT(pid, 0);
        // Kill it while it stores the visit reports: their request has left,
        // the answer is being read and stored.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (box.records(tags::kVisitReportList).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        ::kill(pid, SIGKILL);
        if (exitStatus(pid) == 128 + SIGKILL) {
            SQLite::Database db(home + "/wrenny.sqlite", SQLite::OPEN_READONLY);
            const int stored = db.execAndGet("select count(*) from visit_report").getInt();
            if (stored > 0 && stored < static_cast<int>(itemsOf.size())) ++killedWhileStoring;
        }

        // The next sign-in completes; every report has all its items.
        ASSERT_EQ(exitStatus(startCli(box, work.path(), home)), 0);
        SQLite::Database db(home + "/wrenny.sqlite", SQLite::OPEN_READONLY);
        SQLite::Statement reports(db,
                                  "select r.upload_seq, (select count(*) from visit_result i where "
                                  "i.vr_seq = r.seq) from visit_report r");
        int seen = 0;
        while (reports.executeStep()) {
            ++seen;
            const int server = reports.getColumn(0).getInt();
            EXPECT_EQ(reports.getColumn(1).getInt(), itemsOf[server]) << "report " << server;
        }
        EXPECT_EQ(seen, static_cast<int>(itemsOf.size()));
    }
    // Stored reports whole or not at all: a kill inside the answer leaves
    // none of it (so no round can have been killed with part of it stored).
    EXPECT_EQ(killedWhileStoring, 0);
}

TEST(DataSafetyProcess, ARelativeHomeKeepsItsDatabaseBetweenSignIns) {
    TempFolder work;
    ASSERT_FALSE(work.path().empty());
    sandbox().reset();
    ASSERT_EQ(exitStatus(startCli(sandbox(), work.path(), "relh")), 0);
    const std::string file = work.path() + "/relh/wrenny.sqlite";
    std::map<int, int> cursors;
    {
        SQLite::Database db(file, SQLite::OPEN_READWRITE);
        db.exec("insert into memo values(null, 3, 1001, 'made between two sign-ins', '2024-05-01 10:00:00', 1)");
        SQLite::Statement q(db, "select customer_no, max(upload_seq) from result_study group by customer_no");
        while (q.executeStep()) cursors[q.getColumn(0).getInt()] = q.getColumn(1).getInt();
    }
    ASSERT_FALSE(cursors.empty());

    sandbox().reset();
    ASSERT_EQ(exitStatus(startCli(sandbox(), work.path(), "relh")), 0);
    SQLite::Database db(file, SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("select count(*) from memo where message = 'made between two sign-ins'").getInt(), 1);
    auto asked = sandbox().records(tags::kResultStudyList);
    ASSERT_EQ(asked.size(), 1u);
    rapidjson::Document body;
    body.Parse(asked[0].body.c_str());
    std::map<int, int> sent;
    for (const auto& e : body["study_result_info"].GetArray()) sent[num(e, "customer_no")] = num(e, "upload_seq");
    for (const auto& [child, last] : cursors) EXPECT_EQ(sent[child], last) << child;
}

TEST(DataSafetyProcess, ADamagedDatabaseIsMovedAsideAndTheNextSignInRefillsIt) {
    rapidjson::Document family = sandbox().family();
    const int children = static_cast<int>(family["children"].Size());
    const int visits = static_cast<int>(family["visit_reports"].Size());
    for (const damage::Case& c : damage::cases()) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        ASSERT_FALSE(work.path().empty());
        const std::string home = work.path() + "/home";
        ASSERT_EQ(exitStatus(startCli(sandbox(), work.path(), home)), 0);
        // The host leaves its log un-checkpointed; the damage is to the
        // database file itself.
        SQLite::Database(home + "/wrenny.sqlite", SQLite::OPEN_READWRITE).exec("PRAGMA wal_checkpoint(TRUNCATE)");
        c.apply(home + "/wrenny.sqlite");

        ASSERT_EQ(exitStatus(startCli(sandbox(), work.path(), home)), 0);
        int moved = 0;
        for (const auto& entry : std::filesystem::directory_iterator(home))
            if (entry.path().filename().string().rfind("wrenny.sqlite.damaged-", 0) == 0) ++moved;
        EXPECT_GE(moved, 1);
        SQLite::Database db(home + "/wrenny.sqlite", SQLite::OPEN_READONLY);
        EXPECT_EQ(db.execAndGet("select count(*) from customer").getInt(), children);
        EXPECT_EQ(db.execAndGet("select count(*) from visit_report").getInt(), visits);
        EXPECT_GT(db.execAndGet("select count(*) from visit_result").getInt(), 0);
    }
}

}  // namespace
