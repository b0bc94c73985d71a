#pragma once
// Shared helpers of the facade tests. The facade, the store and the HTTP
// client are process-wide singletons, so the test program prepares one
// writable folder (before the store opens) and one sandbox for all its tests;
// each test starts from empty tables and a reset sandbox record.
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "core/DataInterface.h"
#include "tests/core/FacadeTestSeam.h"
#include "tests/support/StoreSql.h"

namespace sandbox_support {
class SandboxProcess;
}

namespace coretest {

// The sandbox of this test program (started by the environment in main).
sandbox_support::SandboxProcess& sandbox();

// Writable folder of this test program, ending with "/".
const std::string& home();

// Deletes every row of every table of the working database (and the key
// counters), through a connection of the test's own, and drops the trigger
// "test_fail" that tests add to make the store fail.
void clearStore();

// Runs one SQL statement on the working database through the test's own
// connection (triggers that make the store fail, direct reads).
using store_support::execSql;
using store_support::queryInt;
// Every row of a query, each as its columns' texts joined by "|".
std::vector<std::string> queryRows(const std::string& sql);

struct ProcessResult {
    int done = 0;
    int total = 0;
    std::string error;
    bool timedOut = false;
};

// Polls the process state as the screens do until it finished or failed, with
// a bounded overall time; then waits until the HTTP client has handled
// everything still queued, so that no late completion leaks into the next
// check.
ProcessResult waitForProcess(int timeoutMs = 20000);

// Waits until the sandbox has received no request for `quietMs`.
void settle(int quietMs = 300);

// The service-error text that a failure of `tag` must show.
std::string serviceErrorFor(const std::string& tag);
int errorCodeFor(const std::string& tag);

// Clears the facade's error text (as the bridge does after showing it).
void clearFacadeError();

// The start of a test: waits until the client is quiet, then empties the
// tables, resets the sandbox (record and fault rules) and clears the
// facade's error text.
void startFromEmpty();

// A member of a JSON object as a number, whether the server sent it as a
// number or as a numeric text; 0 when it is missing or neither.
int num(const rapidjson::Value& object, const char* key);

// Number of requests the sandbox received with this tag.
int countRequests(const std::string& tag);

}  // namespace coretest
