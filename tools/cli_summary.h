#pragma once
// The summary parents-cli sync prints after a finished sign-in: what the
// store then holds, read back through the facade as the screens read it,
// as text for people or as one JSON document. Main thread only.
#include <string>

#include "tools/cli_options.h"

namespace cli {

// Prints the summary (with --json of `options`: the JSON document, which
// also names the servers and the app version).
void printSummary(const ParsedOptions& options);

}  // namespace cli
