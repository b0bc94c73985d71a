#pragma once
// HTTPInterface: the client of the service's three HTTP servers.
//
// Every request operation builds one request (base URL chosen by ISDEV at the
// moment of the call, URL from its template, method, headers, JSON body), tags
// it with its URL template (the version check alone with its formatted URL),
// hands it to the engine's HTTP client and returns at once. The answer is read
// by onHttpRequestCompleted on the client's worker thread, which fills a
// ResponseData, writes the server's view of uploaded items into the store and
// calls the completion function given as the last argument.
//
// File uploads and downloads run with libcurl on detached threads of their own
// and call the completion from there (see fileUpload / fileDownload). When no
// thread can be started, the completion gets the failure at once on the
// caller's thread. Uploads and downloads keep the low-speed abort and end
// after settings::requestDeadlineSeconds() plus one second for every
// settings::transferFloorBytesPerSecond() bytes of the file.
//
// Text parameters of URLs are percent-encoded, so a value holding "&" or "#"
// stays one parameter. Nothing here logs a URL or a secret.
//
// One shared instance (getInstance), never destroyed. Every operation may be
// called from any thread.
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "model/Records.h"
#include "net/ResponseData.h"

namespace engine {
class HttpClient;
class HttpResponse;
}  // namespace engine

// Told how far an upload has come, on the upload thread (with the number of
// the process that started it in force, net/Exchange.h): the bytes of the
// multipart request sent so far and its whole size (0 while libcurl does not
// know it yet). `sent` never moves backwards; after a 200 answer it is told
// once more with sent equal to total. Must not throw.
typedef void (*UploadProgressCallback)(long long sent, long long total);

// Answer bytes collected by one upload. Each upload owns one, so overlapping
// uploads never mix their answers. The two texts together stop at `cap`
// bytes; a sink that would pass it sets overCap and aborts the transfer.
struct UploadAnswerBuffers {
    std::string headerText;
    std::string bodyText;
    size_t cap = static_cast<size_t>(-1);
    bool overCap = false;
};

class HTTPInterface {
public:
    // Created on first use (thread-safe), never destroyed.
    static HTTPInterface* getInstance();

    HTTPInterface(const HTTPInterface&) = delete;
    HTTPInterface& operator=(const HTTPInterface&) = delete;

    // --- reads (GET unless noted) -----------------------------------------
    // apiBaseUrl "%s/login/authenticate?id=%s&logintype=%s&password=%s".
    void userAuthentication_3_6(const std::string& id, const std::string& password,
                                const std::string& logintype, ResponseCallback callback);
    // apiBaseUrl "%s/login/getMemberInfo?id=%s&logintype=%s".
    void getMemberProductInfo_3_6(const std::string& id, const std::string& logintype,
                                  ResponseCallback callback);
    // procedureBaseUrl, app-version procedure; the tag is the formatted URL.
    void checkAppVersion(ResponseCallback callback);
    void getProductInfoList_3_6(ResponseCallback callback);  // "%s/getBookInfo"
    void getStudyInfoList(ResponseCallback callback);        // "%s/study"
    void getStudyResourceList(ResponseCallback callback);    // "%s/study/resource"
    void getNoticeList(int notice_seq, ResponseCallback callback);
    void getNoticeView(int notice_seq, ResponseCallback callback);
    // webBaseUrl; upload_seq before customer_no in the query.
    void toogleHeart(const Portfolio& portfolio, ResponseCallback callback);
    void findHeartCount(const Portfolio& portfolio, ResponseCallback callback);
    void findHeartList(const Portfolio& portfolio, ResponseCallback callback);
    // PUT when share is true, DELETE when false.
    void sharePortfolio(int customer_no, int upload_seq, bool share, ResponseCallback callback);
    void userSharePortfolio(int customer_no, int upload_seq, bool share,
                            ResponseCallback callback);
    // POST with the JSON content type and no body.
    void deletePortfolio(int customer_no, int upload_seq, ResponseCallback callback);

    // procedureBaseUrl sign-in procedure: in1 <- third, in2 <- first, in3 <- second.
    void userAuthentication(const std::string& first, const std::string& second,
                            const std::string& third, ResponseCallback callback);
    void teacherSyncData(int teacher_no, ResponseCallback callback);
    void userInfoSyncData(int user_no, ResponseCallback callback);
    void getCustomerList(const std::string& first, const std::string& second,
                         ResponseCallback callback);
    void getProductInfoList(ResponseCallback callback);  // all-contents procedure
    void getResultStudy(int customer_no, int upload_seq, ResponseCallback callback);
    void getPortfolio(int customer_no, int upload_seq, ResponseCallback callback);
    void sharePortfolioList(int customer_no, ResponseCallback callback);
    void getPraiseMessage(int customer_no, int upload_seq, ResponseCallback callback);
    void getVisitReport(int customer_no, int upload_seq, ResponseCallback callback);
    // POST with the JSON content type and no body.
    void getWordGameList(int customer_no, ResponseCallback callback);

    // --- writes (POST with a compact JSON body unless noted) ---------------
    void getResultStudyList(const std::vector<Customer>& customers, ResponseCallback callback);
    void putResultStudy(const std::vector<ResultStudy>& results, ResponseCallback callback);
    void getPortfolioList(const std::vector<Customer>& customers, ResponseCallback callback);
    void putPortfolio(const std::vector<Portfolio>& portfolios, ResponseCallback callback);
    // PUT "%s/customers/%d/portfolio/%d" (customer_no, upload_seq).
    void modifyPortfolio(const Portfolio& portfolio, ResponseCallback callback);
    // "%s/customers/portfolio/list/delete" with the upload sequences.
    void deletePortfolio(const std::vector<Portfolio>& portfolios, ResponseCallback callback);
    void putPraiseMessage(int customer_no, const std::vector<MessagePraise>& messages,
                          ResponseCallback callback);
    void putChatMessage(int customer_no, const std::vector<MessageChat>& messages,
                        ResponseCallback callback);
    void getVisitReportList(const std::vector<Customer>& customers, ResponseCallback callback);
    void putVisitReport(const std::vector<VisitReport>& reports, ResponseCallback callback);
    // memberType is a MEMBER_TYPE; it names the member that carries `number`.
    void putDeviceToken(int memberType, const std::string& token, int number,
                        ResponseCallback callback);
    void putStudyConfigInfo(const std::vector<StudyConfigInfo>& configs,
                            ResponseCallback callback);
    void getStudyConfigInfoList(const std::vector<Customer>& customers,
                                ResponseCallback callback);
    void putWordGame(const WordGameInfo& info, ResponseCallback callback);
    // webBaseUrl "%s/api/saveMystory.do".
    void webSharePortfolio(const Portfolio& portfolio, ResponseCallback callback);
    // webBaseUrl "%s/api/findHeartMultiList.do".
    void findHeartMultiList(const std::vector<Customer>& customers, ResponseCallback callback);

    // --- dispatcher ----------------------------------------------------------
    // Response callback of every request above; runs on the client's worker
    // thread. Never throws.
    void onHttpRequestCompleted(engine::HttpClient* client, engine::HttpResponse* response);

    // --- file transfer --------------------------------------------------------
    // Multipart upload of the file (one part "file") to
    // "%s/customers/%d/upload" (resp. ".../upload/profile") on a detached
    // thread. A missing or empty file is answered at once, on the caller's
    // thread, with success false and an empty tag. `progress`, when given,
    // hears the bytes sent while the form goes out (at most every 100 ms while
    // they move, and the final count).
    void fileUpload(int customer_no, const std::string& path, ResponseCallback callback,
                    UploadProgressCallback progress = nullptr);
    void profileUpload(int customer_no, const std::string& path, ResponseCallback callback,
                       UploadProgressCallback progress = nullptr);
    // Body of the upload thread; calls the completion exactly once.
    void ThreadUpload(std::string url, std::string postFields, std::string path, std::string tag,
                      ResponseCallback callback, UploadProgressCallback progress = nullptr);

    // Downloads the URL into the file at path on a detached thread, creating
    // the file's folder first. Tag "HTTP_FILE_DOWNLOAD".
    void fileDownload(const std::string& url, const std::string& path, ResponseCallback callback);
    // Body of the download thread; calls the completion exactly once.
    void ThreadDownload(std::string url, std::string path, ResponseCallback callback);

    // libcurl byte sinks. write_data writes size * count bytes to the file and
    // returns the number of items written. The two post_response_ sinks append
    // count bytes to the UploadAnswerBuffers the user pointer points at and
    // return count, or (size_t)-1 when the user pointer is null, or 0 (the
    // transfer aborts) when the buffers would pass their cap.
    static size_t write_data(void* ptr, size_t size, size_t count, FILE* stream);
    static size_t post_response_header(void* ptr, size_t size, size_t count, void* userp);
    static size_t post_response_body(void* ptr, size_t size, size_t count, void* userp);

private:
    HTTPInterface() = default;

    void uploadFile(const char* urlTemplate, int customer_no, const std::string& path,
                    ResponseCallback callback, UploadProgressCallback progress);
};
