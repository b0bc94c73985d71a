#include "tools/cli_password.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cli {

namespace {

// The terminal's settings while the prompt has its echo off, so that an
// interrupt can put them back before the process ends.
struct termios gSaved;
volatile sig_atomic_t gEchoOff = 0;

void restoreAndRaise(int signal) {
    if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The line without its line end (a CRLF from a Windows-made file included).
std::string withoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

bool promptWithoutEcho(const std::string& id, std::string& password) {
    if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return false;
    struct termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    void (*previousInt)(int) = std::signal(SIGINT, restoreAndRaise);
    void (*previousTerm)(int) = std::signal(SIGTERM, restoreAndRaise);
    gEchoOff = 1;
    // Echo goes off (dropping what was typed before the question) before
    // the prompt is shown, so that an answer typed right after the prompt
    // is neither echoed nor thrown away.
    const bool quietOn = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    std::fprintf(stderr, "Password for %s: ", id.c_str());
    std::fflush(stderr);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (quietOn) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    gEchoOff = 0;
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (!quietOn) std::fprintf(stderr, "\n");
    password = withoutLineEnd(line);
    return read;
}

}  // namespace

bool readPassword(const ParsedOptions& options, std::string& password, std::string& reason) {
    const bool fromStdin = options.has("--password-stdin");
    const bool fromOption = options.has("--password");
    if (fromStdin && fromOption) {
        reason = "give the password one way only: --password-stdin or --password";
        return false;
    }
    const char* fromEnvironment = std::getenv("PARENTS_PASSWORD");
    if (fromStdin) {
        std::string line;
        if (!std::getline(std::cin, line)) {
            reason = "--password-stdin: standard input ended before a line";
            return false;
        }
        password = withoutLineEnd(line);
    } else if (fromOption) {
        std::fprintf(stderr,
                     "parents-cli: warning: a password on the command line can be read by other users of this "
                     "machine; use --password-stdin or PARENTS_PASSWORD\n");
        password = options.text("--password");
    } else if (fromEnvironment != nullptr) {
        password = fromEnvironment;
    } else if (isatty(STDIN_FILENO)) {
        if (!promptWithoutEcho(options.text("--id"), password)) {
            reason = "no password was typed";
            return false;
        }
    } else {
        reason = "no password: give --password-stdin, set PARENTS_PASSWORD, or run on a terminal to be asked";
        return false;
    }
    if (password.empty()) {
        reason = "the password is empty";
        return false;
    }
    return true;
}

}  // namespace cli
