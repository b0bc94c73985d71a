#pragma once
// The facade's completion table: one row per endpoint of the server client
// (net/EndpointTable.h), saying what DataInterface::callback does with a
// successful answer: the work of its completion, whether it counts one step
// of the running process once that work is done, and what an answer that is
// empty or not JSON means. A failed answer of any row shows the service
// error that the error-code asset lists for its tag.
//
// Built on first use, never destroyed (completions may run while the process
// exits); safe from any thread.
#include <string>
#include <vector>

#include "net/EndpointTable.h"
#include "net/ResponseData.h"

class DataInterface;

namespace completion {

// What a 2xx answer with an empty or non-JSON body (the request layer marks
// it with an error_message) does.
enum class Unreadable {
    Empty,  // taken as an answer without rows
    // Fails its step and changes nothing: every answer of the sign-in chain
    // (with the offline uploads on the way), the upload answers that the
    // dispatcher writes into the store or that carry what the screen shows
    // next (the chats the server stored, the uploaded file's address), and
    // the version check, since taking such an answer as an empty list
    // reports a sign-in with missing data as a success.
    Fails,
    // As Fails; the completion first clears or replaces stored rows, which
    // an unreadable answer (a captive portal's page) must never wipe.
    FailsReplaces,
};

enum class Step { Counts, None };

// The completion's work on a successful answer; may throw store errors,
// which DataInterface::callback turns into the failure path.
using Work = void (*)(DataInterface& facade, ResponseData& data);

struct Row {
    endpoints::Endpoint endpoint;
    Work work;  // null: nothing but the count
    Step step;
    Unreadable unreadable;
};

// Every row, in the order of the endpoint enumerators.
const std::vector<Row>& table();

// Where the rows are made: a friend of the facade, whose completion
// members are private.
struct Rows {
    static std::vector<Row> make();
};
// The row of the endpoint whose requests carry `tag`; null for a tag of no
// endpoint.
const Row* find(const std::string& tag);

}  // namespace completion
