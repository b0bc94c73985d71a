// A trace of everything the sandbox receives, for comparing two builds of
// the client: with SANDBOX_RECORD_DIR set, every request is appended as it
// is recorded, with the control requests (resets, fault rules, growth) and
// what a fault rule did to an answer, one JSON object a line, in arrival
// order, to <dir>/sandbox-<pid>.jsonl. Unset, nothing is written.
// Thread-safe.
#pragma once

#include <string>

namespace sandbox {

// Whether the trace is on (SANDBOX_RECORD_DIR set and writable).
bool recordDumpOn();
// Appends one line (a JSON object without its newline).
void recordDumpLine(const std::string& json);

}  // namespace sandbox
