// The HTTP client against servers that misbehave: answers past the cap, a
// server trickling 2 bytes a second, and running out of memory while a
// request is set up. Each ends the request as a failure and the next request
// of the queue works.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "tests/support/MisbehavingServer.h"

// One allocation failure on demand, on the thread named here. The global
// operator new of this test program is replaced so that the worker thread's
// next allocation can fail as it would on a device out of memory.
namespace {
std::atomic<bool> failArmed{false};
std::atomic<std::thread::id> failThread{};
}  // namespace

void* operator new(std::size_t size) {
    if (failArmed.load() && std::this_thread::get_id() == failThread.load()) {
        failArmed = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The pair of the operator new above: its memory comes from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using misbehaving::Kind;
using misbehaving::Mode;
using namespace std::chrono_literals;

struct Outcome {
    bool succeeded = false;
    long code = 0;
    size_t bodySize = 0;
    std::string body;  // only when small
    std::string error;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
};

// Sends requests and collects their outcomes in completion order.
class Queue {
public:
    void send(const std::string& url) {
        auto request = std::make_shared<HttpRequest>();
        request->setUrl(url);
        std::shared_ptr<State> state = state_;
        request->setResponseCallback([state](HttpClient*, HttpResponse* response) {
            Outcome o;
            o.succeeded = response->isSucceed();
            o.code = response->getResponseCode();
            const std::vector<char>& body = response->getResponseData();
            o.bodySize = body.size();
            if (body.size() < 4096) o.body.assign(body.begin(), body.end());
            o.error = response->getErrorBuffer();
            o.thread = std::this_thread::get_id();
            o.at = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->done.push_back(o);
            }
            state->changed.notify_all();
        });
        HttpClient::getInstance()->send(request);
    }
    // The outcomes, once `count` arrived (at most 60 s).
    std::vector<Outcome> wait(size_t count) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, 60s, [&] { return state_->done.size() >= count; });
        return state_->done;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Outcome> done;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

Mode sized(Kind kind, uint64_t size = 0) {
    Mode m;
    m.kind = kind;
    m.size = size;
    return m;
}

Mode text(Kind kind, std::string body) {
    Mode m;
    m.kind = kind;
    m.text = std::move(body);
    return m;
}

class Bounds : public ::testing::Test {
protected:
    void TearDown() override {
        settings::setAnswerCapBytes(size_t{128} << 20);
        settings::setRequestDeadlineSeconds(60);
    }
};

TEST_F(Bounds, AnswersPastTheCapFailAndTheNextRequestWorks) {
    constexpr size_t kCap = size_t{1} << 20;
    settings::setAnswerCapBytes(kCap);
    const misbehaving::Server good(text(Kind::Text, "{\"ok\":1}"));
    const struct {
        const char* name;
        Mode mode;
        bool fits;
    } cases[] = {
        {"cap + 1 announced", sized(Kind::Sized, kCap + 1), false},
        {"cap + 1 chunked", sized(Kind::Chunked, kCap + 1), false},
        {"2 GB announced", sized(Kind::Sized, uint64_t{2} << 30), false},
        {"endless fast stream", sized(Kind::Endless), false},
        {"exactly the cap, chunked", sized(Kind::Chunked, kCap), true},
        {"exactly the cap, announced", sized(Kind::Sized, kCap), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const misbehaving::Server bad(c.mode);
        Queue queue;
        const auto start = std::chrono::steady_clock::now();
        queue.send(bad.url());
        queue.send(good.url());
        const std::vector<Outcome> done = queue.wait(2);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_LT(done[0].at - start, 20s);
        if (c.fits) {
            EXPECT_TRUE(done[0].succeeded) << done[0].error;
            EXPECT_EQ(done[0].bodySize, kCap);
        } else {
            EXPECT_FALSE(done[0].succeeded);
            EXPECT_EQ(done[0].error, engine::answerOverCapText(kCap));
            EXPECT_EQ(done[0].bodySize, 0u) << "nothing of a refused answer is kept";
        }
        EXPECT_TRUE(done[1].succeeded) << done[1].error;
        EXPECT_EQ(done[1].body, "{\"ok\":1}");
    }
}

// 2 bytes a second pass the low-speed abort (1 byte a second for 30 s); the
// overall deadline ends the request, and the one queued behind it runs.
TEST_F(Bounds, TricklingAnswerEndsAtTheDeadlineAndTheQueueGoesOn) {
    settings::setRequestDeadlineSeconds(2);
    const misbehaving::Server trickle(text(Kind::Trickle, std::string(200, 'x')));
    const misbehaving::Server good(text(Kind::Text, "{}"));
    Queue queue;
    const auto start = std::chrono::steady_clock::now();
    queue.send(trickle.url());
    queue.send(good.url());
    const std::vector<Outcome> done = queue.wait(2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(done[0].succeeded);
    EXPECT_NE(done[0].error.find("timed out"), std::string::npos) << done[0].error;
    // libcurl counts from its own start, to the millisecond.
    EXPECT_GE(done[0].at - start, 1900ms);
    EXPECT_LT(done[0].at - start, 30s);
    EXPECT_TRUE(done[1].succeeded) << done[1].error;
    EXPECT_EQ(done[1].body, "{}");
}

// Without the catch in the worker, the bad_alloc would end the process
// through std::terminate.
TEST_F(Bounds, AllocationFailureWhileSettingUpFailsOnlyThatRequest) {
    const misbehaving::Server good(text(Kind::Text, "{}"));
    Queue queue;
    queue.send(good.url());
    std::vector<Outcome> done = queue.wait(1);
    ASSERT_EQ(done.size(), 1u);
    failThread = done[0].thread;
    failArmed = true;
    queue.send(good.url());
    queue.send(good.url());
    done = queue.wait(3);
    failArmed = false;
    ASSERT_EQ(done.size(), 3u);
    EXPECT_FALSE(done[1].succeeded);
    EXPECT_EQ(done[1].error, "out of memory");
    EXPECT_TRUE(done[2].succeeded) << done[2].error;
    EXPECT_EQ(done[2].body, "{}");
}

}  // namespace
