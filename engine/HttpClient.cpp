#include "engine/HttpClient.h"

#include <cctype>

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "engine/Log.h"

namespace engine {
namespace {

std::mutex& limitsLock() {
    static std::mutex m;
    return m;
}

TransferLimits& limitsValue() {
    static TransferLimits limits;
    return limits;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl is C: nothing may be thrown through it. Running out of memory for
// an answer aborts the transfer (a short count) instead.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::vector<char>*>(user);
    const size_t bytes = size * count;
    try {
        body->insert(body->end(), data, data + bytes);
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

// Performs one exchange on `handle` (reset first, so the connection cache is
// kept between requests) and fills `response`.
void perform(CURL* handle, const HttpRequest& request, HttpResponse& response) {
    curl_easy_reset(handle);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const TransferLimits limits = transferLimits();

    HeaderList headers;
    for (const std::string& line : request.getHeaders()) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown == nullptr) {
            response.setSucceed(false);
            response.setErrorBuffer("out of memory building the request headers");
            return;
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
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.responseData());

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

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.setResponseCode(status);
    response.setSucceed(code == CURLE_OK);
    if (code != CURLE_OK) {
        response.setErrorBuffer(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    }
    // The handle must not keep pointers into this frame.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
}

}  // namespace

void ensureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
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
    std::thread worker;

    void run(HttpClient* client);
};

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
        if (handle == nullptr) handle.reset(curl_easy_init());
        if (handle == nullptr) {
            response.setErrorBuffer("could not create a transfer handle");
        } else {
            perform(handle.get(), *request, response);
        }
        const HttpRequest::Callback& callback = request->getResponseCallback();
        if (!callback) continue;
        // A failing completion must not end the worker and strand the queue.
        try {
            callback(client, &response);
        } catch (const std::exception& e) {
            log("HTTP", "response callback of \"%s\" threw: %s", request->getTag().c_str(), e.what());
        } catch (...) {
            log("HTTP", "response callback of \"%s\" threw", request->getTag().c_str());
        }
    }
}

HttpClient* HttpClient::getInstance() {
    // Never destroyed: completions may still be running while the process exits.
    static HttpClient* const instance = new HttpClient();
    return instance;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    ensureCurlGlobalInit();
    impl_->worker = std::thread([this] { impl_->run(this); });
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
        impl_->queue.push_back(std::move(request));
    }
    impl_->wake.notify_one();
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
