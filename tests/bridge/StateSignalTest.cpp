// The facade's state signal, on which the bridge's waits sleep between polls:
// a change made after the waiter looked is never missed, and a sleep without
// a change ends at its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/StateSignal.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(StateSignal, ChangeBeforeTheSleepIsNotMissed) {
    StateSignal signal;
    const auto seen = signal.version();
    signal.notify();  // the change lands between the look and the sleep
    const auto start = Clock::now();
    signal.waitForChange(seen, milliseconds(5000));
    EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

TEST(StateSignal, ChangeFromAnotherThreadWakesTheSleeper) {
    StateSignal signal;
    const auto seen = signal.version();
    std::thread writer([&] {
        std::this_thread::sleep_for(milliseconds(50));
        signal.notify();
    });
    const auto start = Clock::now();
    signal.waitForChange(seen, milliseconds(10000));
    const auto slept = Clock::now() - start;
    writer.join();
    EXPECT_LT(slept, milliseconds(5000)) << "woken by the change, not by the limit";
    EXPECT_NE(seen, signal.version());
}

TEST(StateSignal, SleepWithoutChangeEndsAtItsLimit) {
    StateSignal signal;
    const auto start = Clock::now();
    signal.waitForChange(signal.version(), milliseconds(100));
    EXPECT_GE(Clock::now() - start, milliseconds(100));
}

}  // namespace
