#pragma once
// Threads kept for work that is handed off again and again, such as the
// transfer of a streamed answer and the parser beside its store: a task runs
// on an idle kept thread, or on a new thread that is kept afterwards (up to
// kKeptIdleThreads idle at a time), instead of on a thread started and ended
// for it.
//
// Why: an allocator with per-thread arenas (glibc's) gives a new thread
// whichever arena is free and keeps the pages a task freed inside it. With a
// thread per task, a long run hands the same large allocations (a results
// answer being parsed) to arena after arena, and each keeps about that much
// resident; kept threads keep reusing their own. Starting no thread per task
// also saves its cost on a phone.
//
// A task must not leave thread-local state behind for the next one (the
// tasks here run curl transfers and parsers). Any thread may call these.
#include <cstddef>
#include <functional>
#include <memory>

namespace engine {

constexpr std::size_t kKeptIdleThreads = 4;

// The end of one task handed to a kept thread.
class TaskEnd {
public:
    TaskEnd() = default;
    // True until join() has returned.
    bool joinable() const noexcept { return state_ != nullptr; }
    // Waits until the task has returned and what it captured is destroyed.
    void join();

    struct State;  // defined where the kept threads are

private:
    explicit TaskEnd(std::shared_ptr<State> state) : state_(std::move(state)) {}
    friend TaskEnd runOnKeptThread(std::function<void()> task);
    std::shared_ptr<State> state_;
};

// Runs `task` on a kept thread. Throws std::system_error, as std::thread does,
// when no thread is idle and none can be started (the task has not run then).
// An exception escaping the task ends the process, as on a std::thread.
TaskEnd runOnKeptThread(std::function<void()> task);

// Ends the idle kept threads (for a host that wants their stacks and arenas
// back, and for tests of what happens when no thread can start); returns how
// many were told to end.
std::size_t endIdleKeptThreads();

// How many threads the kept threads have started since the process began,
// and how many are idle now.
std::size_t keptThreadsStarted();
std::size_t keptThreadsIdle();

}  // namespace engine
