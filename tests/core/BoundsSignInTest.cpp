// Sign-ins against a server that misbehaves: an answer past the cap, a 2 GB
// body, an endless stream and 64 MiB of "[" each fail the sign-in with the
// service-error text, leave the stored data as it was, and the next sign-in
// against the real server works.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

misbehaving::Mode mode(misbehaving::Kind kind, uint64_t size, char fill = 'x') {
    misbehaving::Mode m;
    m.kind = kind;
    m.size = size;
    m.fill = fill;
    return m;
}

int storedRows() {
    return queryInt("select count(*) from customer") + queryInt("select count(*) from portfolio") +
           queryInt("select count(*) from product_info");
}

// The facade's error text once there is one (at most 60 s).
std::string waitForError() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int done = 0, total = 0;
    std::string error;
    while (error.empty() && std::chrono::steady_clock::now() < deadline) {
        DataInterface::getInstance()->backgroundProcessState(done, total, error);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return error;
}

TEST(BoundsSignInTest, MisbehavingAnswersFailTheSignInAndTheNextOneWorks) {
    startFromEmpty();
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);
    facade->startLogin("demo", "demo1234");
    ASSERT_EQ(waitForProcess().error, "");
    const int before = storedRows();
    ASSERT_GT(before, 0);

    constexpr size_t kCap = size_t{4} << 20;
    const struct {
        const char* name;
        misbehaving::Mode mode;
        size_t cap;
        bool transportFailure;  // else: an answer that is not JSON
    } cases[] = {
        {"cap + 1 chunked", mode(misbehaving::Kind::Chunked, kCap + 1), kCap, true},
        {"2 GB announced", mode(misbehaving::Kind::Sized, uint64_t{2} << 30), kCap, true},
        {"endless stream", mode(misbehaving::Kind::Endless, 0), kCap, true},
        {"64 MiB of [", mode(misbehaving::Kind::Sized, uint64_t{64} << 20, '['), size_t{128} << 20,
         false},
    };
    const settings::BaseUrlPair api = settings::baseUrls(settings::Server::Api);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::setAnswerCapBytes(c.cap);
        {
            const misbehaving::Server bad(c.mode);
            settings::setBaseUrls(settings::Server::Api, {bad.url(), bad.url()});
            clearFacadeError();
            facade->startLogin("demo", "demo1234");
            const std::string error = waitForError();
            if (c.transportFailure) {
                EXPECT_EQ(error, serviceErrorFor(tags::kAuthenticate));
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
        settings::setBaseUrls(settings::Server::Api, api);
        settle();
        EXPECT_EQ(storedRows(), before);
        settings::setAnswerCapBytes(size_t{128} << 20);
        clearFacadeError();
        sandbox().reset();
        facade->startLogin("demo", "demo1234");
        const ProcessResult next = waitForProcess();
        EXPECT_EQ(next.error, "");
        EXPECT_EQ(next.done, next.total);
        EXPECT_EQ(storedRows(), before);
    }
}

}  // namespace
