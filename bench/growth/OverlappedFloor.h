#pragma once
// The floor of a sign-in whose work overlaps: the same work as the sign-in,
// done the shortest way. The requests a sign-in sent (as the sandbox
// recorded them, with the encodings they accepted, so that the same bytes
// come back) are fetched again with one reused libcurl handle on one thread;
// each body is parsed as it arrives on a second thread (rapidjson's SAX
// reader, iterative, no document); and the rows are inserted on the calling
// thread, all in one transaction, into a copy of the store's skeleton: the
// same tables with the same indexes and planner statistics, at the store's
// journal settings. Every list the sign-in stores goes into its table, its
// members into the columns of the same names (numbers as integers where the
// column is an INTEGER one, as the store's records hold them), the key a new
// one, and a nested list's rows (a result's resource results, a portfolio's
// resources, a report's items) into their table linked to the new key of
// their row, as the store links them. Bounded queues between the three keep
// its memory flat. What a sign-in that receives, parses and stores at the
// same time cannot beat on the same answers.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/SandboxProcess.h"

namespace bench {

struct OverlappedFloorTimes {
    double seconds = 0;  // first request sent to commit done
    int rows = 0;        // rows inserted, nested ones included
    int results = 0;     // of them, rows of the results table
    size_t bytes = 0;    // decoded body bytes parsed
};

// `baseUrl` maps a recorded request's server ("procedure", "api", "web") to
// its base URL; `skeleton` is the store's empty database, copied to
// `floorDb` before the run.
OverlappedFloorTimes runOverlappedFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                                        const std::function<std::string(const std::string&)>& baseUrl,
                                        const std::string& skeleton, const std::string& floorDb);

}  // namespace bench
