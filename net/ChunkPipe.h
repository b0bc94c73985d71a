#pragma once
// pipeChunks: a producer of record chunks (for example a body being parsed
// and mapped) runs on a thread of its own while the calling thread consumes
// its chunks (for example stores them), so that the two overlap. The
// producer's thread is a kept one (engine/KeptThreads.h), not one started
// for each call.
//
// The chunks pass through a queue of at most `bound` chunks: the producer
// waits while it is full, so memory stays at about 2 × bound + 2 chunks
// however long the input is. Chunks reach the consumer in the producer's
// order, on the calling thread. A chunk the consumer is done with goes back
// to the producer's thread, which frees what is left of its records there
// (where they were allocated, so the consumer pays no frees and the two
// threads share no allocator arena) and reuses its buffer. pipeChunks
// returns only after the producer's thread has ended, so the producer may
// read what the caller owns (the body).
// When no thread can be started, the producer runs on the calling thread and
// hands each chunk to the consumer directly, as one thread would.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/KeptThreads.h"

namespace net {

template <typename Record>
using ChunkSink = std::function<bool(std::vector<Record>& chunk)>;

// `produce(emit)` calls emit(chunk) for each chunk in order (emit may empty
// the chunk) and stops when emit returns false; its result is returned.
// `consume(chunk)` returns false to stop: the producer is then told to stop
// (its next emit returns false), later chunks are dropped, and `stopped` is
// returned. An exception of either side stops the other and reaches the
// caller once the producer's thread has ended (the consumer's first).
template <typename Record, typename Result>
Result pipeChunks(const std::function<Result(const ChunkSink<Record>& emit)>& produce,
                  const ChunkSink<Record>& consume, Result stopped, size_t bound = 2) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::vector<Record>> ready;  // guarded by mutex
        std::vector<std::vector<Record>> spent;  // guarded by mutex: consumed, for the producer to free
        bool stop = false;                      // guarded by mutex: the consumer wants no more
        bool done = false;                      // guarded by mutex: the producer has returned
        Result result{};                        // written before done
        std::exception_ptr error;               // written before done
    } shared;

    const ChunkSink<Record> emit = [&shared, bound](std::vector<Record>& chunk) {
        std::vector<std::vector<Record>> spent;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.changed.wait(lock, [&] { return shared.stop || shared.ready.size() < bound; });
            if (shared.stop) return false;
            shared.ready.push_back(std::move(chunk));
            spent.swap(shared.spent);
            shared.changed.notify_all();
        }
        chunk.clear();
        if (!spent.empty()) {
            chunk = std::move(spent.back());
            chunk.clear();
        }
        return true;  // `spent` and its records are freed here, on this thread
    };
    engine::TaskEnd producer;
    try {
        producer = engine::runOnKeptThread([&shared, &produce, &emit] {
            Result result{};
            std::exception_ptr error;
            try {
                result = produce(emit);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.result = result;
            shared.error = error;
            shared.done = true;
            shared.changed.notify_all();
        });
    } catch (const std::system_error&) {
        bool more = true;
        const Result result = produce([&](std::vector<Record>& chunk) { return more = consume(chunk); });
        return more ? result : stopped;
    }

    // Ends the producer's thread on every way out of the consumer's loop.
    struct Join {
        Shared& shared;
        engine::TaskEnd& thread;
        ~Join() {
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.stop = true;
                shared.changed.notify_all();
            }
            thread.join();
        }
    } join{shared, producer};

    bool more = true;
    std::vector<Record> chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            if (chunk.capacity() > 0) shared.spent.push_back(std::move(chunk));
            shared.changed.wait(lock, [&] { return !shared.ready.empty() || shared.done; });
            if (shared.ready.empty()) break;
            chunk = std::move(shared.ready.front());
            shared.ready.pop_front();
            shared.changed.notify_all();
        }
        if (!consume(chunk)) {
            more = false;
            break;
        }
    }
    if (!more) return stopped;
    // The loop ended with the producer done: its result and error are set.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.error) std::rethrow_exception(shared.error);
    return shared.result;
}

}  // namespace net
