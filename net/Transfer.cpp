// File transfer: multipart uploads and plain downloads with libcurl, each on a
// detached thread of its own that ends by calling the completion exactly once.
// Every upload collects its answer in its own buffers (at most the answer cap),
// so overlapping uploads never mix their answers. Both kinds keep the
// low-speed abort, end at a deadline that grows with the file's size, and
// speak https with verified certificates (engine/CurlOptions.h); an
// upload's answer may come compressed. An upload tells its progress (the
// form's bytes on their way) while it runs; its socket holds few unsent
// bytes, so that the count follows the wire on a slow uplink.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <rapidjson/document.h>

#include "base/FileCloser.h"
#include "base/IFHelper.h"
#include "base/JsonParser.h"
#include "base/Settings.h"
#include "engine/CurlHandles.h"
#include "engine/CurlOptions.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "net/Completion.h"
#include "net/Endpoints.h"
#include "net/Exchange.h"
#include "net/HTTPInterface.h"
#include "net/JsonRead.h"

namespace {

using net_detail::deliver;

constexpr const char* kNoFileText = "error : 해당 경로에 파일이 없습니다.";
// No file was written at the path: not a file name, not openable, or gone.
constexpr const char* kNoFileWrittenText = "error : 파일이 다운되지 않았습니다.";
// A 200 answer to an upload whose body is not a JSON object.
constexpr const char* kUnreadableUploadAnswerText = "the upload answer is not JSON";
// The upload's own connect limit; a shorter process-wide limit wins.
constexpr long kUploadConnectTimeoutSeconds = 5;

// Seconds a transfer of `bytes` may take in all: the request deadline plus
// one second for every transferFloorBytesPerSecond() bytes. 0: no deadline.
long transferDeadlineSeconds(curl_off_t bytes) {
    const long base = settings::requestDeadlineSeconds();
    if (base <= 0) return 0;
    return base + static_cast<long>(std::max<curl_off_t>(bytes, 0) /
                                    settings::transferFloorBytesPerSecond());
}

// A download's size is known only once the answer's length arrives (if at
// all), so its deadline is checked while it runs, against the larger of the
// announced and the received byte count.
struct DownloadClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool expired = false;
};

int downloadProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* clock = static_cast<DownloadClock*>(user);
    const long deadline = transferDeadlineSeconds(std::max(total, now));
    if (deadline <= 0) return 0;
    const auto elapsed = std::chrono::steady_clock::now() - clock->start;
    if (elapsed < std::chrono::seconds(deadline)) return 0;
    clock->expired = true;
    return 1;
}

// What an upload has told its progress function: the bytes sent never go
// back (libcurl's count would, were it to rewind the form), and while they
// move they are told at most every kUploadProgressInterval, so that a
// screen polling the facade sees them move on a slow uplink without a
// report for every chunk on a fast one.
constexpr std::chrono::milliseconds kUploadProgressInterval{100};

struct UploadMeter {
    UploadProgressCallback report = nullptr;
    curl_off_t sent = 0;   // as last told
    curl_off_t total = 0;  // as last told
    curl_off_t seenSent = 0;
    curl_off_t seenTotal = 0;
    std::chrono::steady_clock::time_point toldAt{};

    void tell(curl_off_t nowSent, curl_off_t nowTotal) {
        sent = nowSent;
        total = nowTotal;
        toldAt = std::chrono::steady_clock::now();
        if (report) report(static_cast<long long>(sent), static_cast<long long>(total));
    }
    // The final count after a 200 answer: all of the form went out.
    void tellDone(curl_off_t uploaded) {
        const curl_off_t whole = std::max({seenTotal, seenSent, uploaded});
        tell(whole, whole);
    }
};

int uploadProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* meter = static_cast<UploadMeter*>(user);
    meter->seenSent = std::max(meter->seenSent, ulnow);
    if (ultotal > 0) meter->seenTotal = ultotal;
    if (meter->seenSent == meter->sent && meter->seenTotal == meter->total) return 0;
    const bool whole = meter->seenTotal > 0 && meter->seenSent >= meter->seenTotal;
    if (!whole && std::chrono::steady_clock::now() - meter->toldAt < kUploadProgressInterval) return 0;
    meter->tell(meter->seenSent, meter->seenTotal);
    return 0;
}

// Bytes an upload's socket may hold that have not yet gone on the wire.
// libcurl counts a byte as sent once the kernel took it; without a limit the
// send buffer takes a good part of a photo at once on a slow uplink, so that
// the count runs seconds ahead of the wire and then stands still at the end.
// libcurl's own upload buffer is cut to the same size, so that the count
// moves in steps of at most that many bytes (a quarter of a second on a
// 0.5 Mbit/s uplink) instead of 64 KiB.
constexpr int kUploadUnsentBytes = 16 * 1024;

int limitUnsentBytes(void*, curl_socket_t socket, curlsocktype purpose) {
#ifdef TCP_NOTSENT_LOWAT
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int bytes = kUploadUnsentBytes;
        // Where the kernel refuses the limit the count only runs ahead.
        (void)setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes);
    }
#else
    (void)socket;
    (void)purpose;
#endif
    return CURL_SOCKOPT_OK;
}

// Trampolines with the exact shape libcurl calls.
size_t headerSink(char* ptr, size_t size, size_t count, void* userp) {
    return HTTPInterface::post_response_header(ptr, size, count, userp);
}
size_t bodySink(char* ptr, size_t size, size_t count, void* userp) {
    return HTTPInterface::post_response_body(ptr, size, count, userp);
}
size_t fileSink(char* ptr, size_t size, size_t count, void* userp) {
    return HTTPInterface::write_data(ptr, size, count, static_cast<FILE*>(userp));
}

// Starts the body of a transfer on a detached thread. When no thread can be
// started the caller's completion gets the failure at once, on the caller's
// thread, so that the process does not wait for a transfer that never ran.
template <typename Body>
void startTransfer(Body body, const char* tag, ResponseCallback callback) {
    try {
        // The transfer's completion runs with the number of the process that
        // started it.
        std::thread([exchange = net::sendingExchange(), body = std::move(body)]() mutable {
            net::ExchangeScope scope(exchange);
            body();
        }).detach();
    } catch (const std::exception& e) {
        ResponseData data;
        data.tag = tag;
        data.error_message = std::string("could not start the transfer: ") + e.what();
        deliver(callback, data);
    }
}

void applyLimits(CURL* handle, long connectTimeoutSeconds) {
    const engine::TransferLimits limits = engine::transferLimits();
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
}

std::string errorText(const char* buffer, CURLcode code) {
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

size_t HTTPInterface::write_data(void* ptr, size_t size, size_t count, FILE* stream) {
    if (stream == nullptr) return 0;
    return std::fwrite(ptr, size, count, stream);
}

namespace {

// Appends to one of the answer's texts. Nothing may be thrown through
// libcurl: beyond the cap, or without memory, the transfer aborts (a short
// count).
size_t appendAnswer(UploadAnswerBuffers& answer, std::string& text, const void* ptr,
                    size_t count) {
    const size_t held = answer.headerText.size() + answer.bodyText.size();
    if (count > answer.cap || held > answer.cap - count) {
        answer.overCap = true;
        return 0;
    }
    try {
        text.append(static_cast<const char*>(ptr), count);
    } catch (...) {
        return 0;
    }
    return count;
}

}  // namespace

size_t HTTPInterface::post_response_header(void* ptr, size_t, size_t count, void* userp) {
    if (userp == nullptr) return static_cast<size_t>(-1);
    auto* answer = static_cast<UploadAnswerBuffers*>(userp);
    return appendAnswer(*answer, answer->headerText, ptr, count);
}

size_t HTTPInterface::post_response_body(void* ptr, size_t, size_t count, void* userp) {
    if (userp == nullptr) return static_cast<size_t>(-1);
    auto* answer = static_cast<UploadAnswerBuffers*>(userp);
    return appendAnswer(*answer, answer->bodyText, ptr, count);
}

void HTTPInterface::fileUpload(int customer_no, const std::string& path,
                               ResponseCallback callback, UploadProgressCallback progress) {
    uploadFile(endpoints::kFileUpload, customer_no, path, callback, progress);
}

void HTTPInterface::profileUpload(int customer_no, const std::string& path,
                                  ResponseCallback callback, UploadProgressCallback progress) {
    uploadFile(endpoints::kProfileUpload, customer_no, path, callback, progress);
}

void HTTPInterface::uploadFile(const char* urlTemplate, int customer_no, const std::string& path,
                               ResponseCallback callback, UploadProgressCallback progress) {
    // The size tells whether there is anything to send, without reading a
    // whole video into memory.
    if (engine::FileUtils::getInstance()->getFileSize(path) <= 0) {
        ResponseData data;
        data.error_message = kNoFileText;
        deliver(callback, data);
        return;
    }
    const std::string url =
        IFHelper::format(urlTemplate, settings::apiBaseUrl().c_str(), customer_no);
    engine::ensureCurlGlobalInit();
    startTransfer(
        [this, url, path, tag = std::string(urlTemplate), callback, progress] {
            ThreadUpload(url, std::string(), path, tag, callback, progress);
        },
        urlTemplate, callback);
}

void HTTPInterface::ThreadUpload(std::string url, std::string postFields, std::string path,
                                 std::string tag, ResponseCallback callback,
                                 UploadProgressCallback progress) {
    ResponseData data;
    try {
        data.tag = tag;
        UploadAnswerBuffers answer;
        answer.cap = settings::answerCapBytes();
        engine::EasyHandle handle(curl_easy_init());
        if (handle) {
            CURL* h = handle.get();
            char errorBuffer[CURL_ERROR_SIZE] = {};
            engine::HeaderList headers(curl_slist_append(nullptr, "Expect:"));
            engine::MimeForm form(curl_mime_init(h));
            curl_mimepart* part = curl_mime_addpart(form.get());
            curl_mime_name(part, "file");
            curl_mime_filedata(part, path.c_str());

            curl_easy_setopt(h, CURLOPT_URL, url.c_str());
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, headerSink);
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, bodySink);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, postFields.c_str());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(postFields.size()));
            applyLimits(h, std::min(kUploadConnectTimeoutSeconds,
                                    engine::transferLimits().connectTimeoutSeconds));
            engine::applyTlsOptions(h);
            engine::acceptCompressedAnswers(h);
            curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
            const long deadline =
                transferDeadlineSeconds(engine::FileUtils::getInstance()->getFileSize(path));
            curl_easy_setopt(h, CURLOPT_TIMEOUT, deadline);
            UploadMeter meter;
            meter.report = progress;
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, uploadProgress);
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &meter);
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, progress ? 0L : 1L);
            curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, limitUnsentBytes);
            curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kUploadUnsentBytes));

            const CURLcode result = curl_easy_perform(h);
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            curl_off_t uploaded = 0;
            curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            handle.reset();
            form.reset();
            headers.reset();

            if (answer.overCap) {
                data.error_message = engine::answerOverCapText(answer.cap);
            } else if (result != CURLE_OK) {
                data.error_message = errorText(errorBuffer, result);
            } else if (status != 200) {
                data.error_message = IFHelper::format("error : %03ld", status);
            } else {
                data.success = true;
                meter.tellDone(uploaded);
                const rapidjson::Document document = JsonParser::getInstance()->parse(
                    answer.bodyText.data(), answer.bodyText.size());
                // A 200 whose body is not a JSON object (a captive portal's
                // page, a cut answer) is marked like an unreadable request
                // answer, so that the completion does not take it for an
                // upload the server confirmed.
                if (document.HasParseError() || !document.IsObject())
                    data.error_message = kUnreadableUploadAnswerText;
                const rapidjson::Value* files =
                    document.HasParseError() ? nullptr
                                             : jsonread::arrayAt(document, "upload_file_info");
                if (files && !files->Empty() && (*files)[0].IsObject()) {
                    UploadFileInfo info;
                    info.setData((*files)[0]);
                    data.upload_file_info.file_name = info.file_name;
                    data.upload_file_info.file_url = info.file_url;
                }
            }
        }
    } catch (const std::exception& e) {
        data.success = false;
        data.error_message = e.what();
    }
    deliver(callback, data);
}

void HTTPInterface::fileDownload(const std::string& url, const std::string& path,
                                 ResponseCallback callback) {
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        const std::string folder = path.substr(0, separator + 1);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        if (!files->isDirectoryExist(folder)) files->createDirectory(folder);
    }
    engine::ensureCurlGlobalInit();
    startTransfer([this, url, path, callback] { ThreadDownload(url, path, callback); },
                  endpoints::kFileDownloadTag, callback);
}

void HTTPInterface::ThreadDownload(std::string url, std::string path, ResponseCallback callback) {
    ResponseData data;
    try {
        data.tag = endpoints::kFileDownloadTag;
        const size_t separator = path.find_last_of("/\\");
        const std::string name =
            separator == std::string::npos ? path : path.substr(separator + 1);
        engine::EasyHandle handle(curl_easy_init());
        if (name.empty() || name == "." || name == "..") {
            // Not a file name: nothing is opened, nothing is fetched.
            data.error_message = kNoFileWrittenText;
        } else if (handle) {
            UniqueFile file(std::fopen(path.c_str(), "wb"));
            if (!file) {
                data.error_message = kNoFileWrittenText;
            } else {
                CURL* h = handle.get();
                char errorBuffer[CURL_ERROR_SIZE] = {};
                curl_easy_setopt(h, CURLOPT_URL, url.c_str());
                curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, fileSink);
                curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
                curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
                applyLimits(h, engine::transferLimits().connectTimeoutSeconds);
                engine::applyTlsOptions(h);
                DownloadClock clock;
                curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, downloadProgress);
                curl_easy_setopt(h, CURLOPT_XFERINFODATA, &clock);
                curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
                const CURLcode result = curl_easy_perform(h);
                handle.reset();
                file.reset();
                if (clock.expired) {
                    data.error_message = "download did not finish within its deadline";
                } else if (result != CURLE_OK) {
                    data.error_message = errorText(errorBuffer, result);
                } else if (engine::FileUtils::getInstance()->isFileExist(path)) {
                    data.success = true;
                    data.file_path = path;
                } else {
                    data.error_message = kNoFileWrittenText;
                }
            }
        }
    } catch (const std::exception& e) {
        data.success = false;
        data.error_message = e.what();
    }
    deliver(callback, data);
}
