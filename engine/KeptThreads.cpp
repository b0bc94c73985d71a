#include "engine/KeptThreads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

struct TaskEnd::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;  // guarded by mutex

    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_all();
    }
};

void TaskEnd::join() {
    if (!state_) return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
    lock.unlock();
    state_.reset();
}

namespace {

// A task with the end its caller waits for.
struct Task {
    std::function<void()> body;
    std::shared_ptr<TaskEnd::State> end;
};

// One kept thread's slot: the next task, or the word to end.
struct Kept {
    std::mutex mutex;
    std::condition_variable changed;
    Task next;         // guarded by mutex; empty body while there is none
    bool end = false;  // guarded by mutex
};

struct Pool {
    std::mutex mutex;
    std::vector<std::shared_ptr<Kept>> idle;  // guarded by mutex; the last one idled is used first
    std::atomic<std::size_t> started{0};
};

Pool& pool() {
    // Never destroyed: kept threads wait on it until the process ends.
    static Pool* const instance = new Pool();
    return *instance;
}

void keptThreadBody(const std::shared_ptr<Kept>& self, Task task) {
    for (;;) {
        task.body();
        task.body = nullptr;  // what the task captured goes before its end is told
        // Idle again before the caller hears of the end, so that a caller
        // handing off task after task finds this thread instead of starting one.
        bool stay = false;
        {
            std::lock_guard<std::mutex> lock(pool().mutex);
            stay = pool().idle.size() < kKeptIdleThreads;
            if (stay) pool().idle.push_back(self);
        }
        task.end->finish();
        task.end.reset();
        if (!stay) return;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->changed.wait(lock, [&] { return self->next.body || self->end; });
        if (!self->next.body) return;
        task = std::move(self->next);
        self->next = Task();
    }
}

}  // namespace

TaskEnd runOnKeptThread(std::function<void()> body) {
    Task task{std::move(body), std::make_shared<TaskEnd::State>()};
    TaskEnd end(task.end);
    std::shared_ptr<Kept> kept;
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        if (!pool().idle.empty()) {
            kept = std::move(pool().idle.back());
            pool().idle.pop_back();
        }
    }
    if (kept) {
        {
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->next = std::move(task);
        }
        kept->changed.notify_one();
    } else {
        std::thread(keptThreadBody, std::make_shared<Kept>(), std::move(task)).detach();
        pool().started.fetch_add(1, std::memory_order_relaxed);
    }
    return end;
}

std::size_t endIdleKeptThreads() {
    std::vector<std::shared_ptr<Kept>> ending;
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        ending.swap(pool().idle);
    }
    for (const std::shared_ptr<Kept>& kept : ending) {
        {
            std::lock_guard<std::mutex> lock(kept->mutex);
            kept->end = true;
        }
        kept->changed.notify_one();
    }
    return ending.size();
}

std::size_t keptThreadsStarted() {
    return pool().started.load(std::memory_order_relaxed);
}

std::size_t keptThreadsIdle() {
    std::lock_guard<std::mutex> lock(pool().mutex);
    return pool().idle.size();
}

}  // namespace engine
