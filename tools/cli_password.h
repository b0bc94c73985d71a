#pragma once
// Where parents-cli takes the sign-in password from, so that it need not
// stand on the command line (where `ps` and the shell's history show it to
// everyone). Main thread only.
#include <string>

#include "tools/cli_options.h"

namespace cli {

// In this order: the first line of standard input (--password-stdin); the
// --password option (with a warning on stderr that other users can read
// it); the environment variable PARENTS_PASSWORD; a prompt on the terminal
// with its echo turned off, when standard input is one. False with a
// one-line reason when none gives a password, when two are given on the
// command line, or when the password read is empty.
bool readPassword(const ParsedOptions& options, std::string& password, std::string& reason);

}  // namespace cli
