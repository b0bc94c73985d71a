#pragma once
// DataInterface: the one object through which the screens' bridge, the
// catalogue and the analysis reach the rest of the core.
//
// It keeps the state of the running background process (steps total, steps
// done, error text), starts every server exchange with DataInterface::callback
// as the completion, runs the sign-in chain and the upload flows from that
// completion, and forwards the screens' reads and small writes to the local
// store.
//
// Threads: every public operation may be called from any thread. Operations
// that start server work never block; completions run on the HTTP client's
// worker thread (and on the transfer threads for file uploads and downloads).
// The step counters are atomics; every text and list of the facade is copied
// in and out under one mutex, so getters always return whole values. The
// instance is created on first use and lives until the process ends.
//
// Processes are numbered. Beside the single process state (which shows the
// process started last) the facade keeps a record of each recent process,
// and every answer counts into the record of the process that sent its
// request. A late answer of an earlier process still stores its data, but it
// neither counts into nor fails the process started after it; the screens'
// waits watch the record of the process they started.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Exchange.h"
#include "core/Schedule.h"
#include "core/StateSignal.h"
#include "model/Records.h"

struct ResponseData;
struct BookStatistics;  // store/DBInterface.h
struct BookAnalysis;    // store/DBInterface.h
namespace completion {
struct Rows;  // core/CompletionTable.h
}  // namespace completion

class DataInterface {
public:
    static DataInterface* getInstance();

    // Completion of every request the facade sends. Never throws.
    static void callback(ResponseData& data);
    // Progress function of the file uploads the facade starts; runs on the
    // upload thread. Never throws.
    static void uploadBytes(long long sent, long long total);

    // --- settings and helpers -------------------------------------------
    // Stores the server switch ISDEV (true: development servers).
    void versionSetting(bool development);
    std::string getSha256EncryptString(std::string text);
    int getErrorCode(std::string key);
    std::string getErrorMessage(int code);

    // --- process state (copies; none changes state) ----------------------
    void backgroundProcessState(int& done, int& total, std::string& error);
    void fileUploadProcessState(int& done, int& total, std::string& name, std::string& url,
                                std::string& error);
    void fileDownloadState(std::string& code, int& progress, std::string& error, bool& complete);
    // The bytes of the file upload started last (fileUpload, profileUpload):
    // 0 of 0 when it starts, then moving while the form goes out (about ten
    // times a second while bytes move), never backwards, and all of them
    // once the server took the file, before the upload's step is counted.
    // A failed upload keeps what it had reached. The waits' record of the
    // process carries the same (ExchangeState::upload).
    UploadProgress fileUploadProgress();
    // Signalled after every change of the process state: counts, error text,
    // download progress and the answer texts that completions write. Waiters
    // read stateSignal().version() before they look at the state.
    StateSignal& stateSignal() { return stateSignal_; }

    // --- the record of each started process -------------------------------
    // The process the calling thread started last (the current one when the
    // thread started none). Waits hold it while they watch it.
    std::shared_ptr<Exchange> exchangeStartedHere();
    // A copy of the record's state. Changes show in exchange.version() and
    // are signalled through stateSignal().
    ExchangeState exchangeState(const Exchange& exchange);
    // After a wait delivered them: clear the record's error text (and the
    // failure cause), upload texts or heart texts, and the single process
    // state's as well when the record is the current process.
    void clearError(Exchange& exchange);
    void clearUploadFileInfo(Exchange& exchange);
    void clearHeartToggleResult(Exchange& exchange);
    // The number of the process started last (0 before the first).
    std::uint64_t currentExchange();

    // --- sign-in and version check ---------------------------------------
    void startLogin(std::string id, std::string password);
    void checkAppVersion();
    // Asks the server for every portfolio of the family (also after an
    // offline portfolio upload during sign-in).
    void getAllPortfolioList();

    // --- offline uploads ---------------------------------------------------
    void uploadOffLineData(std::vector<Customer> customers);
    void uploadPortfolio();
    void uploadPortfolio(Portfolio portfolio);
    void uploadPraiseMessage(int customer_no);

    // --- portfolios and sharing --------------------------------------------
    void putFreePortfolio(Customer child, std::string message, std::vector<std::string> names,
                          std::vector<std::string> paths, RESOURCE_TYPE type);
    void modifyPortfolio(Portfolio portfolio, std::string message, std::vector<std::string> names,
                         std::vector<std::string> paths, std::vector<PortfolioResource> kept,
                         RESOURCE_TYPE type);
    void sendHeart(Portfolio portfolio, int count);
    void freeSharePortfolio(Portfolio portfolio, int user_no, std::string user_share_yn);
    void teacherSharePortfolio(Portfolio portfolio, int user_no, int teacher_no,
                               std::string user_share_yn);
    void deletePofrfolio(Portfolio portfolio);
    void webSharePortfolio(Portfolio portfolio);
    void sharedPortfolio(Portfolio portfolio, int customer_no, bool share);
    void userSharedPortfolio(Portfolio portfolio, int customer_no, bool share);
    void toogleHeart(Portfolio portfolio);
    void findHeartCount(Portfolio portfolio);
    void findHeartList(Portfolio portfolio);
    void fileUpload(int customer_no, std::string path);
    void profileUpload(int customer_no, std::string path);

    // --- messaging, visits, settings, token, download ----------------------
    void putMessagePraise(Customer child, std::string message, std::string heart_yn);
    void putMemo(int teacher_no, int customer_no, std::string message, MEMO_TYPE type);
    void uploadChatMessage(MessageChat chat);
    void putVisitResultAndUpload(VisitReport report, std::vector<std::string> itemCodes,
                                 std::vector<std::string> resultCodes);
    void uploadVisitReport(VisitReport report);
    void uploadStudyConfigInfo(int customer_no, STUDY_CONFIG_TYPE type);
    void getNoticeView(int notice_seq);
    void putDeviceToken(std::string token);
    void fileDownload(std::string url, std::string path);

    // --- content packages (Downloads.cpp) -----------------------------------
    // Both return once the first transfer has started; progress, success and
    // failure arrive on download threads through the download state that
    // fileDownloadState copies out. The helper of a sequence keeps itself
    // alive until the sequence has ended and is released then.
    // One book's package; its store row gets download_dt on success.
    void downloadSingleProductResource(ProductInfo product);
    // Every book of getProducts() that is new or changed against the store;
    // each downloaded book's row is stored; `products` is emptied at the end.
    void downloadProductResource();

    // --- monthly schedule ---------------------------------------------------
    // Fills a 42-day grid in place with the teacher's visits to the children of
    // the last getActiveCustomerList(); any other length is left unchanged.
    void getMonthlySchedule(std::vector<MonthlyScheduleList>& days);

    // --- child selection ------------------------------------------------------
    void setCurrentCustomerInfo(int customer_no);
    Customer getCurrentCustomerInfo();
    std::vector<Customer> getActiveCustomerList();

    // --- forwarding to the store (results and exceptions as the store's) -----
    Customer getCustomerInfo(int customer_no);
    std::vector<Portfolio> getCustomerPortfolioList(int customer_no);
    std::vector<Portfolio> getCustomerPortfolioList(int customer_no, PORTFOLIO_TYPE type,
                                                    bool perProduct);
    std::vector<Portfolio> getCustomerPortfolioList(int customer_no, std::string seasonCode,
                                                    bool perProduct);
    std::vector<Portfolio> getCustomerPortfolioList(int customer_no, PORTFOLIO_SHARE_TYPE type);
    std::vector<Portfolio> getCustomerPortfolioList(int customer_no, int number,
                                                    std::string productCode, PORTFOLIO_TYPE type,
                                                    ACTIVITY_TYPE activity);
    std::vector<DeleteStudyPortfolio> getDeleteStudyPortfolioList(int customer_no);
    int deleteStudyPortfolio(DeleteStudyPortfolio marker);
    std::vector<PortfolioScrap> getPortfolioScrapList(int teacher_no, std::string seasonCode);
    std::vector<Portfolio> getPortfolioScrapPortfolioList(std::string productCode,
                                                          ACTIVITY_TYPE activity);
    int putPortfolioScrap(Portfolio portfolio);
    void initPortfolio();
    std::vector<Memo> getCustomerMemoList(int customer_no, MEMO_TYPE type);
    std::vector<VisitReport> getCustomerVisitReportList(int customer_no, std::string registDt);
    int checkUploadVisitReport(int customer_no);
    int deleteVisitReport(int seq);
    int putVisitReport(VisitReport report);
    void updateVisitStatus(VisitReport report);
    ResultCountTime getLastResultInfo(int customer_no, std::string productCode);
    std::vector<ResultStudy> getResultStudyList(int customer_no, std::string seasonCode,
                                                bool perProduct);
    std::vector<ResultStudy> getResultStudyList(std::string studyCode, int customer_no);
    ResultStudyDetailInfo getLastResultStudyDetialInfo(int customer_no, std::string productCode);
    ResultStudyDetailInfo getResultStudyDetialInfo(int customer_no, std::string productCode,
                                                   int dayOrder, int studyOrder);
    ResultStudyDetailInfo getResultStudyDetialInfo(int customer_no, std::string productCode,
                                                   STUDY_TYPE type);
    ResultStudyDetailInfo getResultStudyDetialInfo(int customer_no, std::string productCode,
                                                   GOAL_TYPE type);
    ResultStudyDetailInfo getResultStudyTotalStudyInfo(int customer_no, std::string productCode);
    int getResultStudyWeekCount(int customer_no, std::string productCode, int week);
    int checkResultStudyDayOrder(int customer_no, std::string productCode, int dayOrder);
    // The unit, type, goal and day statistics of one book in a few statements.
    BookStatistics getBookStatistics(int customer_no, std::string productCode);
    // The analysis' readers: the same answers as getRecentResultStudy (of a
    // book, or of the latest book) +
    // getBookStatistics, getDayOfWeekStudyTime per season (day and minutes only) and the
    // first record's resources of getResultStudyList(studyCode, child).
    BookAnalysis getBookAnalysis(int customer_no, std::string productCode);
    BookAnalysis getLatestBookAnalysis(int customer_no);
    std::vector<std::vector<ResultStudy>> getDayOfWeekMinutes(int customer_no, std::string fromDay,
                                                              std::string toDay,
                                                              std::vector<std::string> seasonCodes);
    std::vector<ResultResource> getLatestResultResources(std::string studyCode, int customer_no);
    ResultStudy getRecentResultStudy(int customer_no, std::string productCode,
                                     std::string seasonCode);
    ResultStudy getRecentResultStudy(int customer_no, std::string productCode);
    std::vector<ResultStudy> getDayOfWeekStudyTime(int customer_no, std::string fromDay,
                                                   std::string toDay, std::string seasonCode);
    void putMessageChat(MessageChat chat);
    std::vector<MessageChat> getMessageChatList(int customer_no, int user_no,
                                                MESSAGE_CHAT_TYPE type);
    std::vector<MessageChat> getMessageChatList(int customer_no, int user_no);
    std::vector<MessageChat> getUnreadChatList(int customer_no, int user_no);
    int updateReadChat(int seq, bool read);
    int deleteChatList(int customer_no, int user_no);
    std::vector<MessageChat> getLastChatList(std::vector<Customer> customers);
    std::vector<StudyResource> getStudyResourceList(std::string studyCode);
    std::vector<StudyInfo> getStudyInfo(std::string productCode, int dayOrder);
    std::vector<StudyInfo> getStudyInfo(std::string studyCode);
    int getStudyActivityType(std::string studyCode, std::string productCode);
    StudyConfigInfo getStudyConfigInfo(int customer_no);
    std::vector<ProductInfo> getProductInfoList();
    ProductInfo getProductInfo(std::string productCode);
    int updateProductInfo(ProductInfo product);
    Delivery getDeliveryInfo(int customer_no);
    std::vector<Delivery> getDeliveryInfoList(int customer_no);

    // --- facade members, read and written as whole values ---------------------
    int getStepTotal() const { return stepTotal.load(); }
    int getStepDone() const { return stepDone.load(); }
    // The process's error text as it stands (empty while nothing failed).
    std::string currentErrorMessage();
    void setErrorMessage(std::string text);
    // Clears the error text and the failure cause.
    void clearErrorMessage();
    // What lies behind the last failure the process showed, for logs and the
    // command-line host (the screens only ever show the service-error text):
    // the transport's, server's or store's own text from the response record
    // or the completion. Empty while nothing failed since the last start or
    // clear; never holds a password, a token or a URL carrying them.
    std::string getFailureCause();
    // Content download reports. A failed download shows the service-error
    // text of its key ("cdn_access", "inapp") and counts its step.
    void failDownloadStep(const std::string& key, std::string cause = std::string());
    void setDownloadProgress(std::string productCode, int progress);
    void setDownloadComplete(bool complete);
    // The upload result; the bridge clears it after delivery.
    void clearUploadFileInfo();
    int getParentNo() const { return parentNo.load(); }
    int getTeacherNo() const { return teacherNo.load(); }
    std::string getParentName();
    std::string getTeacherName();
    std::string getAppVersion();
    std::string getAppUrl();
    std::string getLoginId();
    std::string getHeartResult();
    std::string getHeartToggleCount();
    std::string getHeartCount();
    // The heart toggle's answer texts; the bridge clears them after delivery.
    void clearHeartToggleResult();
    std::vector<ProductInfo> getProducts();
    void setProducts(std::vector<ProductInfo> list);
    std::vector<StudyInfo> getStudyInfos();
    bool isPortfolioRefreshPending() const { return portfolioRefreshPending.load(); }
    std::vector<NoticeView> getNoticeViews();
    void clearNoticeViews();

    DataInterface(const DataInterface&) = delete;
    DataInterface& operator=(const DataInterface&) = delete;

private:
    DataInterface() = default;

    // Does what the completion row of the answer's tag says; store exceptions
    // pass to callback().
    void handleResponse(ResponseData& data);
    // The failure branch: the service-error text for the tag, no step counted;
    // `cause` is kept for getFailureCause().
    void failResponse(const std::string& tag, std::string cause);
    // Shows `text` as the error and keeps `cause` behind it.
    void setFailure(std::string text, std::string cause);
    // Starts a process: a new numbered record that becomes the current one;
    // the single state's total and done are set to `total` and 0 unless
    // `total` is negative (then both stay), its error text cleared when
    // `clearError`. Requests the calling thread sends from now on belong to
    // it. Returns the record.
    std::shared_ptr<Exchange> beginExchange(int total, bool clearError);
    // Resets the process state for a one-step process.
    void startStep(bool clearError) { beginExchange(1, clearError); }
    // The record the running completion writes (that of the process its
    // request belongs to; the current one for an answer without a number),
    // and whether the single process state takes the change too (the
    // completion's process is the current one). Under mutex_. Null when the
    // record is gone (too old): the answer then only stores its data.
    Exchange* writtenLocked(bool& current);
    // Adds to the done and total counts of the written record (and of the
    // single state when current), then signals.
    void changeState(int doneBy, int totalBy);
    // Writes answer texts through `change`: into the written record's texts
    // and, when current, into the single state's; then signals.
    void answer(const std::function<void(AnswerTexts&)>& change);
    // Clears, through `clear`, texts a wait has delivered: the record's
    // (answer texts, error text, cause) and, when the record is the current
    // process, the single state's; then signals.
    void clearDelivered(Exchange& exchange,
                        const std::function<void(AnswerTexts&, std::string&, std::string&)>& clear);

    // The work of the completion rows (core/CompletionTable.cpp, which also
    // counts their steps once the work is done).
    void onAuthenticate(ResponseData& data);
    void onMemberInfo(ResponseData& data);
    void onVersionCheck(ResponseData& data);
    void onBookList(ResponseData& data);
    void onStudyInfos(ResponseData& data);
    void onStudyResources(ResponseData& data);
    void onNoticeList(ResponseData& data);
    void onStudyConfigs(ResponseData& data);
    void onPortfolioList(ResponseData& data, bool replaceAll);
    void onHeartList(ResponseData& data);
    void onResultStudies(ResponseData& data);
    void onVisitReports(ResponseData& data);
    void onAllContents(ResponseData& data);
    void onPortfolioUpload(ResponseData& data);
    void onHeartToggle(ResponseData& data);
    void onHeartFind(ResponseData& data);
    void onFileUpload(ResponseData& data);
    void onChatUpload(ResponseData& data);
    void onNoticeView(ResponseData& data);
    void countStep() { changeState(1, 0); }
    // The single state's upload progress back to 0 of 0, for an upload that
    // starts now (UploadProgress.cpp).
    void resetUploadProgress();
    // Adds steps to the running completion's process (the offline uploads
    // of a sign-in).
    void addSteps(int steps) { changeState(0, steps); }
    // Marks a record changed and wakes the waits.
    void touch(Exchange* exchange);
    // The process the calling thread works for: the running completion's,
    // else the one this thread started; the current one when neither.
    std::uint64_t ownExchange();
    // Whether the running completion's process (the sign-in) must fetch the
    // portfolio list once its offline portfolio upload has answered; set,
    // taken (read and cleared) and cleared per process.
    void setRefreshPending(bool pending);
    bool takeRefreshPending();
    bool refreshPending();
    // The offline portfolios that no other process is uploading now, marked
    // as uploaded by the calling thread's process until its upload answer
    // has been handled (releaseUploads), so that two overlapping uploads
    // (a screen's and a sign-in's) never send the same portfolio twice.
    std::vector<Portfolio> takeOfflinePortfolios();
    // The same for a child's offline praise messages. A process may upload
    // several children's praise at once: what it took stays marked until
    // every one of its praise uploads that carried some has answered (the
    // caller sends one upload for what this returns when it is not empty).
    std::vector<MessagePraise> takeOfflinePraise(int customerNo);
    // Called once an upload answer of `tag` has been handled (or failed).
    void releaseUploads(std::uint64_t exchange, const std::string& tag);
    // The record of the process the calling thread started, else the current
    // one's (null before the first). Under mutex_.
    Exchange* ownLocked();
    // Tests set the process counters through this seam (tests/core).
    friend struct DataInterfaceTestSeam;
    // The completion table names the completion rows above.
    friend struct completion::Rows;

    // Process state.
    std::atomic<int> stepTotal{0};
    std::atomic<int> stepDone{0};
    StateSignal stateSignal_;

    std::mutex mutex_;  // guards every member below that is not atomic
    UploadProgress uploadProgress_;
    std::string downloadProductCode;
    int downloadProgress = 0;
    bool downloadComplete = false;
    std::string errorMessage;
    std::string failureCause;
    // The upload, version, heart and notice-view answer texts.
    AnswerTexts answers_;
    std::atomic<int> parentNo{0};
    std::string parentName;
    std::atomic<int> teacherNo{0};
    std::string teacherName;
    std::string loginId;
    Customer currentCustomer;
    std::vector<Customer> activeCustomers;
    std::vector<ProductInfo> products;
    std::vector<StudyInfo> studyInfos;
    std::atomic<bool> portfolioRefreshPending{false};  // some process's is pending
    std::set<std::uint64_t> refreshPending_;           // which processes'
    std::map<std::uint64_t, std::vector<int>> portfoliosInFlight_;  // local seqs by uploading process
    struct PraiseInFlight {
        int uploads = 0;        // praise uploads of the process not yet answered
        std::vector<int> seqs;  // local seqs they carry
    };
    std::map<std::uint64_t, PraiseInFlight> praiseInFlight_;  // by uploading process
    // The records of recent processes by number, and the current one's.
    std::map<std::uint64_t, std::shared_ptr<Exchange>> exchanges_;
    std::uint64_t current_ = 0;
    std::uint64_t lastNumber_ = 0;
};
