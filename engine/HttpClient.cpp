#include "engine/HttpClient.h"

#include <cctype>

#include <curl/curl.h>
#ifdef PARENTS_OPENSSL
#include <openssl/crypto.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Settings.h"
#include "engine/AnswerPipe.h"
#include "engine/CurlHandles.h"
#include "engine/CurlOptions.h"
#include "engine/KeptThreads.h"
#include "engine/Log.h"

namespace engine {
namespace {

// Never destroyed: the worker may read them while the process exits.
std::mutex& limitsLock() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

TransferLimits& limitsValue() {
    static TransferLimits* const limits = new TransferLimits();
    return *limits;
}

// Short enough for the string's own buffer: setting it allocates nothing,
// so it can report a failed allocation.
constexpr const char* kOutOfMemoryText = "out of memory";

// Where the worker collects one answer. The body never grows past the cap.
struct AnswerSink {
    std::vector<char>* body;
    size_t cap;
    CURL* handle;
    bool overCap = false;
};

// Room for the whole answer at its first bytes when the server announced its
// length: a body grown by doubling would hold its last two sizes at once
// while it moves (one and a half times the answer, touched).
void reserveAnnounced(AnswerSink& sink) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return;
    if (length > 0 && static_cast<uint64_t>(length) <= sink.cap) sink.body->reserve(static_cast<size_t>(length));
}

// The capacity for `needed` bytes: doubling from 64 KiB, the last step to
// exactly the cap, so that an answer as large as the cap holds no more than
// the cap (plus, while the last step copies, the half of it it grew from).
size_t grownCapacity(size_t capacity, size_t needed, size_t cap) {
    size_t next = std::max<size_t>(capacity, size_t{64} << 10);
    while (next < needed) next = next > cap / 2 ? cap : next * 2;
    return std::min(next, cap);
}

// libcurl is C: nothing may be thrown through it. An answer beyond the cap,
// or running out of memory for it, aborts the transfer (a short count).
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<AnswerSink*>(user);
    std::vector<char>& body = *sink->body;
    const size_t bytes = size * count;
    if (bytes > sink->cap - body.size()) {
        sink->overCap = true;
        return 0;
    }
    try {
        if (body.capacity() == 0) reserveAnnounced(*sink);
        if (body.size() + bytes > body.capacity()) {
            body.reserve(grownCapacity(body.capacity(), body.size() + bytes, sink->cap));
        }
        body.insert(body.end(), data, data + bytes);
    } catch (...) {
        return 0;
    }
    return bytes;
}

const char* methodName(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::GET: return "GET";
        case HttpRequest::Type::POST: return "POST";
        case HttpRequest::Type::PUT: return "PUT";
        case HttpRequest::Type::DELETE_: break;
    }
    return "DELETE";
}

bool hasContentType(const std::vector<std::string>& headers) {
    static const char kName[] = "content-type:";
    for (const std::string& line : headers) {
        if (line.size() < sizeof(kName) - 1) continue;
        bool same = true;
        for (size_t i = 0; i + 1 < sizeof(kName) && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
        }
        if (same) return true;
    }
    return false;
}

// Sets `handle` (reset first, so the connection cache and TLS sessions are
// kept between requests) up for `request`: address, method, body, headers
// (kept alive in `headers`), limits, TLS and compression. False with
// `failure` set when memory for the headers runs out.
bool setUp(CURL* handle, const HttpRequest& request, HeaderList& headers, char* errorBuffer,
           std::string& failure) {
    curl_easy_reset(handle);
    const TransferLimits limits = transferLimits();

    for (const std::string& line : request.getHeaders()) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            failure = "out of memory building the request headers";
            return false;
        }
        headers.release();
        headers.reset(grown);
    }
    // Bodies are small JSON texts; waiting for a 100-continue only costs time.
    // A request that names no content type goes out without one, instead of
    // with the form type libcurl would add to a POST or PUT.
    std::vector<const char*> suppressed{"Expect:"};
    if (!hasContentType(request.getHeaders())) suppressed.push_back("Content-Type:");
    for (const char* line : suppressed) {
        if (curl_slist* grown = curl_slist_append(headers.get(), line)) {
            headers.release();
            headers.reset(grown);
        }
    }

    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, request.getUrl().c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    applyTlsOptions(handle);
    acceptCompressedAnswers(handle);

    const std::vector<char>& body = request.getRequestData();
    const char* bodyBytes = body.empty() ? "" : body.data();
    const auto bodySize = static_cast<curl_off_t>(body.size());
    switch (request.getRequestType()) {
        case HttpRequest::Type::GET:
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            break;
        case HttpRequest::Type::POST:
            // An empty body still goes out as "Content-Length: 0".
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodyBytes);
            break;
        case HttpRequest::Type::PUT:
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, methodName(request.getRequestType()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodyBytes);
            break;
        case HttpRequest::Type::DELETE_:
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, methodName(request.getRequestType()));
            if (!body.empty()) {
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodyBytes);
            }
            break;
    }
    return true;
}

// The handle must not keep pointers into the frame that set it up.
void detach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
}

std::string transportText(const char* errorBuffer, CURLcode code) {
    return errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
}

// The end of an exchange whose answer was held whole, into `response`.
void finishWhole(CURL* handle, CURLcode code, const char* errorBuffer, const AnswerSink& sink,
                 HttpResponse& response) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.setResponseCode(status);
    response.setSucceed(code == CURLE_OK);
    if (sink.overCap || code == CURLE_FILESIZE_EXCEEDED) {
        // Nothing of a refused answer is kept.
        std::vector<char>().swap(response.responseData());
        response.setErrorBuffer(answerOverCapText(sink.cap));
    } else if (code != CURLE_OK) {
        response.setErrorBuffer(transportText(errorBuffer, code));
    }
}

// Performs one exchange on `handle`, holding the answer whole, and fills
// `response`.
void perform(CURL* handle, const HttpRequest& request, HttpResponse& response) {
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    HeaderList headers;
    std::string failure;
    if (!setUp(handle, request, headers, errorBuffer, failure)) {
        response.setSucceed(false);
        response.setErrorBuffer(failure);
        return;
    }
    // The overall deadline, so that a server trickling bytes (which passes
    // the low-speed check) cannot hold the one worker and every request
    // queued behind it. 0 or less: none.
    const long deadline = settings::requestDeadlineSeconds();
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, deadline > 0 ? deadline * 1000L : 0L);
    // An announced length beyond the cap fails before any byte is kept; the
    // sink stops the others at the cap (the decoded bytes: a small
    // compressed body that expands past the cap stops there too).
    AnswerSink sink{&response.responseData(), settings::answerCapBytes(), handle};
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(handle);
    finishWhole(handle, code, errorBuffer, sink, response);
    detach(handle);
}

// Decoded bytes a streamed answer may have ahead of its reader.
constexpr size_t kStreamBufferBytes = size_t{256} << 10;

// Where the transfer thread of a streamed answer puts its bytes: into the
// pipe once a 2xx answer's body begins, whole into `whole` for any other
// status (which the callback then gets as usual).
struct StreamSink {
    AnswerSink whole;
    AnswerPipe* pipe;
    uint64_t cap;
    uint64_t received = 0;
    long status = 0;  // the answer's status, once decided
    bool decided = false;
    bool streaming = false;
    bool overCap = false;
    bool expired = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastByte{};  // when the transfer ended
};

size_t streamBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<StreamSink*>(user);
    if (!sink->decided) {
        long status = 0;
        curl_easy_getinfo(sink->whole.handle, CURLINFO_RESPONSE_CODE, &status);
        sink->decided = true;
        sink->status = status;
        sink->streaming = status >= 200 && status <= 299;
        if (sink->streaming) sink->pipe->startBody();
    }
    if (!sink->streaming) return appendBody(data, size, count, &sink->whole);
    const size_t bytes = size * count;
    if (bytes > sink->cap - sink->received) {
        sink->overCap = true;
        return 0;
    }
    sink->received += bytes;
    return sink->pipe->write(data, bytes) ? bytes : 0;
}

// Ends a streamed answer its reader cancelled, and keeps its deadline: the
// request deadline plus one second for every transferFloorBytesPerSecond()
// bytes announced or received on the wire, so that a long list on a slow
// link can finish while a server trickling bytes still cannot hold the
// worker.
int streamProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* sink = static_cast<StreamSink*>(user);
    // A reader that stopped ends a transfer that is waiting for bytes, too.
    if (sink->streaming && sink->pipe->cancelled()) return 1;
    const long base = settings::requestDeadlineSeconds();
    if (base <= 0) return 0;
    const auto bytes = static_cast<uint64_t>(std::max<curl_off_t>(std::max(total, now), 0));
    const auto floor = static_cast<uint64_t>(settings::transferFloorBytesPerSecond());
    const auto allowed = std::chrono::seconds(base) + std::chrono::seconds(bytes / floor);
    if (std::chrono::steady_clock::now() - sink->start < allowed) return 0;
    sink->expired = true;
    return 1;
}

// Runs on the transfer thread of a streamed answer: performs the exchange,
// then tells the pipe how it ended. The response's own fields are left to
// the worker (which reads `sink` only after this task has ended).
void performStreamed(CURL* handle, const HttpRequest& request, StreamSink& sink, CURLcode& code,
                     std::string& failure) {
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    HeaderList headers;
    if (!setUp(handle, request, headers, errorBuffer, failure)) {
        code = CURLE_OUT_OF_MEMORY;
        sink.pipe->finish(failure);
        return;
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, streamBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, streamProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    code = curl_easy_perform(handle);
    sink.lastByte = std::chrono::steady_clock::now();
    if (sink.overCap) {
        failure = answerOverCapText(sink.cap);
    } else if (sink.expired) {
        failure = "answer did not finish within its deadline";
    } else if (code != CURLE_OK) {
        failure = transportText(errorBuffer, code);
    }
    detach(handle);
    sink.pipe->finish(code == CURLE_OK ? std::string() : failure);
}

void runCallback(HttpClient* client, const HttpRequest& request, HttpResponse& response) {
    const HttpRequest::Callback& callback = request.getResponseCallback();
    if (!callback) return;
    // A failing completion must not end the worker and strand the queue.
    try {
        callback(client, &response);
    } catch (const std::exception& e) {
        log("HTTP", "response callback of \"%s\" threw: %s", request.getTag().c_str(), e.what());
    } catch (...) {
        log("HTTP", "response callback of \"%s\" threw", request.getTag().c_str());
    }
}

// A request whose 2xx body its callback reads as it arrives. True when the
// callback has run here (on a streamed body); false when `response` holds
// the whole answer (a failure, another status, no body, or no thread for
// the transfer) and the caller runs the callback as usual.
bool exchangeStreamed(HttpClient* client, CURL* handle, const HttpRequest& request,
                      HttpResponse& response) {
    AnswerPipe pipe(kStreamBufferBytes);
    StreamSink sink{AnswerSink{&response.responseData(), settings::answerCapBytes(), handle}, &pipe,
                    settings::streamedAnswerCapBytes()};
    CURLcode code = CURLE_OK;
    std::string failure;
    TaskEnd transfer;
    try {
        transfer = runOnKeptThread([&] { performStreamed(handle, request, sink, code, failure); });
    } catch (const std::system_error&) {
        perform(handle, request, response);
        return false;
    }
    if (!pipe.waitForBody()) {
        transfer.join();
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        response.setResponseCode(status);
        response.setSucceed(code == CURLE_OK);
        if (sink.whole.overCap) {
            std::vector<char>().swap(response.responseData());
            response.setErrorBuffer(answerOverCapText(sink.whole.cap));
        } else if (code != CURLE_OK) {
            response.setErrorBuffer(failure);
        }
        return false;
    }
    // The body streams: the status is known, the rest arrives while the
    // callback reads. Whatever the callback leaves unread is cancelled, and
    // the worker goes on only once the transfer has ended. The transfer
    // thread owns the handle now: the status comes from the sink, written
    // before the pipe's hand-over. (runCallback throws nothing.)
    response.setResponseCode(sink.status);
    response.setSucceed(true);
    response.setBodyStream(&pipe);
    runCallback(client, request, response);
    const auto returned = std::chrono::steady_clock::now();
    pipe.cancel();
    transfer.join();
    response.setBodyStream(nullptr);
    // How long the completion's work outlasted the body: on a slow link
    // the rows are stored as they arrive, so this stays short.
    if (code == CURLE_OK && sink.lastByte <= returned) {
        const auto tail = std::chrono::duration_cast<std::chrono::microseconds>(returned - sink.lastByte);
        log("HTTP", "streamed answer of \"%s\": %llu bytes, completion returned %.1f ms after the last byte",
            request.getTag().c_str(), static_cast<unsigned long long>(sink.received), tail.count() / 1000.0);
    }
    return true;
}

}  // namespace

std::string answerOverCapText(uint64_t cap) {
    return "answer larger than " + std::to_string(cap) + " bytes: transfer stopped";
}

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef PARENTS_OPENSSL
        // OpenSSL would otherwise free its global state in an exit handler
        // while the worker or a detached transfer thread may still be in a
        // TLS exchange (a host that ends with a request in flight), which
        // crashes the process on its way out. Memory goes with the process.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
        curl_global_init(CURL_GLOBAL_ALL);
    });
}

TransferLimits transferLimits() {
    std::lock_guard<std::mutex> guard(limitsLock());
    return limitsValue();
}

void setTransferLimits(TransferLimits limits) {
    std::lock_guard<std::mutex> guard(limitsLock());
    limitsValue() = limits;
}

struct HttpClient::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HttpRequest>> queue;  // guarded by mutex
    bool stopping = false;                           // guarded by mutex
    std::thread worker;                              // started under mutex

    // Starts the worker unless it runs; false when no thread can be started.
    // The caller holds mutex.
    bool startWorker(HttpClient* client);
    void run(HttpClient* client);
};

bool HttpClient::Impl::startWorker(HttpClient* client) {
    if (worker.joinable()) return true;
    try {
        worker = std::thread([this, client] { run(client); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void HttpClient::Impl::run(HttpClient* client) {
    EasyHandle handle(curl_easy_init());
    for (;;) {
        std::shared_ptr<HttpRequest> request;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, nothing left
            request = std::move(queue.front());
            queue.pop_front();
        }
        HttpResponse response(request);
        bool called = false;
        // Running out of memory while setting the request up ends this
        // request as failed; the worker goes on with the next one.
        try {
            if (handle == nullptr) handle.reset(curl_easy_init());
            if (handle == nullptr) {
                response.setErrorBuffer("could not create a transfer handle");
            } else if (request->isStreamedAnswer()) {
                called = exchangeStreamed(client, handle.get(), *request, response);
            } else {
                perform(handle.get(), *request, response);
            }
        } catch (...) {
            std::vector<char>().swap(response.responseData());
            response.setSucceed(false);
            response.setErrorBuffer(kOutOfMemoryText);
        }
        if (!called) runCallback(client, *request, response);
    }
}

HttpClient* HttpClient::getInstance() {
    // Never destroyed: completions may still be running while the process exits.
    static HttpClient* const instance = new HttpClient();
    return instance;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    ensureCurlGlobalInit();
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->startWorker(this);  // else the next send() tries again
}

HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->worker.joinable()) {
        if (impl_->worker.get_id() == std::this_thread::get_id()) {
            impl_->worker.detach();
        } else {
            impl_->worker.join();
        }
    }
}

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (request == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        if (impl_->startWorker(this)) {
            impl_->queue.push_back(std::move(request));
            request = nullptr;
        }
    }
    if (request == nullptr) {
        impl_->wake.notify_one();
        return;
    }
    // No worker thread could be started: the request fails at once, on the
    // caller's thread, instead of waiting in a queue nobody serves.
    HttpResponse response(request);
    response.setErrorBuffer("could not start the request worker");
    runCallback(this, *request, response);
}

void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard<std::mutex> guard(limitsLock());
    limitsValue().connectTimeoutSeconds = seconds;
}

void HttpClient::setLowSpeedAbort(long bytesPerSecond, long seconds) {
    std::lock_guard<std::mutex> guard(limitsLock());
    limitsValue().lowSpeedBytesPerSecond = bytesPerSecond;
    limitsValue().lowSpeedSeconds = seconds;
}

}  // namespace engine
