/*
 * Writes tagged debug lines to standard error while one process-wide atomic flag is on. The flag
 * starts from the environment on first use and setLogEnabled overrides it afterwards; a mutex
 * holds the three writes of a line together.
 */
#include "engine/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

bool enabledFromEnvironment() {
    const char* value = std::getenv("PARENTS_LOG");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::atomic<bool>& enabledFlag() {
    static std::atomic<bool> flag{enabledFromEnvironment()};
    return flag;
}

// Keeps lines from different threads whole. Never destroyed: threads still
// running while the process exits may log.
std::mutex& outputLock() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

}  // namespace

bool logEnabled() { return enabledFlag().load(std::memory_order_relaxed); }

void setLogEnabled(bool on) { enabledFlag().store(on, std::memory_order_relaxed); }

void log(const char* tag, const char* format, ...) {
    // Checked first, so a silent call formats nothing and leaves the mutex alone.
    if (!logEnabled()) return;
    va_list args;
    va_start(args, format);
    std::lock_guard<std::mutex> guard(outputLock());
    std::fprintf(stderr, "[%s] ", tag != nullptr ? tag : "");
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

}  // namespace engine
