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

// The results list grows with the history and is read as it arrives: the
// whole-answer cap does not refuse it (a family with years of results can
// sign in on a new phone), while a row past the row cap or a list past the
// stream cap fails the step with the tag's text and leaves no result of it
// stored; the next sign-in stores every result.
TEST(BoundsSignInTest, TheResultsListIsBoundedPerRowNotAsAWhole) {
    sandbox_support::SandboxProcess grown("demo", 3);
    rapidjson::Document family = grown.family();
    const int child = family["children"][0]["customer_no"].GetInt();
    grown.grow("{\"customer_no\":" + std::to_string(child) + ",\"results\":3000}");
    const int results = static_cast<int>(grown.family()["results"].Size());
    const settings::BaseUrlPair procedure = settings::baseUrls(settings::Server::Procedure);
    const settings::BaseUrlPair api = settings::baseUrls(settings::Server::Api);
    const settings::BaseUrlPair web = settings::baseUrls(settings::Server::Web);
    settings::setServerUrls(grown.procedureUrl(), grown.apiUrl(), grown.webUrl());
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);

    constexpr size_t kMiB = size_t{1} << 20;
    const struct {
        const char* name;
        size_t answerCap;
        size_t rowCap;
        uint64_t streamCap;
        bool signsIn;
    } cases[] = {
        {"a list of about 5 MB past a whole-answer cap of 1 MiB", kMiB, kMiB, uint64_t{4} << 30, true},
        {"a row past the row cap", size_t{128} << 20, 256, uint64_t{4} << 30, false},
        {"a list past the stream cap", size_t{128} << 20, kMiB, kMiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startFromEmpty();
        settings::setAnswerCapBytes(c.answerCap);
        settings::setStreamedRowCapBytes(c.rowCap);
        settings::setStreamedAnswerCapBytes(c.streamCap);
        facade->startLogin("demo", "demo1234");
        const ProcessResult first = waitForProcess(60000);
        settings::setAnswerCapBytes(size_t{128} << 20);
        settings::setStreamedRowCapBytes(kMiB);
        settings::setStreamedAnswerCapBytes(uint64_t{4} << 30);
        if (c.signsIn) {
            EXPECT_EQ(first.error, "");
            EXPECT_EQ(first.done, first.total);
            EXPECT_EQ(queryInt("select count(*) from result_study"), results);
            continue;
        }
        EXPECT_EQ(first.error, serviceErrorFor(tags::kResultStudyList));
        EXPECT_EQ(queryInt("select count(*) from result_study"), 0) << "nothing of the failed list stays";
        EXPECT_GT(queryInt("select count(*) from customer"), 0) << "the other steps stored theirs";
        clearFacadeError();
        facade->startLogin("demo", "demo1234");
        const ProcessResult next = waitForProcess(60000);
        EXPECT_EQ(next.error, "");
        EXPECT_EQ(queryInt("select count(*) from result_study"), results);
    }
    settings::setBaseUrls(settings::Server::Procedure, procedure);
    settings::setBaseUrls(settings::Server::Api, api);
    settings::setBaseUrls(settings::Server::Web, web);
    startFromEmpty();
}

}  // namespace
