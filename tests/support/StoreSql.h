// Direct reads and writes of the store's working database for tests that
// drive the store through the facade: each call opens a read-write
// connection of its own on the path the store uses, so it sees what the
// store committed. Call after the store has opened (it makes the database).
#pragma once

#include <string>

namespace store_support {

// Deletes every row of every table (the schema version excepted) and the
// key counters.
void clearStore();
// Runs one SQL statement (triggers that make the store fail, direct writes).
void execSql(const std::string& sql);
// The first column of the first row of a query, as a number.
int queryInt(const std::string& sql);

}  // namespace store_support
