// Kept threads: a task runs off the calling thread, tasks one after another
// reuse one thread, tasks that must overlap each get one, at most a few stay
// idle, join() returns after what a task captured is gone, and without a
// thread to start the caller hears so.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/KeptThreads.h"
#include "tests/support/NoThreadStarts.h"

namespace {

// The kernel's number of the calling thread: unlike std::thread::id it is
// never reused by the next thread started.
long threadNumber() {
    return static_cast<long>(syscall(SYS_gettid));
}

TEST(KeptThreads, TasksOneAfterAnotherRunOffTheCallerOnOneThread) {
    engine::endIdleKeptThreads();
    const size_t startedBefore = engine::keptThreadsStarted();
    std::set<long> ran;
    for (int i = 0; i < 30; ++i) {
        long on = 0;
        engine::TaskEnd end = engine::runOnKeptThread([&on] { on = threadNumber(); });
        end.join();
        EXPECT_FALSE(end.joinable());
        ran.insert(on);
    }
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran.count(threadNumber()), 0u);
    EXPECT_EQ(engine::keptThreadsStarted(), startedBefore + 1);
}

// Tasks that wait for each other would never end on a shared thread.
TEST(KeptThreads, TasksThatOverlapEachGetAThreadAndAFewStayIdle) {
    engine::endIdleKeptThreads();
    constexpr int kTasks = 10;
    std::mutex m;
    std::condition_variable changed;
    int arrived = 0;
    std::set<long> ran;
    std::vector<engine::TaskEnd> ends;
    for (int i = 0; i < kTasks; ++i) {
        ends.push_back(engine::runOnKeptThread([&] {
            std::unique_lock<std::mutex> lock(m);
            ran.insert(threadNumber());
            ++arrived;
            changed.notify_all();
            changed.wait(lock, [&] { return arrived == kTasks; });
        }));
    }
    for (engine::TaskEnd& end : ends) end.join();
    EXPECT_EQ(ran.size(), static_cast<size_t>(kTasks));
    EXPECT_EQ(engine::keptThreadsIdle(), engine::kKeptIdleThreads);
    EXPECT_EQ(engine::endIdleKeptThreads(), engine::kKeptIdleThreads);
    EXPECT_EQ(engine::keptThreadsIdle(), 0u);
}

TEST(KeptThreads, JoinReturnsOnceWhatTheTaskCapturedIsGone) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    engine::TaskEnd end = engine::runOnKeptThread([kept = std::move(captured)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    end.join();
    EXPECT_TRUE(watch.expired());
}

TEST(KeptThreads, WithoutAThreadToStartTheCallerIsTold) {
    if (NoThreadStarts::unavailable()) GTEST_SKIP() << "thread stacks are the emulator's";
    engine::runOnKeptThread([] {}).join();  // one idle kept thread
    std::atomic<bool> ran{false};
    {
        const NoThreadStarts noThreads;
        ASSERT_TRUE(noThreads.armed());
        // An idle kept thread still takes a task.
        engine::runOnKeptThread([&ran] { ran = true; }).join();
        EXPECT_TRUE(ran);
        engine::endIdleKeptThreads();
        ran = false;
        EXPECT_THROW(engine::runOnKeptThread([&ran] { ran = true; }), std::system_error);
    }
    EXPECT_FALSE(ran);
    engine::runOnKeptThread([&ran] { ran = true; }).join();
    EXPECT_TRUE(ran);
}

}  // namespace
