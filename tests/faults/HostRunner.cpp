/*
 * Starts a child program with its output on a pipe, waits until it has reached exec, then drains
 * the pipe and polls for its end until the deadline. A child that stalls before exec is killed and
 * replaced by a fresh start. Each call keeps its state in locals, apart from one atomic counter
 * that calls on different threads share. On each path after a successful start the child is reaped
 * and the read end of the pipe closed.
 */
#include "tests/faults/HostRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace faulttest {

namespace {

std::atomic<int> gRestarts{0};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether the child has reached exec: its command line then names the
// program it was started with (also through a wrapper script or an
// emulator), where a child still before exec shows this program's own.
bool hasExecuted(pid_t pid, const std::string& program) {
    return readAll("/proc/" + std::to_string(pid) + "/cmdline").find(program) != std::string::npos;
}

// Seconds a child may take to reach exec: generous under an emulator.
std::chrono::seconds startLimit() {
    const char* emulated = std::getenv("PARENTS_UNDER_EMULATION");
    // Unset, empty and "0" give 20 seconds; another value, such as "1", gives 60.
    return std::chrono::seconds(emulated && *emulated && std::string(emulated) != "0" ? 60 : 20);
}

void killAndReap(pid_t pid, int& status) {
    ::kill(pid, SIGKILL);
    // Blocks until the child is reaped, so no zombie remains; a signal that interrupts the wait
    // only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Exit code 3 stays 3; death by SIGKILL (9) becomes 137.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// One start: -1 when posix_spawn failed.
pid_t spawn(const std::vector<std::string>& argv, const std::string& errorFile, int& outFd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    // The pointers lead into `copy`, which must stay alive and unchanged until posix_spawn
    // returns.
    for (std::string& a : copy) args.push_back(&a[0]);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 loses close-on-exec, while both original pipe ends keep it and
    // vanish at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    outFd = fds[0];
    return pid;
}

}  // namespace

int restarts() { return gRestarts.load(); }

ProgramRun runProgram(const std::vector<std::string>& argv, std::chrono::steady_clock::time_point deadline,
                      const std::string& errorFile) {
    ProgramRun run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = -1;
        const pid_t pid = spawn(argv, errorFile, fd);
        if (pid < 0) {
            run.err = "cannot start " + argv[0];
            return run;
        }
        // With 120 seconds left and a limit of 20, four stalled starts use about 80; with a limit
        // of 60, the second one already meets the deadline.
        const auto startBy = std::min(deadline, std::chrono::steady_clock::now() + startLimit());
        int status = 0;
        bool exited = false, started = false;
        while (!started && !exited && std::chrono::steady_clock::now() < startBy) {
            // Asked before the command line is read: a child that ended quickly has an empty one,
            // and would otherwise look stalled.
            exited = ::waitpid(pid, &status, WNOHANG) == pid;
            started = !exited && hasExecuted(pid, argv[0]);
            if (!started && !exited) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!started && !exited) {
            killAndReap(pid, status);
            ::close(fd);
            if (std::chrono::steady_clock::now() >= deadline) {
                run.err = "never reached exec";
                return run;
            }
            ++gRestarts;
            continue;
        }
        // Output until the child has ended (not until end of file: a child
        // of another row still before its exec may hold the pipe open).
        char buffer[4096];
        bool ended = false;  // end of file seen
        for (;;) {
            if (!exited) exited = ::waitpid(pid, &status, WNOHANG) == pid;
            pollfd p{fd, POLLIN, 0};
            // After the exit poll no longer waits, but buffered output is still read: 5000 bytes
            // take reads of 4096 and 904 before the loop breaks.
            const bool readable = !ended && ::poll(&p, 1, exited ? 0 : 20) > 0;
            if (readable) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    run.out.append(buffer, size_t(n));
                    continue;
                }
                ended = n == 0;
            }
            if (exited) break;
            // Without poll's 20 ms wait, this pause keeps the loop from spinning.
            if (ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::chrono::steady_clock::now() >= deadline) {
                killAndReap(pid, status);
                ::close(fd);
                // `finished` stays false here, and `out` keeps what was read so far.
                run.status = exitStatus(status);
                run.err = readAll(errorFile);
                return run;
            }
        }
        ::close(fd);
        run.finished = true;
        run.status = exitStatus(status);
        run.err = readAll(errorFile);
        return run;
    }
    run.err = "never reached exec in four starts";
    return run;
}

}  // namespace faulttest
