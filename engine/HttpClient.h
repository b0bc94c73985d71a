#pragma once
// Asynchronous HTTP client with one worker thread and a FIFO queue.
//
// send() returns at once; the worker sends queued requests one at a time, in
// the order they were queued, and runs each request's response callback on the
// worker thread right after the answer (or the transport failure), before the
// next request goes out. A request sent from inside a callback queues behind
// those already waiting. Every transfer has a connect time-out, a low-speed
// abort and an overall deadline (settings::requestDeadlineSeconds()), so
// nothing hangs and a server trickling bytes cannot hold the worker. An answer
// body larger than settings::answerCapBytes() (decoded) ends the transfer at
// once and fails it as a transport failure (isSucceed() false, no body kept);
// so does running out of memory while the request is set up. Every request
// asks for gzip or deflate and sees the decoded body, and speaks https with
// verified certificates (engine/CurlOptions.h). The one handle of the worker
// keeps its connections and TLS sessions between requests.
//
// A request marked setStreamedAnswer(true) hands its answer to the callback
// as soon as the first body bytes of a 2xx answer are in: the callback reads
// the rest from getBodyStream() while the transfer runs on a thread of its
// own (a kept one, engine/KeptThreads.h), through a bounded buffer, and the
// worker takes the next request only after the callback returned (and the
// transfer ended). Such a body has no whole-answer cap but
// settings::streamedAnswerCapBytes(), and a deadline that grows with its
// bytes on the wire. Any other answer of such a request (a failure, another
// status, an empty body) arrives whole as usual; so does every answer when
// no kept thread is idle and none can be started.
// send() may be called from any thread.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BodyStream.h"

namespace engine {

class HttpClient;
class HttpResponse;

class HttpRequest {
public:
    enum class Type { GET, POST, PUT, DELETE_ };
    using Callback = std::function<void(HttpClient*, HttpResponse*)>;

    void setRequestType(Type t) { type_ = t; }
    Type getRequestType() const { return type_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& getUrl() const { return url_; }
    // Whole header lines, e.g. "Content-Type: application/json; charset=utf-8".
    void setHeaders(std::vector<std::string> headers) { headers_ = std::move(headers); }
    const std::vector<std::string>& getHeaders() const { return headers_; }
    void setRequestData(const char* data, size_t size) { data_.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return data_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    const std::string& getTag() const { return tag_; }
    void setUserData(std::any data) { userData_ = std::move(data); }
    const std::any& getUserData() const { return userData_; }
    void setResponseCallback(Callback cb) { callback_ = std::move(cb); }
    const Callback& getResponseCallback() const { return callback_; }
    // The callback reads a 2xx answer's body as it arrives (see above).
    void setStreamedAnswer(bool streamed) { streamed_ = streamed; }
    bool isStreamedAnswer() const { return streamed_; }

private:
    Type type_ = Type::GET;
    std::string url_;
    std::vector<std::string> headers_;
    std::vector<char> data_;
    std::string tag_;
    std::any userData_;
    Callback callback_;
    bool streamed_ = false;
};

class HttpResponse {
public:
    explicit HttpResponse(std::shared_ptr<HttpRequest> request) : request_(std::move(request)) {}
    HttpRequest* getHttpRequest() const { return request_.get(); }
    // False when no HTTP answer came (refused, time-out, DNS, ...).
    bool isSucceed() const { return succeed_; }
    const std::vector<char>& getResponseData() const { return data_; }
    long getResponseCode() const { return code_; }
    // The transport's message when isSucceed() is false; otherwise usually empty.
    const std::string& getErrorBuffer() const { return error_; }
    // The body still arriving, for a streamed answer (getResponseData() is
    // then empty); null otherwise. Valid during the callback only.
    BodyStream* getBodyStream() const { return stream_; }
    void setBodyStream(BodyStream* stream) { stream_ = stream; }

    void setSucceed(bool s) { succeed_ = s; }
    std::vector<char>& responseData() { return data_; }
    void setResponseCode(long c) { code_ = c; }
    void setErrorBuffer(std::string e) { error_ = std::move(e); }

private:
    std::shared_ptr<HttpRequest> request_;
    bool succeed_ = false;
    std::vector<char> data_;
    long code_ = 0;
    std::string error_;
    BodyStream* stream_ = nullptr;
};

class HttpClient {
public:
    // The shared client; created on first use, never destroyed.
    static HttpClient* getInstance();

    // Queues the request; the client keeps it alive until its callback returned.
    // When the worker thread cannot be started (now or when the client was
    // created), the callback runs at once on the caller's thread with a
    // failed response ("could not start the request worker").
    void send(std::shared_ptr<HttpRequest> request);

    // Transfer limits (seconds). Defaults: connect 10, abort when slower than
    // 1 byte/s for 30 s.
    void setTimeoutForConnect(int seconds);
    void setLowSpeedAbort(long bytesPerSecond, long seconds);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

private:
    HttpClient();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The error text of an answer refused for passing the cap of `cap` bytes.
std::string answerOverCapText(uint64_t cap);

// Calls curl_global_init exactly once, before any transfer thread starts.
// Every user of libcurl calls this first.
void ensureCurlGlobalInit();

// Transfer limits shared by every libcurl transfer of the process (requests,
// uploads, downloads, content packages).
struct TransferLimits {
    long connectTimeoutSeconds = 10;
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
};
TransferLimits transferLimits();
void setTransferLimits(TransferLimits limits);

}  // namespace engine
