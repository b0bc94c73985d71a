// Entry point of the facade tests: one writable folder and one sandbox for
// the whole program, prepared before the store opens; helpers shared by the
// test files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/JsonParser.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/store/CountingVfs.h"
#include "tests/support/SandboxProcess.h"
#include "tests/support/TestProgramHome.h"

using sandbox_support::SandboxProcess;
using sandbox_support::TestProgramHome;

namespace coretest {
namespace {

std::unique_ptr<TestProgramHome> gProgram;

std::unique_ptr<SQLite::Database> openOwn() {
    return std::make_unique<SQLite::Database>(DBInterface::getInstance()->getPath(),
                                              SQLite::OPEN_READWRITE);
}

std::atomic<bool> gSentinelDone{false};
void sentinelCallback(ResponseData&) { gSentinelDone.store(true); }

class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The store opens its working database in the writable folder on
        // first use, so the folder is set before anything touches the store.
        ASSERT_NO_THROW(gProgram = std::make_unique<TestProgramHome>("core_tests"));
        // Every connection counts its syncs (the durability tests read it).
        countingvfs::install();
        DBInterface::getInstance();
    }
    void TearDown() override { gProgram.reset(); }
};

}  // namespace

sandbox_support::SandboxProcess& sandbox() { return gProgram->sandbox(); }
const std::string& home() { return gProgram->path(); }

void clearStore() {
    store_support::clearStore();
    execSql("drop trigger if exists test_fail");
}

std::vector<std::string> queryRows(const std::string& sql) {
    auto db = openOwn();
    SQLite::Statement query(*db, sql);
    std::vector<std::string> rows;
    while (query.executeStep()) {
        std::string row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            if (i > 0) row += "|";
            row += query.getColumn(i).getString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void settle(int quietMs) {
    // Queue a harmless request behind everything the worker holds; once its
    // completion ran, every earlier completion has run too. Repeat while the
    // completions that ran meanwhile sent further requests. The sentinel asks
    // for a child number that no child has (0 would break the protocol), and
    // it may go to another sandbox when a test points the production
    // addresses elsewhere: then this sandbox sees nothing new.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const size_t before = sandbox().records().size();
        gSentinelDone.store(false);
        HTTPInterface::getInstance()->getWordGameList(1, sentinelCallback);
        while (!gSentinelDone.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(quietMs / 10 + 1));
        const size_t after = sandbox().records().size();
        if (after <= before + 1 || std::chrono::steady_clock::now() >= deadline) return;
    }
}

ProcessResult waitForProcess(int timeoutMs) {
    ProcessResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DataInterface::getInstance()->backgroundProcessState(r.done, r.total, r.error);
        if (!r.error.empty() || (r.total > 0 && r.done >= r.total)) break;
        if (std::chrono::steady_clock::now() > deadline) {
            r.timedOut = true;
            break;
        }
        std::this_thread::yield();
    }
    settle();
    // The final counts, after everything still queued has been handled.
    DataInterface::getInstance()->backgroundProcessState(r.done, r.total, r.error);
    return r;
}

int errorCodeFor(const std::string& tag) {
    return JsonParser::getInstance()->getErrorCodeFromJson(tag);
}

std::string serviceErrorFor(const std::string& tag) {
    return serviceErrorMessage(errorCodeFor(tag));
}

void clearFacadeError() { DataInterface::getInstance()->clearErrorMessage(); }

void startFromEmpty() {
    settle();
    clearStore();
    sandbox().reset();
    clearFacadeError();
}

int num(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return 0;
    if (it->value.IsInt()) return it->value.GetInt();
    if (it->value.IsString()) return std::atoi(it->value.GetString());
    return 0;
}

int countRequests(const std::string& tag) {
    return static_cast<int>(sandbox().records(tag).size());
}

}  // namespace coretest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new coretest::CoreEnvironment);
    const int status = RUN_ALL_TESTS();
    // Worker and transfer threads of the singletons may still be running;
    // leave without destroying the singletons under them.
    std::fflush(stdout);
    std::_Exit(status);
}
