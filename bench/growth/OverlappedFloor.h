#pragma once
// The floor of a sign-in whose work overlaps: the requests a sign-in sent
// (as the sandbox recorded them) fetched again with one reused libcurl
// handle on one thread, each body parsed as it arrives on a second thread
// (rapidjson's SAX reader, iterative), and every object of every array
// (nested ones too) inserted as a row of up to ten columns on the calling
// thread, all in one transaction with one prepared statement. Bounded queues
// between the three keep its memory flat. What a sign-in that receives,
// parses and stores at the same time cannot beat on the same answers.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/SandboxProcess.h"

namespace bench {

struct OverlappedFloorTimes {
    double seconds = 0;  // first request sent to commit done
    int rows = 0;
    size_t bytes = 0;
};

// `baseUrl` maps a recorded request's server ("procedure", "api", "web") to
// its base URL.
OverlappedFloorTimes runOverlappedFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                                        const std::function<std::string(const std::string&)>& baseUrl,
                                        const std::string& floorDb);

}  // namespace bench
