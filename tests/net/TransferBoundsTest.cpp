// File transfers against servers that misbehave: an upload answer past the
// cap, uploads and downloads that trickle past their deadline, and a
// transfer whose thread cannot be started.
#include <pthread.h>

#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "net/HTTPInterface.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/NoThreadStarts.h"

namespace {

using misbehaving::Kind;
using misbehaving::Mode;
using nettest::Completions;
using namespace std::chrono_literals;

// Every transfer here reports into the one Completions store, so the tests take outcomes from
// there and not from the calls themselves.
constexpr ResponseCallback kDone = &Completions::callback;
// The tag comes back with its placeholders unfilled, although the uploads are made for customer 7,
// so it is compared as this literal.
constexpr const char* kUploadTag = "%s/customers/%d/upload";

Mode mode(Kind kind, uint64_t size, std::string text = std::string()) {
    Mode m;
    m.kind = kind;
    m.size = size;
    m.text = std::move(text);
    return m;
}

class TransferBounds : public ::testing::Test {
protected:
    // The file holds 1000 bytes, so an upload has something to send. Clearing the store keeps
    // next() from returning a completion that an earlier test left behind.
    void SetUp() override {
        dir_ = nettest::makeTempDir();
        file_ = dir_ + "photo.jpg";
        std::ofstream(file_, std::ios::binary) << std::string(1000, 'p');
        Completions::instance().clear();
    }
    // The cap and the deadline are settings that outlive a test. Without this reset, the 1 MiB cap
    // or the 2 second deadline set below would carry over into whichever test runs next.
    void TearDown() override {
        settings::setAnswerCapBytes(size_t{128} << 20);
        settings::setRequestDeadlineSeconds(60);
    }
    // Both addresses of the pair are the same server, so the request reaches it whichever one is
    // used.
    void useApi(const misbehaving::Server& server) {
        settings::setBaseUrls(settings::Server::Api, {server.url(), server.url()});
    }
    std::string dir_;
    std::string file_;
};

TEST(TransferSinksCap, StopAtTheCapOfBothTextsTogether) {
    UploadAnswerBuffers buffers;
    // The budget is shared: 4 header bytes and 2 body bytes make exactly 6 and are accepted. The
    // seventh byte returns 0, sets overCap and is not stored, so the body stays "ab".
    buffers.cap = 6;
    char data[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(HTTPInterface::post_response_header(data, 1, 4, &buffers), 4u);
    EXPECT_EQ(HTTPInterface::post_response_body(data, 1, 2, &buffers), 2u);
    EXPECT_FALSE(buffers.overCap);
    EXPECT_EQ(HTTPInterface::post_response_body(data, 1, 1, &buffers), 0u);
    EXPECT_TRUE(buffers.overCap);
    EXPECT_EQ(buffers.bodyText, "ab");
}

TEST_F(TransferBounds, UploadAnswerPastTheCapFails) {
    constexpr size_t kCap = size_t{1} << 20;
    settings::setAnswerCapBytes(kCap);
    // Three ways past 1 MiB: a single byte too many, an answer without end, and one sized at 2
    // GiB. The last is computed in uint64_t because 2 << 30 does not fit a 32-bit int.
    for (const Mode& m : {mode(Kind::Chunked, kCap + 1), mode(Kind::Endless, 0),
                          mode(Kind::Sized, uint64_t{2} << 30)}) {
        const misbehaving::Server server(m);
        useApi(server);
        HTTPInterface::getInstance()->fileUpload(7, file_, kDone);
        const ResponseData d = Completions::instance().next(30s);
        EXPECT_FALSE(d.success);
        EXPECT_EQ(d.tag, kUploadTag);
        EXPECT_EQ(d.error_message, engine::answerOverCapText(kCap));
    }
}

// 2 bytes a second pass the low-speed abort; the deadline (here 2 s plus a
// second per 8 KiB of the file) ends the transfer.
TEST_F(TransferBounds, TricklingTransfersEndAtTheirDeadline) {
    settings::setRequestDeadlineSeconds(2);
    // At 2 bytes a second, 400 bytes would need about 200 seconds, so an end within the 60 second
    // wait cannot come from the body running out.
    const misbehaving::Server server(mode(Kind::Trickle, 0, std::string(400, '{')));
    useApi(server);
    auto start = std::chrono::steady_clock::now();
    HTTPInterface::getInstance()->fileUpload(7, file_, kDone);
    ResponseData d = Completions::instance().next(60s);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(d.success);
    EXPECT_NE(d.error_message.find("timed out"), std::string::npos) << d.error_message;
    // The lower bound leaves 100 ms of slack under the 2 second deadline, and shows that the
    // transfer was not dropped early for being slow.
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 30s);

    // The clock restarts so that the download is measured against its own deadline, without the
    // time the upload took.
    start = std::chrono::steady_clock::now();
    HTTPInterface::getInstance()->fileDownload(server.url() + "/x.zip", dir_ + "x.zip", kDone);
    d = Completions::instance().next(60s);
    elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.tag, "HTTP_FILE_DOWNLOAD");
    EXPECT_EQ(d.error_message, "download did not finish within its deadline");
    EXPECT_GE(elapsed, 1900ms);
    EXPECT_LT(elapsed, 30s);
}

// No thread can start while the default stack size asks for more address
// space than there is: the completion gets the failure before the call
// returns, on the caller's thread.
TEST_F(TransferBounds, TransferWithoutAThreadFailsAtOnce) {
    if (NoThreadStarts::unavailable()) GTEST_SKIP() << "thread stacks are the emulator's";
    const misbehaving::Server server(mode(Kind::Text, 0, "{}"));
    useApi(server);
    size_t afterUpload = 0, afterDownload = 0;
    {
        // The guard covers just this block. Each count is read straight after its call, without
        // waiting, so 1 and then 2 show that each completion came before its call returned.
        const NoThreadStarts noThreads;
        ASSERT_TRUE(noThreads.armed());
        HTTPInterface::getInstance()->fileUpload(7, file_, kDone);
        afterUpload = Completions::instance().count();
        HTTPInterface::getInstance()->fileDownload(server.url() + "/y.zip", dir_ + "y.zip", kDone);
        afterDownload = Completions::instance().count();
    }

    EXPECT_EQ(afterUpload, 1u);
    EXPECT_EQ(afterDownload, 2u);
    const std::vector<std::thread::id> threads = Completions::instance().threads();
    for (const std::thread::id& t : threads) EXPECT_EQ(t, std::this_thread::get_id());
    // A wait of 0 ms is enough because both completions are already stored; they are taken in call
    // order, upload first.
    ResponseData d = Completions::instance().next(0ms);
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.tag, kUploadTag);
    EXPECT_NE(d.error_message.find("could not start"), std::string::npos) << d.error_message;
    d = Completions::instance().next(0ms);
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.tag, "HTTP_FILE_DOWNLOAD");
    EXPECT_NE(d.error_message.find("could not start"), std::string::npos) << d.error_message;
}

}  // namespace
