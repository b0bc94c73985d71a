// Streamed answers of the HTTP client: the completion reads a 2xx body while
// it arrives, the worker keeps its order, memory stays at the buffer's size
// whatever the body's, and every way a body can end (whole, cut, past the
// stream cap, past its deadline, cancelled, another status) reaches the
// reader as it should.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "engine/KeptThreads.h"
#include "tests/support/MisbehavingServer.h"
#include "tests/support/NoThreadStarts.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using misbehaving::Kind;
using misbehaving::Mode;
using namespace std::chrono_literals;

// Resident memory of this process now, in bytes.
size_t residentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What one completion saw.
struct Read {
    std::string tag;
    bool streamed = false;
    bool succeeded = false;
    long code = 0;
    uint64_t bytes = 0;     // read from the stream, or the whole body's size
    std::string start;      // the first bytes
    std::string failure;    // the stream's failure, or the response's error
    size_t peakGrowth = 0;  // resident memory above the start of the callback
};

// How a completion reads its stream.
struct Reader {
    uint64_t stopAfter = UINT64_MAX;             // cancel after this many bytes
    std::chrono::milliseconds pause{0};          // after each read
    std::function<void(uint64_t bytes)> onRead;  // after each read
};

class Completions {
public:
    void send(const std::string& url, const std::string& tag, bool streamed, Reader reader = {}) {
        auto request = std::make_shared<HttpRequest>();
        request->setUrl(url);
        request->setTag(tag);
        request->setStreamedAnswer(streamed);
        std::shared_ptr<State> state = state_;
        request->setResponseCallback([state, reader](HttpClient*, HttpResponse* response) {
            Read r;
            r.tag = response->getHttpRequest()->getTag();
            r.succeeded = response->isSucceed();
            r.code = response->getResponseCode();
            r.failure = response->getErrorBuffer();
            const size_t base = residentBytes();
            if (engine::BodyStream* stream = response->getBodyStream()) {
                r.streamed = true;
                std::vector<char> buffer(64 << 10);
                for (;;) {
                    const size_t n = stream->read(buffer.data(), buffer.size());
                    if (n == 0) break;
                    if (r.start.size() < 64) r.start.append(buffer.data(), std::min<size_t>(n, 64 - r.start.size()));
                    r.bytes += n;
                    r.peakGrowth = std::max(r.peakGrowth, residentBytes() - std::min(base, residentBytes()));
                    if (reader.onRead) reader.onRead(r.bytes);
                    if (reader.pause.count() > 0) std::this_thread::sleep_for(reader.pause);
                    if (r.bytes >= reader.stopAfter) {
                        stream->cancel();
                        break;
                    }
                }
                if (r.bytes < reader.stopAfter) r.failure = stream->failure();
            } else {
                const std::vector<char>& body = response->getResponseData();
                r.bytes = body.size();
                r.start.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(body.size(), 64)));
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->done.push_back(r);
            }
            state->changed.notify_all();
        });
        HttpClient::getInstance()->send(request);
    }

    std::vector<Read> wait(size_t count, std::chrono::seconds limit = 60s) {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, limit, [&] { return state_->done.size() >= count; });
        return state_->done;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Read> done;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

Mode mode(Kind kind, uint64_t size = 0, std::string text = "", int status = 200) {
    Mode m;
    m.kind = kind;
    m.size = size;
    m.text = std::move(text);
    m.status = status;
    return m;
}

// A server whose /gated answer sends its first half, then waits (at most
// 10 s) until the test opens the gate before it sends the rest: an answer
// read only once whole could never see the gate opened.
class GatedServer {
public:
    GatedServer() {
        server_.Get("/gated", [this](const httplib::Request&, httplib::Response& res) {
            // A type cpp-httplib does not compress (its compressor would hold
            // the first half back).
            res.set_chunked_content_provider("application/json; charset=utf-8", [this](size_t, httplib::DataSink& sink) {
                sink.write("{\"first\":\"half\",", 16);
                std::unique_lock<std::mutex> lock(mutex_);
                openedInTime_ = changed_.wait_for(lock, 10s, [this] { return open_; });
                lock.unlock();
                sink.write("\"second\":\"half\"}", 16);
                sink.done();
                return true;
            });
        });
        server_.Get("/plain", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        // One request per connection, so that stop() need not wait out idle
        // keep-alive connections of the client.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(2ms);
    }
    ~GatedServer() {
        open();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool openedInTime() {
        std::lock_guard<std::mutex> lock(mutex_);
        return openedInTime_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool openedInTime_ = false;
};

class StreamedAnswer : public ::testing::Test {
protected:
    void TearDown() override { settings::resetToDefaults(); }
};

TEST_F(StreamedAnswer, ReachesItsCompletionBeforeItsLastByteAndKeepsTheOrder) {
    GatedServer server;
    Completions completions;
    Reader reader;
    reader.onRead = [&server](uint64_t) { server.open(); };
    completions.send(server.url("/gated"), "streamed", true, reader);
    completions.send(server.url("/plain"), "after", false);
    const std::vector<Read> done = completions.wait(2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(server.openedInTime()) << "the first half was read before the second was sent";
    EXPECT_EQ(done[0].tag, "streamed");
    EXPECT_TRUE(done[0].streamed);
    EXPECT_EQ(done[0].start, "{\"first\":\"half\",\"second\":\"half\"}");
    EXPECT_EQ(done[0].failure, "");
    EXPECT_EQ(done[1].tag, "after");
    EXPECT_EQ(done[1].start, "{}");
}

// The whole-answer cap does not apply to a streamed body, and memory does
// not grow with it: 64 MiB pass through while the process grows by far less.
TEST_F(StreamedAnswer, IsNotHeldWholeNorRefusedByTheWholeAnswerCap) {
    settings::setAnswerCapBytes(size_t{1} << 20);
    const misbehaving::Server big(mode(Kind::Sized, uint64_t{64} << 20));
    Completions completions;
    completions.send(big.url(), "big", true);
    const std::vector<Read> done = completions.wait(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].streamed);
    EXPECT_EQ(done[0].failure, "");
    EXPECT_EQ(done[0].bytes, uint64_t{64} << 20);
    EXPECT_LT(done[0].peakGrowth, size_t{16} << 20);
}

// A sign-in streams its results answer every time: the transfers go to a kept
// thread instead of a thread started and ended for each answer.
TEST_F(StreamedAnswer, AnswersOneAfterAnotherStartNoThreadEach) {
    const misbehaving::Server server(mode(Kind::Sized, uint64_t{256} << 10));
    Completions completions;
    completions.send(server.url(), "first", true);
    ASSERT_EQ(completions.wait(1).size(), 1u);
    const size_t started = engine::keptThreadsStarted();
    for (int i = 0; i < 20; ++i) completions.send(server.url(), "again", true);
    const std::vector<Read> done = completions.wait(21);
    ASSERT_EQ(done.size(), 21u);
    for (const Read& r : done) {
        EXPECT_TRUE(r.streamed);
        EXPECT_EQ(r.bytes, uint64_t{256} << 10);
    }
    EXPECT_EQ(engine::keptThreadsStarted(), started);
}

TEST_F(StreamedAnswer, EveryEndingReachesTheReaderAndTheQueueGoesOn) {
    constexpr uint64_t kStreamCap = uint64_t{8} << 20;
    const std::string trickled(400, 'x');
    const struct {
        const char* name;
        Mode mode;
        long deadline;
        Reader reader;
        bool streamed;
        long code;
        uint64_t bytes;          // UINT64_MAX: any
        std::string failure;     // a part of it; "" for none
    } cases[] = {
        {"endless stream past the stream cap", mode(Kind::Endless), 60, {}, true, 200, kStreamCap,
         engine::answerOverCapText(kStreamCap)},
        {"trickle past its deadline", mode(Kind::Trickle, 0, trickled), 1, {}, true, 200, UINT64_MAX,
         "deadline"},
        {"cancelled by its reader", mode(Kind::Endless), 60, Reader{1 << 20, 0ms, nullptr}, true, 200,
         UINT64_MAX, ""},
        {"another status arrives whole", mode(Kind::Text, 0, "no such page", 404), 60, {}, false, 404, 12, ""},
        {"an empty body arrives whole", mode(Kind::Text, 0, ""), 60, {}, false, 200, 0, ""},
    };
    const misbehaving::Server good(mode(Kind::Text, 0, "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings::setStreamedAnswerCapBytes(kStreamCap);
        settings::setRequestDeadlineSeconds(c.deadline);
        const misbehaving::Server bad(c.mode);
        Completions completions;
        const auto start = std::chrono::steady_clock::now();
        completions.send(bad.url(), "bad", true, c.reader);
        completions.send(good.url(), "good", true);
        const std::vector<Read> done = completions.wait(2);
        ASSERT_EQ(done.size(), 2u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        EXPECT_EQ(done[0].streamed, c.streamed);
        EXPECT_EQ(done[0].code, c.code);
        if (c.bytes != UINT64_MAX) {
            EXPECT_EQ(done[0].bytes, c.bytes);
        }
        if (c.failure.empty()) {
            EXPECT_EQ(done[0].failure, "");
        } else {
            EXPECT_NE(done[0].failure.find(c.failure), std::string::npos) << done[0].failure;
        }
        EXPECT_EQ(done[1].failure, "");
        EXPECT_EQ(done[1].start, "{}");
    }
}

// A reader that stops while the server sends nothing ends the transfer at
// once: the worker does not wait for the next byte (here 10 s away).
TEST_F(StreamedAnswer, CancelEndsATransferThatWaitsForBytes) {
    GatedServer server;
    Completions completions;
    const auto start = std::chrono::steady_clock::now();
    completions.send(server.url("/gated"), "stops", true, Reader{1, 0ms, nullptr});
    completions.send(server.url("/plain"), "after", false);
    const std::vector<Read> done = completions.wait(2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(done[1].start, "{}");
}

// A long list on a slow link outlasts the request deadline: the deadline of
// a streamed body grows with its bytes (here 1 s + 8 MiB at 4 MiB/s = 3 s)
// while the reader takes about 1.5 s.
TEST_F(StreamedAnswer, DeadlineGrowsWithTheBytesOfTheBody) {
    settings::setRequestDeadlineSeconds(1);
    settings::setTransferFloorBytesPerSecond(4 << 20);
    const misbehaving::Server big(mode(Kind::Sized, uint64_t{8} << 20));
    Completions completions;
    Reader slow;
    slow.pause = 12ms;  // 128 reads of 64 KiB
    completions.send(big.url(), "slow", true, slow);
    const std::vector<Read> done = completions.wait(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].failure, "");
    EXPECT_EQ(done[0].bytes, uint64_t{8} << 20);
}

// Without a thread for the transfer, the answer arrives whole as for any
// other request.
TEST_F(StreamedAnswer, WithoutAThreadTheAnswerArrivesWhole) {
    if (NoThreadStarts::unavailable()) GTEST_SKIP() << "thread stacks are the emulator's";
    GatedServer server;
    server.open();
    Completions completions;
    completions.send(server.url("/plain"), "warm-up", false);  // the worker runs
    ASSERT_EQ(completions.wait(1).size(), 1u);
    std::vector<Read> done;
    {
        engine::endIdleKeptThreads();  // earlier streamed answers left kept threads idle
        const NoThreadStarts noThreads;
        ASSERT_TRUE(noThreads.armed());
        completions.send(server.url("/gated"), "streamed", true);
        done = completions.wait(2);
    }
    ASSERT_EQ(done.size(), 2u);
    EXPECT_FALSE(done[1].streamed);
    EXPECT_TRUE(done[1].succeeded) << done[1].failure;
    EXPECT_EQ(done[1].start, "{\"first\":\"half\",\"second\":\"half\"}");
}

}  // namespace
