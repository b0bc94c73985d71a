#pragma once
// StateSignal: tells waiting threads that the facade's process state changed
// (a step counted, the error text or an awaited answer text written).
//
// A writer calls notify() after its change; a waiter reads version() before
// it looks at the state and then sleeps in waitForChange() until the version
// moves on or the time limit passes, so a change made between the look and
// the sleep is never missed. Any thread may call any member.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class StateSignal {
public:
    std::uint64_t version() {
        std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }

    void notify() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++version_;
        }
        changed_.notify_all();
    }

    // Returns once the version differs from `seen` or `limit` has passed.
    void waitForChange(std::uint64_t seen, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return version_ != seen; });
    }

    // Returns once `ready()` holds or `limit` has passed. `ready` is checked
    // under the signal's lock, so a change made before the writer's notify()
    // is never missed.
    template <typename Ready>
    void waitUntil(Ready ready, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, limit, ready);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;  // guarded by mutex_
};
