// The facade object itself: the singleton, the process state and its getters,
// the settings helpers, and the completion function that routes every answer
// to its row of the completion table.
#include "core/DataInterface.h"

#include <exception>
#include <optional>

#include "base/JsonParser.h"
#include "base/SHA256.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "core/CompletionTable.h"
#include "core/Tags.h"
#include "engine/Log.h"
#include "net/Exchange.h"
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

namespace {

// Records of processes nobody watches any more are dropped beyond this many;
// a late answer of a dropped process only stores its data.
constexpr size_t kKeptExchanges = 64;

// The process the calling thread started last, held while its wait runs.
thread_local std::shared_ptr<Exchange> startedHere;

}  // namespace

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
    name = answers_.uploadFileName;
    url = answers_.uploadFileUrl;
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

std::shared_ptr<Exchange> DataInterface::beginExchange(int total, bool clearError) {
    std::shared_ptr<Exchange> exchange;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = std::make_shared<Exchange>(++lastNumber_);
        if (clearError) {
            errorMessage.clear();
            failureCause.clear();
        }
        if (total >= 0) {
            stepTotal.store(total);
            stepDone.store(0);
            exchange->state.total = total;
        }
        current_ = exchange->number();
        exchanges_.emplace(current_, exchange);
        // Old records that no wait holds any more go.
        for (auto it = exchanges_.begin(); exchanges_.size() > kKeptExchanges && it != exchanges_.end();) {
            if (it->first != current_ && it->second.use_count() == 1)
                it = exchanges_.erase(it);
            else
                ++it;
        }
    }
    net::setStartedExchange(exchange->number());
    startedHere = exchange;
    stateSignal_.notify();
    return exchange;
}

Exchange* DataInterface::writtenLocked(bool& current) {
    const std::uint64_t number = net::completionExchange();
    current = number == 0 || number == current_;
    auto found = exchanges_.find(number == 0 ? current_ : number);
    return found == exchanges_.end() ? nullptr : found->second.get();
}

void DataInterface::touch(Exchange* exchange) {
    if (exchange) exchange->version_.fetch_add(1);
    stateSignal_.notify();
}

void DataInterface::changeState(int doneBy, int totalBy) {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool current = false;
        exchange = writtenLocked(current);
        if (exchange) {
            exchange->state.done += doneBy;
            exchange->state.total += totalBy;
        }
        if (current) {
            stepDone.fetch_add(doneBy);
            stepTotal.fetch_add(totalBy);
        }
    }
    touch(exchange);
}

void DataInterface::answer(const std::function<void(AnswerTexts&)>& change) {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool current = false;
        exchange = writtenLocked(current);
        if (exchange) change(exchange->state.answers);
        if (current) change(answers_);
    }
    touch(exchange);
}

std::uint64_t DataInterface::ownExchange() {
    const std::uint64_t number = net::sendingExchange();
    if (number != 0) return number;
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void DataInterface::setRefreshPending(bool pending) {
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending)
        refreshPending_.insert(number);
    else
        refreshPending_.erase(number);
    portfolioRefreshPending.store(!refreshPending_.empty());
}

bool DataInterface::refreshPending() {
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    return refreshPending_.count(number) != 0;
}

bool DataInterface::takeRefreshPending() {
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    const bool pending = refreshPending_.erase(number) != 0;
    portfolioRefreshPending.store(!refreshPending_.empty());
    return pending;
}

std::shared_ptr<Exchange> DataInterface::exchangeStartedHere() {
    if (startedHere) return startedHere;
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = exchanges_.find(current_);
    if (found != exchanges_.end()) return found->second;
    // Nothing started yet: a record of its own that nothing writes.
    return std::make_shared<Exchange>(0);
}

ExchangeState DataInterface::exchangeState(const Exchange& exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchange.state;
}

std::uint64_t DataInterface::currentExchange() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void DataInterface::clearDelivered(Exchange& exchange,
                                   const std::function<void(AnswerTexts&, std::string&, std::string&)>& clear) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clear(exchange.state.answers, exchange.state.error, exchange.cause);
        if (exchange.number() == current_) clear(answers_, errorMessage, failureCause);
    }
    touch(&exchange);
}

void DataInterface::clearError(Exchange& exchange) {
    clearDelivered(exchange, [](AnswerTexts&, std::string& error, std::string& cause) {
        error.clear();
        cause.clear();
    });
}

void DataInterface::clearUploadFileInfo(Exchange& exchange) {
    clearDelivered(exchange, [](AnswerTexts& texts, std::string&, std::string&) {
        texts.uploadFileName.clear();
        texts.uploadFileUrl.clear();
    });
}

void DataInterface::clearHeartToggleResult(Exchange& exchange) {
    clearDelivered(exchange, [](AnswerTexts& texts, std::string&, std::string&) {
        texts.heartResult.clear();
        texts.heartToggleCount.clear();
    });
}

// The public setters below change the single process state, and with it the
// record of the process the calling thread started (the current one's when
// it started none): a screen clearing what it showed never clears what
// another screen's wait is about to show.
Exchange* DataInterface::ownLocked() {
    if (startedHere) return startedHere.get();
    auto found = exchanges_.find(current_);
    return found == exchanges_.end() ? nullptr : found->second.get();
}

std::string DataInterface::currentErrorMessage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errorMessage;
}

void DataInterface::setErrorMessage(std::string text) {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = ownLocked();
        if (exchange) exchange->state.error = text;
        errorMessage = std::move(text);
    }
    touch(exchange);
}

void DataInterface::setFailure(std::string text, std::string cause) {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool current = false;
        exchange = writtenLocked(current);
        if (exchange) {
            exchange->state.error = text;
            exchange->cause = cause;
        }
        if (current) {
            errorMessage = std::move(text);
            failureCause = std::move(cause);
        }
    }
    touch(exchange);
}

void DataInterface::clearErrorMessage() {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = ownLocked();
        if (exchange) {
            exchange->state.error.clear();
            exchange->cause.clear();
        }
        errorMessage.clear();
        failureCause.clear();
    }
    touch(exchange);
}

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
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = ownLocked();
        for (AnswerTexts* texts : {&answers_, exchange ? &exchange->state.answers : nullptr}) {
            if (!texts) continue;
            texts->uploadFileName.clear();
            texts->uploadFileUrl.clear();
        }
    }
    touch(exchange);
}

void DataInterface::clearHeartToggleResult() {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = ownLocked();
        for (AnswerTexts* texts : {&answers_, exchange ? &exchange->state.answers : nullptr}) {
            if (!texts) continue;
            texts->heartResult.clear();
            texts->heartToggleCount.clear();
        }
    }
    touch(exchange);
}

#define FACADE_TEXT_GETTER(name, member)          \
    std::string DataInterface::name() {           \
        std::lock_guard<std::mutex> lock(mutex_); \
        return member;                            \
    }
FACADE_TEXT_GETTER(getParentName, parentName)
FACADE_TEXT_GETTER(getTeacherName, teacherName)
FACADE_TEXT_GETTER(getAppVersion, answers_.appVersion)
FACADE_TEXT_GETTER(getAppUrl, answers_.appUrl)
FACADE_TEXT_GETTER(getLoginId, loginId)
FACADE_TEXT_GETTER(getHeartResult, answers_.heartResult)
FACADE_TEXT_GETTER(getHeartToggleCount, answers_.heartToggleCount)
FACADE_TEXT_GETTER(getHeartCount, answers_.heartCount)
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
    return answers_.noticeViews;
}

void DataInterface::clearNoticeViews() {
    Exchange* exchange = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exchange = ownLocked();
        answers_.noticeViews.clear();
        if (exchange) exchange->state.answers.noticeViews.clear();
    }
    touch(exchange);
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
        self->releaseUploads(self->ownExchange(), data.tag);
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
    self->releaseUploads(self->ownExchange(), data.tag);
    try {
        self->failResponse(data.tag, std::move(cause));
    } catch (...) {
        // Even the error lookup failed (for example an unreadable asset and
        // no memory); the process then shows service error 0.
        self->setErrorMessage(serviceErrorMessage(0));
    }
}

void DataInterface::failResponse(const std::string& tag, std::string cause) {
    setRefreshPending(false);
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
    // The completion row of the answer's tag (CompletionTable.cpp); a tag
    // without one (an upload that found no file) changes nothing.
    const completion::Row* row = completion::find(data.tag);
    if (row == nullptr) return;
    // The answers of the sign-in chain, the store-writing upload answers and
    // the version check must carry a readable body: an empty or non-JSON 2xx
    // answer (a captive portal's page) takes the failure path and leaves the
    // stored data alone, instead of counting as an empty list.
    // (The request layer marks such an answer with an error_message.)
    if (row->unreadable != completion::Unreadable::Empty && !data.error_message.empty()) {
        failResponse(data.tag, "unreadable answer: " + data.error_message);
        return;
    }
    if (row->work != nullptr) row->work(*this, data);
    // Counted once the work is done: a completion that threw counts nothing.
    if (row->step == completion::Step::Counts) countStep();
}
