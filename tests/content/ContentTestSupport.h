#pragma once
// Shared helpers of the catalogue and analysis tests. The facade, the store
// and the catalogue are process-wide singletons, so the program prepares one
// writable folder (before the store opens) and one sandbox of the demo family.
#include <string>

#include <rapidjson/document.h>

#include "tests/support/StoreSql.h"

namespace sandbox_support {
class SandboxProcess;
}

namespace contenttest {

sandbox_support::SandboxProcess& sandbox();

// Deletes every row of every table of the working database; runs one
// statement / reads one number through a connection of the test's own.
using store_support::clearStore;
using store_support::execSql;
using store_support::queryInt;
// Path of the working database, for the test's own read connections.
std::string databasePath();

// Signs the demo family in through the facade and waits until every step
// was handled. Returns the error text ("" on success).
std::string signInDemo();

// Parses a text; fails the calling test when it is not JSON.
rapidjson::Document parse(const std::string& text);

}  // namespace contenttest
