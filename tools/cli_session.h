#pragma once
// The part every parents-cli command shares: pointing the core at the
// servers and the home folder, running the version check and the sign-in
// through the facade as the screens do (start, then poll the process state),
// and telling the user what failed and why. Main thread only.
#include <string>

#include "tools/cli_options.h"

namespace cli {

// A failed step: the text the screens would show and, behind it, the cause
// the facade kept (the transport's, server's or store's own text).
struct Failure {
    std::string stage;    // "version check", "sign-in", ...
    std::string message;  // empty: nothing failed
    std::string cause;
    bool failed() const { return !message.empty(); }
};

// Makes the home folder and points the settings and the facade at the
// three servers of the options, the folder and the development or
// production rules. False (with a message on stderr) when the folder cannot
// be made.
bool prepareFacade(const ParsedOptions& options);

// Polls the facade's process until it finished or failed, drawing a
// progress line titled `title` on standard output unless `quiet`. Every
// request of the library ends at its own deadline, so no wait of this
// host's own is needed.
Failure followProcess(const char* title, bool quiet);

// The version check, then the sign-in with `password`. Progress on standard
// output unless `quiet`; the app version line too.
Failure signIn(const ParsedOptions& options, const std::string& password, bool quiet);

// "<stage> failed: <text>" on standard error and, on the next
// line, "  cause: <cause>" when the facade kept one; with `json` also one
// JSON document {"error": {...}} on standard output.
void printFailure(const Failure& failure, bool json);

}  // namespace cli
