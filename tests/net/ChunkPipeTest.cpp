// pipeChunks: the consumer gets the producer's chunks in order on the calling
// thread, with the producer never more than the bound ahead; a stop or an
// exception on either side ends both; without threads it runs on one; the
// records the consumer is done with are freed on the producer's thread.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/KeptThreads.h"
#include "net/ChunkPipe.h"
#include "tests/support/NoThreadStarts.h"

namespace {

enum class Outcome { Whole, Stopped, Failed };

struct Case {
    const char* name;
    int chunks;          // the producer has this many
    int consumerStopAt;  // the consumer returns false on this chunk (-1: never)
    int consumerThrowAt;
    int producerThrowAfter;  // the producer throws after emitting this many
    Outcome expected;        // Failed: an exception reaches the caller
    const char* error;       // its text
};

const Case kCases[] = {
    {"whole", 40, -1, -1, -1, Outcome::Whole, ""},
    {"empty", 0, -1, -1, -1, Outcome::Whole, ""},
    {"consumer stops", 40, 5, -1, -1, Outcome::Stopped, ""},
    {"consumer stops at the last", 40, 39, -1, -1, Outcome::Stopped, ""},
    {"consumer throws", 40, -1, 7, -1, Outcome::Failed, "consumer"},
    {"producer throws", 40, -1, -1, 9, Outcome::Failed, "producer"},
    {"producer throws first", 40, -1, -1, 0, Outcome::Failed, "producer"},
};

struct Run {
    Outcome outcome = Outcome::Failed;
    std::string error;
    std::vector<int> consumed;  // the first value of each chunk consumed
    int produced = 0;           // chunks the producer handed over
    int maxLead = 0;            // most chunks handed over but not yet consumed
    bool producerOnCaller = false;
    bool consumerOnCaller = true;
    long producerThread = 0;  // the kernel's number of the producer's thread
};

Run run(const Case& c, size_t bound) {
    Run r;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> produced{0};
    std::atomic<bool> producerOnCaller{false};
    std::atomic<long> producerThread{0};
    const std::function<Outcome(const net::ChunkSink<int>&)> produce = [&](const net::ChunkSink<int>& emit) {
        producerOnCaller = std::this_thread::get_id() == caller;
        producerThread = static_cast<long>(syscall(SYS_gettid));
        for (int i = 0; i < c.chunks; ++i) {
            if (i == c.producerThrowAfter) throw std::runtime_error("producer");
            std::vector<int> chunk{i * 10, i * 10 + 1};
            if (!emit(chunk)) return Outcome::Stopped;
            ++produced;
        }
        return Outcome::Whole;
    };
    const net::ChunkSink<int> consume = [&](std::vector<int>& chunk) {
        const int index = static_cast<int>(r.consumed.size());
        r.consumerOnCaller = r.consumerOnCaller && std::this_thread::get_id() == caller;
        EXPECT_EQ(chunk, (std::vector<int>{index * 10, index * 10 + 1}));
        r.consumed.push_back(chunk.empty() ? -1 : chunk.front());
        // Slower than the producer, so that it runs as far ahead as it may.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r.maxLead = std::max(r.maxLead, produced.load() - index);
        if (index == c.consumerThrowAt) throw std::runtime_error("consumer");
        return index != c.consumerStopAt;
    };
    try {
        r.outcome = net::pipeChunks<int, Outcome>(produce, consume, Outcome::Stopped, bound);
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.produced = produced;
    r.producerOnCaller = producerOnCaller;
    r.producerThread = producerThread;
    return r;
}

void check(const Case& c, const Run& r, size_t bound, bool threads) {
    SCOPED_TRACE(std::string(c.name) + (threads ? " (threads)" : " (one thread)"));
    if (c.expected == Outcome::Failed) {
        EXPECT_EQ(r.error, c.error);
    } else {
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.outcome, c.expected);
    }
    // Chunks in order, none skipped, none after a stop or an exception.
    int last = c.chunks - 1;
    if (c.consumerStopAt >= 0) last = c.consumerStopAt;
    if (c.consumerThrowAt >= 0) last = c.consumerThrowAt;
    if (c.producerThrowAfter >= 0) last = c.producerThrowAfter - 1;
    ASSERT_EQ(static_cast<int>(r.consumed.size()), last + 1);
    for (int i = 0; i <= last; ++i) EXPECT_EQ(r.consumed[i], i * 10);
    EXPECT_TRUE(r.consumerOnCaller);
    EXPECT_EQ(r.producerOnCaller, !threads);
    // The producer stays within the bound of the consumer, and stops soon
    // after the consumer did.
    EXPECT_LE(r.maxLead, static_cast<int>(bound) + 1);
    EXPECT_LE(r.produced, last + 1 + static_cast<int>(bound) + 1);
}

TEST(ChunkPipe, ChunksArriveInOrderWithinTheBoundAndStopsEndBothSides) {
    for (size_t bound : {size_t{1}, size_t{2}}) {
        for (const Case& c : kCases) check(c, run(c, bound), bound, true);
    }
}

// A sign-in pipes its results every time: the producer runs on a kept thread
// instead of a thread started and ended for each pipe. (Kernel thread numbers,
// unlike std::thread ids, are not reused by the next thread started.)
TEST(ChunkPipe, PipesOneAfterAnotherReuseTheProducersThread) {
    std::set<long> producers;
    for (int i = 0; i < 20; ++i) {
        const ::Run r = run(kCases[0], 2);
        check(kCases[0], r, 2, true);
        producers.insert(r.producerThread);
    }
    EXPECT_EQ(producers.size(), 1u);
}

TEST(ChunkPipe, WithoutThreadsTheSameRunsOnTheCallingThread) {
    if (NoThreadStarts::unavailable()) GTEST_SKIP() << "threads cannot be stopped under emulation";
    engine::endIdleKeptThreads();  // the cases above left kept threads idle
    NoThreadStarts noThreads;
    ASSERT_TRUE(noThreads.armed());
    for (const Case& c : kCases) check(c, run(c, 2), 2, false);
}

}  // namespace

namespace {

// A record that notes where it is freed and how many are alive.
struct Tracked {
    static std::atomic<int> alive, peak, freedOnCaller;
    static std::thread::id caller;
    bool owner = true;
    Tracked() { peak = std::max(peak.load(), ++alive); }
    Tracked(Tracked&& other) noexcept : owner(other.owner) { other.owner = false; }
    Tracked& operator=(Tracked&& other) noexcept {
        std::swap(owner, other.owner);
        return *this;
    }
    ~Tracked() {
        if (!owner) return;
        --alive;
        if (std::this_thread::get_id() == caller) ++freedOnCaller;
    }
};
std::atomic<int> Tracked::alive{0}, Tracked::peak{0}, Tracked::freedOnCaller{0};
std::thread::id Tracked::caller;

}  // namespace

// The consumer (the store, the slower side) frees none of the records it is
// done with: they go back to the producer's thread, where they were made,
// save the few still in flight when the producer ends; and the records
// alive at once stay within the chunks the bound allows.
TEST(ChunkPipe, ConsumedRecordsAreFreedOnTheProducersThread) {
    constexpr int kChunks = 200, kRows = 8;
    constexpr size_t kBound = 2;
    Tracked::caller = std::this_thread::get_id();
    Tracked::alive = Tracked::peak = Tracked::freedOnCaller = 0;
    const std::function<Outcome(const net::ChunkSink<Tracked>&)> produce = [](const net::ChunkSink<Tracked>& emit) {
        std::vector<Tracked> chunk;
        for (int i = 0; i < kChunks; ++i) {
            chunk.resize(kRows);
            if (!emit(chunk)) return Outcome::Stopped;
        }
        return Outcome::Whole;
    };
    int consumed = 0;
    const net::ChunkSink<Tracked> consume = [&](std::vector<Tracked>& chunk) {
        consumed += static_cast<int>(chunk.size());
        return true;
    };
    EXPECT_EQ((net::pipeChunks<Tracked, Outcome>(produce, consume, Outcome::Stopped, kBound)), Outcome::Whole);
    EXPECT_EQ(consumed, kChunks * kRows);
    EXPECT_EQ(Tracked::alive, 0);
    // In flight at the end: the chunks queued, handed back and being consumed.
    EXPECT_LE(Tracked::freedOnCaller, static_cast<int>(2 * kBound + 2) * kRows);
    EXPECT_LE(Tracked::peak, static_cast<int>(2 * kBound + 3) * kRows);
}
