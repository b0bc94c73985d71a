#pragma once
// Starts a program of the fault suites (fault-host, crash-probe) in a
// process of its own and collects how it ended, within a deadline.
//
// The program is started with posix_spawn (no fork of this multi-threaded
// process that runs code of ours before exec), its standard output is read
// through a pipe, its standard error goes to a file. A program that has not
// finished by the deadline is killed (SIGKILL) and reported as not finished,
// with what it wrote to its standard error, so that a stuck host costs its
// caller one result and seconds, never the whole run.
//
// A child that has not even reached exec after startSeconds (an emulator
// that forks a multi-threaded process can leave it so) is killed and started
// again, up to three times; each such restart is counted in restarts().
// Thread-safe: rows of the matrix start programs from many threads at once.
#include <chrono>
#include <string>
#include <vector>

namespace faulttest {

struct ProgramRun {
    bool finished = false;  // ended by itself before the deadline
    int status = -1;        // exit status, or 128 + signal
    std::string out;        // standard output
    std::string err;        // standard error
};

// Runs argv[0] (a path) with the arguments; gives up at `deadline`.
ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::steady_clock::time_point deadline,
                      const std::string& errorFile);

// How often a child was started again because it never reached exec.
int restarts();

}  // namespace faulttest
