// The facade object itself: the singleton, the process state and its getters,
// the settings helpers, and the completion function that routes every answer
// to the row of its tag.
#include "core/DataInterface.h"

#include <exception>
#include <optional>

#include "base/JsonParser.h"
#include "base/SHA256.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "core/Tags.h"
#include "engine/Log.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "store/StartupTidy.h"

DataInterface* DataInterface::getInstance() {
    // A function-local static is initialised exactly once, also when two
    // threads arrive first at the same time; it is never destroyed early
    // because it is leaked on purpose (completions may run during exit).
    static DataInterface* instance = new DataInterface();
    return instance;
}

void DataInterface::versionSetting(bool development) { ISDEV.store(development); }

std::string DataInterface::getSha256EncryptString(std::string text) { return sha256(text); }

int DataInterface::getErrorCode(std::string key) {
    return JsonParser::getInstance()->getErrorCodeFromJson(key);
}

std::string DataInterface::getErrorMessage(int code) { return serviceErrorMessage(code); }

// --- process state -------------------------------------------------------

void DataInterface::backgroundProcessState(int& done, int& total, std::string& error) {
    done = stepDone.load();
    total = stepTotal.load();
    std::lock_guard<std::mutex> lock(mutex_);
    error = errorMessage;
}

void DataInterface::fileUploadProcessState(int& done, int& total, std::string& name,
                                           std::string& url, std::string& error) {
    done = stepDone.load();
    total = stepTotal.load();
    std::lock_guard<std::mutex> lock(mutex_);
    name = uploadFileName;
    url = uploadFileUrl;
    error = errorMessage;
}

void DataInterface::fileDownloadState(std::string& code, int& progress, std::string& error,
                                      bool& complete) {
    std::lock_guard<std::mutex> lock(mutex_);
    code = downloadProductCode;
    progress = downloadProgress;
    error = errorMessage;
    complete = downloadComplete;
}

void DataInterface::startStep(bool clearError) {
    if (clearError) clearErrorMessage();
    stepTotal.store(1);
    stepDone.store(0);
}

std::string DataInterface::currentErrorMessage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorMessage;
}

void DataInterface::setErrorMessage(std::string text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errorMessage = std::move(text);
    }
    stateSignal_.notify();
}

void DataInterface::setFailure(std::string text, std::string cause) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errorMessage = std::move(text);
        failureCause = std::move(cause);
    }
    stateSignal_.notify();
}

void DataInterface::clearErrorMessage() { setFailure(std::string(), std::string()); }

std::string DataInterface::getFailureCause() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failureCause;
}

void DataInterface::setDownloadProgress(std::string productCode, int progress) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downloadProductCode = std::move(productCode);
        downloadProgress = progress;
    }
    stateSignal_.notify();
}

void DataInterface::setDownloadComplete(bool complete) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downloadComplete = complete;
    }
    stateSignal_.notify();
}

void DataInterface::clearUploadFileInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadFileName.clear();
    uploadFileUrl.clear();
}

void DataInterface::clearHeartToggleResult() {
    std::lock_guard<std::mutex> lock(mutex_);
    heartResult.clear();
    heartToggleCount.clear();
}

#define FACADE_TEXT_GETTER(name, member)          \
    std::string DataInterface::name() {           \
        std::lock_guard<std::mutex> lock(mutex_); \
        return member;                            \
    }
FACADE_TEXT_GETTER(getParentName, parentName)
FACADE_TEXT_GETTER(getTeacherName, teacherName)
FACADE_TEXT_GETTER(getAppVersion, appVersion)
FACADE_TEXT_GETTER(getAppUrl, appUrl)
FACADE_TEXT_GETTER(getLoginId, loginId)
FACADE_TEXT_GETTER(getHeartResult, heartResult)
FACADE_TEXT_GETTER(getHeartToggleCount, heartToggleCount)
FACADE_TEXT_GETTER(getHeartCount, heartCount)
#undef FACADE_TEXT_GETTER

std::vector<ProductInfo> DataInterface::getProducts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return products;
}

void DataInterface::setProducts(std::vector<ProductInfo> list) {
    std::lock_guard<std::mutex> lock(mutex_);
    products = std::move(list);
}

std::vector<StudyInfo> DataInterface::getStudyInfos() {
    std::lock_guard<std::mutex> lock(mutex_);
    return studyInfos;
}

std::vector<NoticeView> DataInterface::getNoticeViews() {
    std::lock_guard<std::mutex> lock(mutex_);
    return noticeViews;
}

void DataInterface::clearNoticeViews() {
    std::lock_guard<std::mutex> lock(mutex_);
    noticeViews.clear();
}

// --- completion ------------------------------------------------------------

void DataInterface::callback(ResponseData& data) {
    DataInterface* self = getInstance();
    // Whatever the completion changed (answer texts, lists, counts), waiters
    // look again once it has finished.
    struct NotifyAtEnd {
        StateSignal& signal;
        ~NotifyAtEnd() { signal.notify(); }
    } notifyAtEnd{self->stateSignal_};
    std::string cause;
    // Nothing may leave a completion: it runs on the HTTP worker or a transfer
    // thread. A store error inside a row is reported like a failed exchange,
    // so the process never counts a step over data that was not stored.
    try {
        // Everything the answer stores commits once (each store operation
        // inside still succeeds or fails on its own). A store that cannot
        // open or begin leaves the answer to its operations, as before, so
        // an answer that stores nothing is not failed by it.
        std::optional<SQLBase::AnswerBatch> batch;
        try {
            batch.emplace(*DBInterface::getInstance());
        } catch (const std::exception& e) {
            engine::log("TEST JNI MAIN", "answer without its transaction: %s", e.what());
        }
        self->handleResponse(data);
        if (batch) batch->commit();
        return;
    } catch (const std::exception& e) {
        cause = e.what();
        // A damaged database is rebuilt at the next start.
        if (const auto* sql = dynamic_cast<const SQLite::Exception*>(&e)) {
            // The screens show the request's service-error text; the cause
            // and the log say that the device's storage failed.
            const bool local =
                store::isLocalStorageCode(sql->getExtendedErrorCode()) || store::isLocalStorageCode(sql->getErrorCode());
            if (local && cause.rfind("local storage: ", 0) != 0) cause = "local storage: " + cause;
            try {
                DBInterface::getInstance()->noteIfDamage(e);
            } catch (...) {
                // The store could not even be opened; there is nothing to note.
            }
        }
        engine::log("TEST JNI MAIN", "completion failed: %s", cause.c_str());
    } catch (...) {
        engine::log("TEST JNI MAIN", "completion failed");
        cause = "completion failed";
    }
    try {
        self->failResponse(data.tag, std::move(cause));
    } catch (...) {
        // Even the error lookup failed (for example an unreadable asset and
        // no memory); the process then shows service error 0.
        self->setErrorMessage(serviceErrorMessage(0));
    }
}

void DataInterface::failResponse(const std::string& tag, std::string cause) {
    portfolioRefreshPending.store(false);
    setFailure(getErrorMessage(getErrorCode(tag)), std::move(cause));
}

namespace {

// The cause of a failed exchange as its response record tells it.
std::string causeOf(const ResponseData& data) {
    if (!data.error_message.empty()) return data.error_message;
    if (data.result_code > 0) return "HTTP status " + std::to_string(data.result_code);
    return "no answer";
}

}  // namespace

void DataInterface::handleResponse(ResponseData& data) {
    if (!data.success) {
        failResponse(data.tag, causeOf(data));
        return;
    }
    const std::string& tag = data.tag;
    // The answers of the sign-in chain, the store-writing upload answers and
    // the version check must carry a readable body: an empty or non-JSON 2xx
    // answer (a captive portal's page) takes the failure path and leaves the
    // stored data alone, instead of counting as an empty list.
    // (The request layer marks such an answer with an error_message.)
    if (tags::mustBeReadable(tag) && !data.error_message.empty()) {
        failResponse(tag, "unreadable answer: " + data.error_message);
        return;
    }

    using namespace tags;
    if (tag == kAuthenticate) onAuthenticate(data);
    if (tag == kMemberInfo) onMemberInfo(data);
    if (tag == versionCheckTag()) onVersionCheck(data);
    if (tag == kBookInfo) onBookList(data);
    if (tag == kStudyInfo) onStudyInfos(data);
    if (tag == kStudyResource) onStudyResources(data);
    if (tag == kNoticeList) onNoticeList(data);
    if (tag == kStudyConfig || tag == kStudyConfigList) onStudyConfigs(data);
    if (tag == kResultStudyList || tag == kResultStudyOne) onResultStudies(data);
    if (tag == kPortfolioList) onPortfolioList(data, true);
    if (tag == kPortfolioOne || tag == kPortfolioShareList) onPortfolioList(data, false);
    if (tag == kHeartList || tag == kHeartMultiList) onHeartList(data);
    if (tag == kVisitReportList) onVisitReports(data);
    if (tag == allContentsTag()) onAllContents(data);
    if (tag == kPortfolioUpload) onPortfolioUpload(data);
    if (tag == kPraiseUpload || tag == kResultStudyUpload) countStep();
    if (tag == kPortfolioModify || tag == kPortfolioDeleteOne || tag == kPortfolioShare ||
        tag == kPortfolioShareToUser || tag == kWebShare)
        countStep();
    if (tag == kHeartToggle) onHeartToggle(data);
    if (tag == kHeartFind) onHeartFind(data);
    if (tag == kFileUpload || tag == kProfileUpload) onFileUpload(data);
    if (tag == kChatUpload) onChatUpload(data);
    if (tag == kPraiseList || tag == kVisitReportUpload || tag == kFileDownload) countStep();
    if (tag == kNoticeView) onNoticeView(data);
}
