#pragma once
// Shared pieces of the benchmark program: the sandbox it signs in against,
// the working folder, counters of commits and disk syncs, the sign-in through
// the facade, and the floor's building blocks (fetching recorded requests with
// libcurl, parsing with rapidjson, inserting rows in one transaction).
//
// Threads: everything here is called from the benchmark's main thread; the
// counters are atomics because SQLite and the facade's worker update them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SandboxProcess.h"

namespace bench {

struct Environment {
    std::unique_ptr<sandbox_support::SandboxProcess> sandbox;  // family "large"
    std::string home;     // writable folder of the facade, ends with "/"
    std::string loginId;  // the large family's parent
    bool smoke = false;   // one short pass only
};
Environment& env();

// Commits on every connection of this process (a commit hook installed on
// each connection as it opens) and fsync/fdatasync calls of this process.
uint64_t commitCount();
uint64_t syncCount();
void installCounters();  // before the first connection opens

// One sign-in through the facade as the screens run it: starts it and polls
// the process state until every step is counted or an error shows. Returns
// the seconds from the start to the last step; empty `error` on success.
// Afterwards waits until the HTTP worker has handled everything queued.
double signInThroughFacade(const std::string& id, std::string& error);

// Deletes every row of every table of the working database (a first sign-in
// again), through a connection of the benchmark's own.
void clearWorkingStore();
int countStoredRows();

// The floor of a sign-in: the requests the sandbox recorded since its last
// reset, fetched again with one reused libcurl handle, each body parsed with
// rapidjson and every object of every array (nested ones too) inserted as a
// row of up to ten text columns into `floorDb`, all in one transaction with
// one prepared statement. Returns seconds; `rows` gets the rows inserted.
struct FloorTimes {
    double fetch = 0, parse = 0, insert = 0;
    double total() const { return fetch + parse + insert; }
    int rows = 0;
    size_t bytes = 0;
};
FloorTimes runSignInFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                          const std::string& floorDb);

double nowSeconds();

}  // namespace bench
