// The HTTP client when its worker thread cannot be started: a program of its
// own, so that the client is created here, while no thread can start (the
// default stack size asks for more address space than there is). Requests
// then fail at once on the caller's thread; once threads can start again, the
// next request starts the worker and is answered.
#include <pthread.h>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/HttpClient.h"
#include "tests/support/MisbehavingServer.h"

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
    // Under user-mode emulation the emulator maps the guest's thread stacks
    // itself and does not refuse an impossible size: the way this test stops
    // threads from starting does not exist there.
    if (std::getenv("PARENTS_UNDER_EMULATION")) GTEST_SKIP() << "thread stacks are the emulator's";

    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t{1} << 46);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    auto first = std::make_shared<Seen>();
    HttpClient::getInstance()->send(request(server.url(), first));
    const bool calledBeforeReturn = first->called;
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);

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
