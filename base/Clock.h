#pragma once
// The one source of "now" for code whose answers depend on the calendar day
// (the weekly analysis and its week dates). By default it is the wall clock;
// a test or a host program may fix it to a moment so that a week is
// reproducible. Safe from any thread: the fixed moment is an atomic.
#include <ctime>

namespace base {

class Clock {
public:
    Clock() = delete;

    // Seconds since the epoch: the fixed moment when one is set, else the
    // wall clock.
    static std::time_t now();

    // Fixes "now" to `moment` until useWallClock() is called.
    static void setNow(std::time_t moment);
    // Returns to the wall clock.
    static void useWallClock();
    static bool isFixed();
};

}  // namespace base
