#pragma once
// Which process a request belongs to. The facade numbers every process it
// starts (sign-in, an upload, a heart, ...); a request carries the number that
// was in force on the thread that sent it, and its completion runs with that
// number in force again, on whichever thread delivers it. So a completion
// knows which process its answer is for, and requests it sends in turn (the
// sign-in chain) belong to the same process.
//
// The numbers live in thread-local storage: nothing here is shared between
// threads, and every function may be called from any thread.
#include <cstdint>

namespace net {

// The number a request sent now carries: the number of the completion running
// on this thread, else the process this thread started last; 0 when neither.
std::uint64_t sendingExchange();

// Records that the calling thread has just started process `number`; requests
// it sends from now on (outside completions) carry it.
void setStartedExchange(std::uint64_t number);

// The number of the completion running on this thread; 0 outside one (an
// answer handed to a completion by other means carries no number).
std::uint64_t completionExchange();

// Puts `number` in force as the running completion's number for the scope's
// life, and restores the previous one afterwards. A scope of 0 keeps the
// number in force.
class ExchangeScope {
public:
    explicit ExchangeScope(std::uint64_t number);
    ~ExchangeScope();
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    std::uint64_t previous_;
};

}  // namespace net
