// File transfer: multipart uploads and plain downloads with libcurl, each on a
// detached thread of its own that ends by calling the completion exactly once.
// Every upload collects its answer in its own buffers, so overlapping uploads
// never mix their answers; the texts of the upload that finished last are
// kept on the shared instance (under textMutex_).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <rapidjson/document.h>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "net/Endpoints.h"
#include "net/HTTPInterface.h"
#include "net/JsonRead.h"

namespace {

constexpr const char* kLogTag = "HTTPInterface";
constexpr const char* kNoFileText = "error : 해당 경로에 파일이 없습니다.";
constexpr const char* kNotDownloadedText = "error : 파일이 다운되지 않았습니다.";
// The upload's own connect limit; a shorter process-wide limit wins.
constexpr long kUploadConnectTimeoutSeconds = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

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

void deliver(ResponseCallback callback, ResponseData& data) {
    if (callback == nullptr) return;
    try {
        callback(data);
    } catch (const std::exception& e) {
        engine::log(kLogTag, "transfer completion threw: %s", e.what());
    } catch (...) {
        engine::log(kLogTag, "transfer completion threw");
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

size_t HTTPInterface::post_response_header(void* ptr, size_t, size_t count, void* userp) {
    if (userp == nullptr) return static_cast<size_t>(-1);
    // Nothing may be thrown through libcurl; without memory the transfer aborts.
    try {
        static_cast<UploadAnswerBuffers*>(userp)->headerText.append(static_cast<const char*>(ptr),
                                                                    count);
    } catch (...) {
        return 0;
    }
    return count;
}

size_t HTTPInterface::post_response_body(void* ptr, size_t, size_t count, void* userp) {
    if (userp == nullptr) return static_cast<size_t>(-1);
    try {
        static_cast<UploadAnswerBuffers*>(userp)->bodyText.append(static_cast<const char*>(ptr),
                                                                  count);
    } catch (...) {
        return 0;
    }
    return count;
}

std::string HTTPInterface::headerTextCopy() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return headerText;
}

std::string HTTPInterface::bodyTextCopy() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return bodyText;
}

void HTTPInterface::fileUpload(int customer_no, const std::string& path,
                               ResponseCallback callback) {
    uploadFile(endpoints::kFileUpload, customer_no, path, callback);
}

void HTTPInterface::profileUpload(int customer_no, const std::string& path,
                                  ResponseCallback callback) {
    uploadFile(endpoints::kProfileUpload, customer_no, path, callback);
}

void HTTPInterface::uploadFile(const char* urlTemplate, int customer_no, const std::string& path,
                               ResponseCallback callback) {
    // The size tells whether there is anything to send, without reading a
    // whole video into memory.
    if (engine::FileUtils::getInstance()->getFileSize(path) <= 0) {
        ResponseData data;
        data.error_message = kNoFileText;
        deliver(callback, data);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        headerText.clear();
        bodyText.clear();
    }
    const std::string url =
        IFHelper::format(urlTemplate, settings::apiBaseUrl().c_str(), customer_no);
    engine::ensureCurlGlobalInit();
    std::thread(&HTTPInterface::ThreadUpload, this, url, std::string(), path,
                std::string(urlTemplate), callback)
        .detach();
}

void HTTPInterface::ThreadUpload(std::string url, std::string postFields, std::string path,
                                 std::string tag, ResponseCallback callback) {
    ResponseData data;
    try {
        data.tag = tag;
        UploadAnswerBuffers answer;
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (handle) {
            CURL* h = handle.get();
            char errorBuffer[CURL_ERROR_SIZE] = {};
            std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Expect:"));
            std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(h));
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
            curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());

            const CURLcode result = curl_easy_perform(h);
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            handle.reset();
            form.reset();
            headers.reset();

            if (result != CURLE_OK) {
                data.error_message = errorText(errorBuffer, result);
            } else if (status != 200) {
                data.error_message = IFHelper::format("error : %03ld", status);
            } else {
                data.success = true;
                rapidjson::Document document;
                document.Parse<rapidjson::kParseIterativeFlag>(answer.bodyText.data(),
                                                               answer.bodyText.size());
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
            std::lock_guard<std::mutex> lock(textMutex_);
            headerText = answer.headerText;
            bodyText = answer.bodyText;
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
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        headerText.clear();
        bodyText.clear();
    }
    engine::ensureCurlGlobalInit();
    std::thread(&HTTPInterface::ThreadDownload, this, url, path, callback).detach();
}

void HTTPInterface::ThreadDownload(std::string url, std::string path, ResponseCallback callback) {
    ResponseData data;
    try {
        data.tag = endpoints::kFileDownloadTag;
        const size_t separator = path.find_last_of("/\\");
        const std::string name =
            separator == std::string::npos ? path : path.substr(separator + 1);
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (name.empty() || name == "." || name == "..") {
            // Not a file name: nothing is opened, nothing is fetched.
            data.error_message = kNotDownloadedText;
        } else if (handle) {
            std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
            if (!file) {
                data.error_message = kNotDownloadedText;
            } else {
                CURL* h = handle.get();
                char errorBuffer[CURL_ERROR_SIZE] = {};
                curl_easy_setopt(h, CURLOPT_URL, url.c_str());
                curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, fileSink);
                curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
                curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
                applyLimits(h, engine::transferLimits().connectTimeoutSeconds);
                const CURLcode result = curl_easy_perform(h);
                handle.reset();
                file.reset();
                if (result != CURLE_OK) {
                    data.error_message = errorText(errorBuffer, result);
                } else if (engine::FileUtils::getInstance()->isFileExist(path)) {
                    data.success = true;
                    data.file_path = path;
                } else {
                    data.error_message = kNotDownloadedText;
                }
            }
        }
    } catch (const std::exception& e) {
        data.success = false;
        data.error_message = e.what();
    }
    deliver(callback, data);
}
