#include "net/Exchange.h"

namespace net {
namespace {
thread_local std::uint64_t started = 0;     // the process this thread started last
thread_local std::uint64_t completion = 0;  // the completion running on this thread
}  // namespace

std::uint64_t sendingExchange() { return completion != 0 ? completion : started; }

void setStartedExchange(std::uint64_t number) { started = number; }

std::uint64_t completionExchange() { return completion; }

ExchangeScope::ExchangeScope(std::uint64_t number) : previous_(completion) {
    if (number != 0) completion = number;
}

ExchangeScope::~ExchangeScope() { completion = previous_; }

}  // namespace net
