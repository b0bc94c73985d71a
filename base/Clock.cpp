#include "base/Clock.h"

#include <atomic>
#include <cstdint>

namespace base {
namespace {
// INT64_MIN means "no fixed moment": no real date is that far back.
constexpr std::int64_t kWallClock = INT64_MIN;
std::atomic<std::int64_t> fixedMoment{kWallClock};
}  // namespace

std::time_t Clock::now() {
    const std::int64_t fixed = fixedMoment.load();
    return fixed == kWallClock ? std::time(nullptr) : static_cast<std::time_t>(fixed);
}

void Clock::setNow(std::time_t moment) { fixedMoment.store(static_cast<std::int64_t>(moment)); }

void Clock::useWallClock() { fixedMoment.store(kWallClock); }

bool Clock::isFixed() { return fixedMoment.load() != kWallClock; }

}  // namespace base
