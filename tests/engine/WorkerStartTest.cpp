// The HTTP client when its worker thread cannot be started: a program of its
// own, so that the client is created here, while no thread can start (the
// default stack size asks for more address space than there is). Requests
// then fail at once on the caller's thread; once threads can start again, the
// next request starts the worker and is answered.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/HttpClient.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/NoThreadStarts.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;

// Written by the callback; `called` is set last, so a reader that sees it
// set sees the rest.
struct Seen {
    std::atomic<bool> called{false};
    bool succeeded = false;
    std::string error;
    std::thread::id thread;
};

std::shared_ptr<HttpRequest> request(const std::string& url, std::shared_ptr<Seen> seen) {
    auto r = std::make_shared<HttpRequest>();
    r->setUrl(url);
    r->setResponseCallback([seen](HttpClient*, HttpResponse* response) {
        seen->succeeded = response->isSucceed();
        seen->error = response->getErrorBuffer();
        seen->thread = std::this_thread::get_id();
        seen->called = true;
    });
    return r;
}

TEST(HttpClientWorkerStart, NoThreadFailsTheRequestAtOnceAndALaterRequestStartsTheWorker) {
    misbehaving::Mode mode;
    mode.text = "{}";
    const misbehaving::Server server(mode);
    if (NoThreadStarts::unavailable()) GTEST_SKIP() << "thread stacks are the emulator's";

    auto first = std::make_shared<Seen>();
    bool calledBeforeReturn = false;
    {
        const NoThreadStarts noThreads;
        ASSERT_TRUE(noThreads.armed());
        HttpClient::getInstance()->send(request(server.url(), first));
        calledBeforeReturn = first->called;
    }

    EXPECT_TRUE(calledBeforeReturn);
    EXPECT_FALSE(first->succeeded);
    EXPECT_EQ(first->error, "could not start the request worker");
    EXPECT_EQ(first->thread, std::this_thread::get_id());

    auto second = std::make_shared<Seen>();
    HttpClient::getInstance()->send(request(server.url(), second));
    for (int i = 0; i < 2000 && !second->called; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(second->called);
    EXPECT_TRUE(second->succeeded) << second->error;
    EXPECT_NE(second->thread, std::this_thread::get_id());
}

}  // namespace
