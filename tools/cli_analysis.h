#pragma once
// The weekly analysis in parents-cli: the `analysis` command and the "This
// week" block of the `sync` summary. Called from the program's main thread
// only, after the settings of the servers are in place.

#include <string>

// Makes the home folder and points the settings and the facade at the three
// servers, the folder and the development or production rules. False (with
// a message on stderr) when the folder cannot be made.
bool prepareFacade(const std::string& home, const std::string& procedure, const std::string& api,
                   const std::string& web, bool production);

// `parents-cli analysis ...` (argv[1] is "analysis"): signs in quietly,
// selects the child, runs the analysis and prints one line per text. Returns
// the exit status: 0, 1 on a failed sign-in or an unknown child, 2 on bad
// arguments.
int runAnalysisCommand(int argc, char** argv);

// Prints each child's minutes per weekday of the current week, read through
// the analysis, after a finished sign-in.
void printThisWeek();
