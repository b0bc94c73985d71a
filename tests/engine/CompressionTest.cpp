// Compressed answers: every request asks for gzip and deflate, the body is
// decoded before anything sees it, whole answers and streamed ones alike,
// and the answer cap counts decoded bytes, so that a small gzip body that
// expands past the cap stops there with bounded memory.
#include <zlib.h>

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

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using namespace std::chrono_literals;

// `text` repeated `times` times, compressed in gzip's wrapping or in
// zlib's (what HTTP calls deflate), without holding the repeated text.
std::string compressed(const std::string& text, bool gzip, int times = 1) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::vector<char> buffer(1 << 16);
    for (int i = 0; i < times; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
    }
    deflateEnd(&z);
    return out;
}

// The peak resident memory of this process so far, in KiB (VmHWM).
long peakKiB() {
    long kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f)) {
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
        }
        std::fclose(f);
    }
    return kib;
}

const std::string kJson = [] {
    std::string rows;
    for (int i = 0; i < 2000; ++i) rows += (i ? "," : "") + std::string("{\"row\":") + std::to_string(i) + "}";
    return "{\"rows\":[" + rows + "]}";
}();

// Answers each path with the body compressed as named, whatever the
// request asked for, and keeps the Accept-Encoding it saw last.
class CompressingServer {
public:
    CompressingServer() : gzipJson_(compressed(kJson, true)), deflateJson_(compressed(kJson, false)),
                          gzipBomb_(compressed(std::string(size_t{1} << 20, ' '), true, 64)) {  // 64 MiB of blanks
        auto answer = [this](const std::string& body, const char* encoding) {
            return [this, body, encoding](const httplib::Request& req, httplib::Response& res) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    accepted_ = req.get_header_value("Accept-Encoding");
                }
                if (encoding[0] != '\0') res.set_header("Content-Encoding", encoding);
                res.set_content(body, "application/json; charset=utf-8");
            };
        };
        server_.Get("/gzip", answer(gzipJson_, "gzip"));
        server_.Get("/deflate", answer(deflateJson_, "deflate"));
        server_.Get("/identity", answer(kJson, ""));
        server_.Get("/bomb", answer(gzipBomb_, "gzip"));
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(2ms);
    }
    ~CompressingServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string accepted() {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted_;
    }
    size_t bombBytes() const { return gzipBomb_.size(); }

private:
    const std::string gzipJson_, deflateJson_, gzipBomb_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string accepted_;
};

struct Answer {
    bool succeeded = false;
    bool streamed = false;
    std::string body;
    std::string error;
};

// Sends one request and returns what its completion saw (reading a
// streamed body to its end).
Answer exchange(const std::string& url, bool streamed) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        Answer answer;
    };
    auto shared = std::make_shared<Shared>();
    auto request = std::make_shared<HttpRequest>();
    request->setUrl(url);
    request->setStreamedAnswer(streamed);
    request->setResponseCallback([shared](HttpClient*, HttpResponse* response) {
        Answer a;
        a.succeeded = response->isSucceed();
        a.error = response->getErrorBuffer();
        if (engine::BodyStream* stream = response->getBodyStream()) {
            a.streamed = true;
            char buffer[16 << 10];
            while (const size_t n = stream->read(buffer, sizeof(buffer))) a.body.append(buffer, n);
            a.error = stream->failure();
        } else {
            a.body.assign(response->getResponseData().begin(), response->getResponseData().end());
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->answer = std::move(a);
        shared->done = true;
        shared->changed.notify_all();
    });
    HttpClient::getInstance()->send(request);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait_for(lock, 60s, [&] { return shared->done; });
    return shared->answer;
}

TEST(Compression, AnswersAreAskedForCompressedAndDecodedWholeOrStreamed) {
    CompressingServer server;
    for (const char* path : {"/gzip", "/deflate", "/identity"}) {
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(path) + (streamed ? " streamed" : " whole"));
            const Answer a = exchange(server.url(path), streamed);
            EXPECT_TRUE(a.succeeded) << a.error;
            EXPECT_EQ(a.streamed, streamed);
            EXPECT_EQ(a.error, "");
            EXPECT_EQ(a.body, kJson);
            EXPECT_NE(server.accepted().find("gzip"), std::string::npos) << server.accepted();
            EXPECT_NE(server.accepted().find("deflate"), std::string::npos) << server.accepted();
        }
    }
}

// 64 KiB on the wire, 64 MiB decoded: the cap of 4 MiB stops the transfer
// at the cap, keeps nothing of it and never holds the 64 MiB (the process's
// peak grows by less than 16 MiB; under a sanitizer, whose shadow memory
// grows with every byte touched, by less than 64 MiB, still below what
// holding the body would take).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define PARENTS_SHADOW_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define PARENTS_SHADOW_MEMORY 1
#endif
#ifdef PARENTS_SHADOW_MEMORY
constexpr long kPeakGrowthBoundKiB = 64 << 10;
#else
constexpr long kPeakGrowthBoundKiB = 16 << 10;
#endif

TEST(Compression, AGzipBodyExpandingPastTheCapStopsAtTheCap) {
    constexpr size_t kCap = size_t{4} << 20;
    settings::setAnswerCapBytes(kCap);
    CompressingServer server;
    ASSERT_LT(server.bombBytes(), kCap / 16);
    const long before = peakKiB();
    const Answer a = exchange(server.url("/bomb"), false);
    const long growth = peakKiB() - before;
    settings::resetToDefaults();
    std::printf("gzip body of %zu bytes, 64 MiB decoded, cap %zu: peak grew by %ld KiB\n", server.bombBytes(),
                kCap, growth);
    EXPECT_FALSE(a.succeeded);
    EXPECT_EQ(a.error, engine::answerOverCapText(kCap));
    EXPECT_EQ(a.body.size(), 0u);
    EXPECT_LT(growth, kPeakGrowthBoundKiB);
}

}  // namespace
