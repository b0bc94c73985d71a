#pragma once
// Internal to the HTTP client: the bounded buffer between a streamed
// answer's transfer thread (the writer, libcurl's write callback) and the
// completion that reads it (BodyStream). The writer waits while the buffer
// is full, so memory stays at its capacity however long the body is; the
// worker waits until the body's first bytes are in or the transfer ended.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/BodyStream.h"

namespace engine {

class AnswerPipe final : public BodyStream {
public:
    explicit AnswerPipe(size_t capacity) : ring_(capacity) {}

    // Writer: the answer has a body to stream (a 2xx status line, its
    // first bytes here); wakes the worker's waitForBody().
    void startBody() {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = true;
        changed_.notify_all();
    }

    // Writer: appends the bytes, waiting for room; false once the reader
    // cancelled (the transfer then stops).
    bool write(const char* data, size_t size) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (size > 0) {
            changed_.wait(lock, [&] { return cancelled_ || used_ < ring_.size(); });
            if (cancelled_) return false;
            const size_t tail = (head_ + used_) % ring_.size();
            const size_t room = std::min(ring_.size() - used_, ring_.size() - tail);
            const size_t n = std::min(room, size);
            std::copy(data, data + n, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
            used_ += n;
            data += n;
            size -= n;
            changed_.notify_all();
        }
        return true;
    }

    // Writer: the transfer has ended; `failure` is empty when the whole
    // body arrived.
    void finish(std::string failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        failure_ = std::move(failure);
        changed_.notify_all();
    }

    // Worker: waits until the body streams (true) or the transfer ended
    // before any body byte came (false: the answer is held whole).
    bool waitForBody() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return streaming_ || finished_; });
        return streaming_;
    }

    size_t read(char* buffer, size_t size) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return used_ > 0 || finished_ || cancelled_; });
        if (cancelled_ || used_ == 0) return 0;
        const size_t n = std::min({size, used_, ring_.size() - head_});
        std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(head_),
                  ring_.begin() + static_cast<std::ptrdiff_t>(head_ + n), buffer);
        head_ = (head_ + n) % ring_.size();
        used_ -= n;
        changed_.notify_all();
        return n;
    }

    std::string failure() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cancelled_ && !finished_) return "reading the answer was cancelled";
        return failure_;
    }

    // Writer: the reader wants no more (the transfer should stop even while
    // no byte arrives).
    bool cancelled() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cancelled_;
    }

    void cancel() override {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> ring_;  // guarded by mutex_, as are the members below
    size_t head_ = 0;
    size_t used_ = 0;
    bool streaming_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    std::string failure_;
};

}  // namespace engine
