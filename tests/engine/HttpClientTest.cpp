// The HTTP client against a small server on loopback.
#include "engine/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using namespace std::chrono_literals;

// What the server saw of one request.
struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::string contentLength;  // "" when absent
    std::string contentType;
    // A client may send Expect: 100-continue and hold back the body until the server agrees; the
    // tests want no such header.
    bool expectHeader = false;
};

// Listens on a loopback port for as long as the object lives. The handlers run on the server's own
// threads and record a request before answering it, so once its answer has reached the test, the
// entry is in seen(). httplib serves several connections at once, which is what lets maxActive()
// reveal a client that sends in parallel.
class LoopbackServer {
public:
    LoopbackServer() {
        // The handlers keep copies of this lambda, which points back at the object; the destructor
        // therefore ends the server thread before the members go away.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard<std::mutex> g(mutex_);
            Seen s;
            s.method = req.method;
            s.path = req.path;
            s.body = req.body;
            s.contentLength = req.get_header_value("Content-Length");
            s.contentType = req.get_header_value("Content-Type");
            s.expectHeader = req.has_header("Expect");
            seen_.push_back(s);
        };
        // Sleeps a little so that overlapping requests would show.
        server_.Get(R"(/slow/(\w+))", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The count includes this request. The loop raises the maximum only while that is
            // lower: with now at 2 and prev at 1 it stores 2. If another handler stored first, the
            // failed exchange reloads prev and the comparison decides again.
            const int now = ++active_;
            int prev = maxActive_.load();
            while (now > prev && !maxActive_.compare_exchange_weak(prev, now)) {}
            std::this_thread::sleep_for(30ms);
            --active_;
            res.set_content("slow " + req.matches[1].str(), "text/plain");
        });
        server_.Get("/missing", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        server_.Get("/stall", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Nothing is sent during the sleep, which outlasts the 1 second low-speed limit set by
            // the stall test.
            std::this_thread::sleep_for(2500ms);
            res.set_content("late", "text/plain");
        });
        // Sends back method and body, so a PUT of {"b":1} is answered with PUT:{"b":1} and a
        // DELETE without a body with DELETE: alone.
        auto echo = [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        server_.Get("/echo", echo);
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        server_.Delete("/echo", echo);

        // One request per connection, so that stop() need not wait out idle
        // keep-alive connections of the client.
        server_.set_keep_alive_max_count(1);
        // Bound before the thread starts, so that the port is known and url() can be used as soon
        // as the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The socket already listens; wait (bounded) until the accept loop runs
        // so that stop() cannot race with its start.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(2ms);
    }
    // stop() makes listen_after_bind() return; without it the join would not end, and destroying a
    // thread that is still joinable would terminate the process.
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    // The path has to start with a slash, as it directly follows the port.
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy, so a test can walk through it without holding the lock.
    std::vector<Seen> seen() const {
        std::lock_guard<std::mutex> g(mutex_);
        return seen_;
    }
    // The highest number of /slow/ handlers that ran at once; the other routes are not counted.
    int maxActive() const { return maxActive_.load(); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<int> active_{0};
    std::atomic<int> maxActive_{0};
};

// What one completion saw, copied out of the response.
struct Completion {
    std::string tag;
    std::thread::id thread;
    bool succeeded = false;
    long code = 0;
    std::string body;
    std::string error;
    // Stays -1 when the request carries no int, which is distinct from the default of 0 in
    // makeRequest().
    int userData = -1;
    std::string url;
    // Whether the request still held its callback while that callback was running.
    bool callbackReadable = false;
    bool overlapped = false;
};

// Collects completions; waits are bounded. Held by shared_ptr in each
// callback, so it outlives a completion still returning on the worker.
class Recorder {
public:
    // The entry is stored before the wake-up, and the lock is released first so that the woken
    // thread can take it at once.
    void add(Completion c) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            done_.push_back(std::move(c));
        }
        changed_.notify_all();
    }
    // The count is the total since the recorder was made, not the number of new arrivals. The
    // predicate is tested before sleeping, so earlier completions are included; false means that
    // the limit ran out first.
    bool waitFor(size_t count, std::chrono::seconds limit = 20s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done_.size() >= count; });
    }
    std::vector<Completion> done() const {
        std::lock_guard<std::mutex> g(mutex_);
        return done_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Completion> done_;
};

// Builds a request whose completion records into `recorder`; `extra` runs
// inside the completion (on the worker thread) after recording.
std::shared_ptr<HttpRequest> makeRequest(const std::shared_ptr<Recorder>& recorder, const std::string& url, const std::string& tag,
                                         HttpRequest::Type type = HttpRequest::Type::GET, int userData = 0,
                                         std::function<void(HttpClient*)> extra = nullptr) {
    auto request = std::make_shared<HttpRequest>();
    request->setRequestType(type);
    request->setUrl(url);
    request->setTag(tag);
    request->setUserData(userData);
    // One counter for the requests of all tests, since they share one client. A value above 1
    // after the increment means that another completion is still inside.
    static std::atomic<int> inCallback{0};
    request->setResponseCallback([recorder, extra](HttpClient* client, HttpResponse* response) {
        const bool overlapped = ++inCallback > 1;
        Completion c;
        HttpRequest* req = response->getHttpRequest();
        c.tag = req->getTag();
        c.thread = std::this_thread::get_id();
        c.succeeded = response->isSucceed();
        c.code = response->getResponseCode();
        c.body.assign(response->getResponseData().begin(), response->getResponseData().end());
        c.error = response->getErrorBuffer();
        // The pointer form of any_cast gives null when the type does not match, where the
        // reference form would throw.
        if (const int* v = std::any_cast<int>(&req->getUserData())) c.userData = *v;
        c.url = req->getUrl();
        c.callbackReadable = static_cast<bool>(req->getResponseCallback());
        c.overlapped = overlapped;
        // Lowered before `extra` runs, because that may throw: a skipped decrement would leave the
        // counter at 1 and mark later completions as overlapped.
        --inCallback;
        // From here on the waiting test may go ahead while `extra` is still running, so `extra`
        // should capture what it needs by value.
        recorder->add(std::move(c));
        if (extra) extra(client);
    });
    return request;
}

std::vector<std::string> tagsOf(const std::vector<Completion>& done) {
    std::vector<std::string> tags;
    for (const Completion& c : done) tags.push_back(c.tag);
    return tags;
}

// A loopback port on which nothing listens: bound once, then closed.
int unusedPort() {
    // Use the returned port soon: after the close the system may give it to another socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one, and getsockname() then tells which it took.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Evaluated from left to right, so bind() is reached only with a valid descriptor. A failure
    // gives -1, which the caller rejects by requiring a port above 0.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Each request carries its number in the path, the tag and the user data, so a mix-up shows:
// number 3 has to return with tag r3, body "slow r3" and user data 103. Overlap is checked from
// both ends, by the counter in the callbacks and by the server's maximum.
TEST(HttpClientTest, CompletionsArriveOneAtATimeInOrderOnTheWorkerThread) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient* client = HttpClient::getInstance();
    const int count = 6;
    for (int i = 0; i < count; ++i) {
        const std::string tag = "r" + std::to_string(i);
        client->send(makeRequest(recorder, server.url("/slow/" + tag), tag, HttpRequest::Type::GET, 100 + i));
    }
    ASSERT_TRUE(recorder->waitFor(count));
    const std::vector<Completion> done = recorder->done();
    ASSERT_EQ(done.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Completion& c = done[i];
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(c.tag, "r" + std::to_string(i));
        EXPECT_TRUE(c.succeeded);
        EXPECT_EQ(c.code, 200);
        EXPECT_EQ(c.body, "slow r" + std::to_string(i));
        EXPECT_EQ(c.userData, 100 + i);
        EXPECT_EQ(c.url, server.url("/slow/r" + std::to_string(i)));
        EXPECT_TRUE(c.callbackReadable);
        EXPECT_TRUE(c.error.empty()) << c.error;
        EXPECT_FALSE(c.overlapped);
        EXPECT_EQ(c.thread, done[0].thread);
    }
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
    EXPECT_EQ(server.maxActive(), 1) << "requests went out in parallel";
}

TEST(HttpClientTest, RequestSentFromACompletionQueuesBehindThoseWaiting) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient* client = HttpClient::getInstance();
    // Built here and captured by value, so that the completion on the worker thread does not touch
    // the server object.
    const std::string lateUrl = server.url("/slow/late");
    client->send(makeRequest(recorder, server.url("/slow/a"), "a", HttpRequest::Type::GET, 0,
                             [recorder, lateUrl](HttpClient* c) { c->send(makeRequest(recorder, lateUrl, "late")); }));
    // The answer to a takes at least 30 ms, which leaves time to queue b and c before its
    // completion sends late. A client that put such a request in front would give a, late, b, c.
    client->send(makeRequest(recorder, server.url("/slow/b"), "b"));
    client->send(makeRequest(recorder, server.url("/slow/c"), "c"));
    // Four, not three: the wait has to cover the request sent from the completion as well, or the
    // server would be torn down under it.
    ASSERT_TRUE(recorder->waitFor(4));
    EXPECT_EQ(tagsOf(recorder->done()), (std::vector<std::string>{"a", "b", "c", "late"}));
}

TEST(HttpClientTest, NotFoundIsAnAnswerWithStatusAndBody) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient::getInstance()->send(makeRequest(recorder, server.url("/missing"), "missing"));
    ASSERT_TRUE(recorder->waitFor(1));
    const Completion c = recorder->done().at(0);
    // Success means that an HTTP answer arrived, whatever its status; a caller has to look at the
    // code to tell 404 from 200.
    EXPECT_TRUE(c.succeeded);
    EXPECT_EQ(c.code, 404);
    EXPECT_EQ(c.body, "no such page");
    EXPECT_TRUE(c.error.empty()) << c.error;
}

TEST(HttpClientTest, RefusedConnectionFailsQuicklyWithTheTransportMessage) {
    const int port = unusedPort();
    ASSERT_GT(port, 0);
    auto recorder = std::make_shared<Recorder>();
    const auto start = std::chrono::steady_clock::now();
    HttpClient::getInstance()->send(
        makeRequest(recorder, "http://127.0.0.1:" + std::to_string(port) + "/x", "refused", HttpRequest::Type::GET, 7));
    ASSERT_TRUE(recorder->waitFor(1, 10s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const Completion c = recorder->done().at(0);
    EXPECT_FALSE(c.succeeded);
    EXPECT_FALSE(c.error.empty());
    // No status line was received, so the code stays 0, while the user data still reaches the
    // failed completion.
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.userData, 7);
    // A closed loopback port refuses at once; the bound tells this apart from a client that sits
    // out a longer connect timeout.
    EXPECT_LT(elapsed, 3s);
}

TEST(HttpClientTest, MethodsHeadersAndBodiesGoOutAsSet) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient* client = HttpClient::getInstance();
    struct Case {
        HttpRequest::Type type;
        std::string body;
        bool withHeader;
        std::string method;
        std::string contentLength;
    };
    // The lengths count bytes, not characters: the first POST body has 8 ASCII bytes and two
    // Korean syllables of 3 bytes each in UTF-8, 14 in all. An empty POST or PUT still has to
    // announce 0, while GET and DELETE without a body send no length.
    const std::vector<Case> cases = {
        {HttpRequest::Type::GET, "", false, "GET", ""},
        {HttpRequest::Type::POST, "{\"a\":\"가나\"}", true, "POST", "14"},
        {HttpRequest::Type::POST, "", true, "POST", "0"},
        {HttpRequest::Type::PUT, "{\"b\":1}", true, "PUT", "7"},
        {HttpRequest::Type::PUT, "", false, "PUT", "0"},
        {HttpRequest::Type::DELETE_, "", false, "DELETE", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto request = makeRequest(recorder, server.url("/echo"), std::to_string(i), cases[i].type);
        if (cases[i].withHeader) request->setHeaders({"Content-Type: application/json; charset=utf-8"});
        // Called for the empty bodies too, GET included, so a body of size 0 must not change the
        // method or add a length to a GET.
        request->setRequestData(cases[i].body.data(), cases[i].body.size());
        client->send(request);
    }
    ASSERT_TRUE(recorder->waitFor(cases.size()));
    const std::vector<Seen> seen = server.seen();
    const std::vector<Completion> done = recorder->done();
    // The comparison by index relies on the client sending one request at a time in queue order. A
    // lost or repeated request already shows here.
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(seen[i].method, cases[i].method);
        EXPECT_EQ(seen[i].body, cases[i].body);
        EXPECT_EQ(seen[i].contentLength, cases[i].contentLength);
        EXPECT_FALSE(seen[i].expectHeader);
        // Without a header of its own a request claims no content type at all.
        EXPECT_EQ(seen[i].contentType, cases[i].withHeader ? "application/json; charset=utf-8" : "");
        EXPECT_EQ(done[i].body, cases[i].method + ":" + cases[i].body);
    }
}

TEST(HttpClientTest, StalledAnswerIsAbortedAndTheQueueGoesOn) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient* client = HttpClient::getInstance();
    // The limits outlive this test because the client is shared, so they are saved here and put
    // back below.
    const engine::TransferLimits saved = engine::transferLimits();
    // Less than 1 byte a second for 1 second ends a transfer. The /stall route is silent for 2.5
    // seconds and gets cut off, while /slow/after pauses for only 30 ms and passes.
    client->setLowSpeedAbort(1, 1);
    client->send(makeRequest(recorder, server.url("/stall"), "stall"));
    client->send(makeRequest(recorder, server.url("/slow/after"), "after"));
    ASSERT_TRUE(recorder->waitFor(2));
    // Put back only once both transfers are over, so that both run under the short limit.
    engine::setTransferLimits(saved);
    const std::vector<Completion> done = recorder->done();
    EXPECT_EQ(done[0].tag, "stall");
    EXPECT_FALSE(done[0].succeeded);
    EXPECT_FALSE(done[0].error.empty());
    EXPECT_EQ(done[1].tag, "after");
    EXPECT_TRUE(done[1].succeeded);
}

TEST(HttpClientTest, ThrowingCompletionDoesNotStopTheWorker) {
    LoopbackServer server;
    auto recorder = std::make_shared<Recorder>();
    HttpClient* client = HttpClient::getInstance();
    // The exception leaves the callback after the completion was recorded, so the entry "throw" is
    // expected in the list all the same.
    client->send(makeRequest(recorder, server.url("/slow/throw"), "throw", HttpRequest::Type::GET, 0,
                             [](HttpClient*) { throw std::runtime_error("completion failed"); }));
    client->send(makeRequest(recorder, server.url("/slow/next"), "next"));
    // The second entry is the proof, as it can only come from a worker that outlived the
    // exception.
    ASSERT_TRUE(recorder->waitFor(2));
    EXPECT_EQ(tagsOf(recorder->done()), (std::vector<std::string>{"throw", "next"}));
}

TEST(HttpClientTest, TransferLimitsAreSharedAndSettable) {
    const engine::TransferLimits saved = engine::transferLimits();
    HttpClient::getInstance()->setTimeoutForConnect(4);
    HttpClient::getInstance()->setLowSpeedAbort(10, 20);
    // Set through the client but read through the free function, which shows that both reach the
    // same limits. This is a copy, so putting the old values back next does not alter what is
    // checked.
    const engine::TransferLimits now = engine::transferLimits();
    engine::setTransferLimits(saved);
    EXPECT_EQ(now.connectTimeoutSeconds, 4);
    EXPECT_EQ(now.lowSpeedBytesPerSecond, 10);
    EXPECT_EQ(now.lowSpeedSeconds, 20);
}

}  // namespace
