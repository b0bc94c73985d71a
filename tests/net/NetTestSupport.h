#pragma once
// Helpers of the server-client tests: a completion slot that a static
// completion function fills and a test waits on (bounded), temporary folders,
// and the process's store opened in a folder of its own.
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "net/ResponseData.h"

namespace nettest {

// Collects the ResponseData of completions, with the thread each ran on.
// Never destroyed: a worker or transfer thread may still deliver into it
// while the test program exits.
class Completions {
public:
    static Completions& instance() {
        static Completions* const c = new Completions();
        return *c;
    }
    static void callback(ResponseData& data) {
        readStreamedResultStudies(data);  // during the completion, as its body lives that long
        instance().push(data);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
        threads_.clear();
    }
    // Waits until `count` completions arrived (at most `timeout`); returns them.
    std::vector<ResponseData> waitFor(size_t count,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return items_.size() >= count; });
        return items_;
    }
    // The one next completion; fails the test when none arrives in time.
    ResponseData next(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool arrived = cv_.wait_for(lock, timeout, [&] { return !items_.empty(); });
        if (!arrived) {
            ADD_FAILURE() << "no completion within the time limit";
            return ResponseData();
        }
        ResponseData data = items_.front();
        items_.erase(items_.begin());
        threads_.erase(threads_.begin());
        return data;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    void push(const ResponseData& data) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(data);
            threads_.push_back(std::this_thread::get_id());
        }
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<ResponseData> items_;        // guarded by mutex_
    std::vector<std::thread::id> threads_;   // guarded by mutex_
};

inline std::string makeTempDir() {
    char pattern[] = "/tmp/net_tests_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return "/tmp/";
    }
    return std::string(dir) + "/";
}

// Points the process's store at a fresh folder; call before the first
// DBInterface::getInstance() of the process (each test runs in a process of
// its own under CTest).
inline std::string useFreshWritableDir() {
    const std::string dir = makeTempDir();
    settings::setWritableDir(dir);
    return dir;
}

}  // namespace nettest
