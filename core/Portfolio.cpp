// Portfolio and sharing operations: free portfolios made on the device, their
// changes, hearts, sharing with the family, the teacher and the web, deletes,
// and media uploads.
#include <algorithm>

#include "base/IFHelper.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/Exchange.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

namespace {

// The media of a portfolio from the screens' file lists. Only the pairs that
// exist in both lists are used. For a movie the first file is its thumbnail
// picture and becomes no resource of its own.
void appendResources(Portfolio& portfolio, const std::vector<std::string>& names,
                     const std::vector<std::string>& paths, RESOURCE_TYPE type) {
    const size_t count = std::min(names.size(), paths.size());
    for (size_t i = 0; i < count; ++i) {
        // A movie with the pairs 0 and 1 gets one resource, from pair 1; a movie with a single
        // pair gets none. For the other types pair 0 becomes a resource like the rest.
        if (i == 0 && type == RESOURCE_MOVIE) continue;
        PortfolioResource resource;
        resource.resource_type = type;
        resource.file_name = names[i];
        resource.file_path = paths[i];
        resource.regist_dt = IFHelper::getCurrentDate(true);
        portfolio.arrResource.push_back(resource);
    }
}

// Both lists must have an element at index 0, because the callers read names[0] and paths[0] for
// the thumbnail once this check has passed.
bool hasAtLeastOnePair(const std::vector<std::string>& names, const std::vector<std::string>& paths) {
    return !names.empty() && !paths.empty();
}

}  // namespace

// Works on the device only: the portfolio goes to the database and no request is sent from here.
// The early return for missing files gives the caller no signal.
void DataInterface::putFreePortfolio(Customer child, std::string message,
                                     std::vector<std::string> names,
                                     std::vector<std::string> paths, RESOURCE_TYPE type) {
    // A portfolio without a picture or movie cannot be shown; nothing is stored.
    if (!hasAtLeastOnePair(names, paths)) return;
    Portfolio portfolio;
    portfolio.seq = 0;
    portfolio.portfolio_type = PORTFOLIO_FREE;
    portfolio.customer_no = child.customer_no;
    portfolio.user_no = child.user_no;
    portfolio.teacher_no = 0;
    portfolio.share_heart_count = 0;
    portfolio.upload_seq = 0;
    portfolio.thumb_file_name = names[0];
    portfolio.thumb_path = paths[0];
    portfolio.message = message;
    portfolio.regist_dt = IFHelper::getCurrentDate(true);
    appendResources(portfolio, names, paths, type);
    DBInterface::getInstance()->putPortfolio(portfolio);
}

// The list kept is only tested for being empty and its entries are not copied: what is sent are
// the resources already in portfolio.arrResource, followed by the new files. The device's stored
// portfolio is not changed here.
void DataInterface::modifyPortfolio(Portfolio portfolio, std::string message,
                                    std::vector<std::string> names,
                                    std::vector<std::string> paths,
                                    std::vector<PortfolioResource> kept, RESOURCE_TYPE type) {
    // Opened before the check below, so that a refusal has an exchange to be recorded in.
    const std::shared_ptr<Exchange> started = beginExchange(1, true);
    // When resources are kept, the thumbnail stays as the caller passed it and the new lists may
    // be empty; appendResources then adds nothing and only the message and date change.
    if (kept.empty()) {
        // With no resource kept the thumbnail becomes the first new file; with
        // no new file either there is nothing to show, and nothing is sent.
        if (!hasAtLeastOnePair(names, paths)) {
            // Ties the failure to the exchange begun above by its number. The scope has to exist
            // before setFailure runs and ends with the return.
            net::ExchangeScope own(started->number());
            // No request leaves on this path, so no answer can report the outcome; it has to be
            // set here. The text is looked up under the tag of the modify request.
            setFailure(getErrorMessage(getErrorCode(tags::kPortfolioModify)), "nothing to show");
            return;
        }
        portfolio.thumb_file_name = names[0];
        portfolio.thumb_path = paths[0];
    }
    portfolio.message = message;
    portfolio.regist_dt = IFHelper::getCurrentDate(true);
    appendResources(portfolio, names, paths, type);
    HTTPInterface::getInstance()->modifyPortfolio(portfolio, DataInterface::callback);
}

// A heart count travels as a modification of the whole portfolio. The count replaces
// share_heart_count and is not added to it: with 4 in the portfolio and a count of 5, 5 is sent.
void DataInterface::sendHeart(Portfolio portfolio, int count) {
    startStep(true);
    portfolio.share_heart_count = count;
    HTTPInterface::getInstance()->modifyPortfolio(portfolio, DataInterface::callback);
}

// Uses the same modify request as sendHeart. The teacher_no goes out as the caller passed it,
// whereas teacherSharePortfolio overwrites it too.
void DataInterface::freeSharePortfolio(Portfolio portfolio, int user_no,
                                       std::string user_share_yn) {
    startStep(true);
    portfolio.user_no = user_no;
    portfolio.user_share_yn = user_share_yn;
    HTTPInterface::getInstance()->modifyPortfolio(portfolio, DataInterface::callback);
}

void DataInterface::teacherSharePortfolio(Portfolio portfolio, int user_no, int teacher_no,
                                          std::string user_share_yn) {
    startStep(true);
    portfolio.teacher_no = teacher_no;
    portfolio.user_no = user_no;
    portfolio.user_share_yn = user_share_yn;
    HTTPInterface::getInstance()->modifyPortfolio(portfolio, DataInterface::callback);
}

void DataInterface::deletePofrfolio(Portfolio portfolio) {
    startStep(true);
    // The server is given the customer number and upload_seq, not the local seq; the database call
    // below gets the whole record.
    HTTPInterface::getInstance()->deletePortfolio(portfolio.customer_no, portfolio.upload_seq,
                                                  DataInterface::callback);
    // The portfolio leaves the device at once, whatever the server answers.
    DBInterface::getInstance()->deletePortfolio(portfolio);
}

void DataInterface::webSharePortfolio(Portfolio portfolio) {
    startStep(true);
    HTTPInterface::getInstance()->webSharePortfolio(portfolio, DataInterface::callback);
}

// The customer number sent is the argument, which may differ from portfolio.customer_no. The share
// flag is passed on unchanged, so one request serves both of its values.
void DataInterface::sharedPortfolio(Portfolio portfolio, int customer_no, bool share) {
    startStep(true);
    HTTPInterface::getInstance()->sharePortfolio(customer_no, portfolio.upload_seq, share,
                                                 DataInterface::callback);
}

// Takes the same arguments as sharedPortfolio and differs only in the request it sends.
void DataInterface::userSharedPortfolio(Portfolio portfolio, int customer_no, bool share) {
    startStep(true);
    HTTPInterface::getInstance()->userSharePortfolio(customer_no, portfolio.upload_seq, share,
                                                     DataInterface::callback);
}

void DataInterface::toogleHeart(Portfolio portfolio) {
    startStep(false);
    HTTPInterface::getInstance()->toogleHeart(portfolio, DataInterface::callback);
}

void DataInterface::findHeartCount(Portfolio portfolio) {
    startStep(false);
    HTTPInterface::getInstance()->findHeartCount(portfolio, DataInterface::callback);
}

void DataInterface::findHeartList(Portfolio portfolio) {
    startStep(false);
    HTTPInterface::getInstance()->findHeartList(portfolio, DataInterface::callback);
}

void DataInterface::fileUpload(int customer_no, std::string path) {
    startStep(true);
    // Has to come before the request. uploadBytes keeps the larger of the old and new byte counts,
    // so without the reset a figure of 5000 from an earlier upload would hide a first report of
    // 100 from this one.
    resetUploadProgress();
    HTTPInterface::getInstance()->fileUpload(customer_no, path, DataInterface::callback,
                                             DataInterface::uploadBytes);
}

void DataInterface::profileUpload(int customer_no, std::string path) {
    startStep(true);
    // Has to follow startStep, since clearing earlier would act on the process before this one.
    clearUploadFileInfo();  // of the process just started
    resetUploadProgress();
    HTTPInterface::getInstance()->profileUpload(customer_no, path, DataInterface::callback,
                                                DataInterface::uploadBytes);
}

// --- completion rows ---------------------------------------------------------

void DataInterface::onHeartToggle(ResponseData& data) {
    // onHeartFind writes heartResult as well, but the two counts have separate fields, so a toggle
    // answer leaves heartCount untouched.
    answer([&](AnswerTexts& texts) {
        texts.heartResult = data.result;
        texts.heartToggleCount = data.toggle_heart_count;
    });
}

void DataInterface::onHeartFind(ResponseData& data) {
    answer([&](AnswerTexts& texts) {
        texts.heartResult = data.result;
        texts.heartCount = data.find_heart_count;
    });
}

void DataInterface::onFileUpload(ResponseData& data) {
    // Name and address are set in one call, so that both come from the same answer.
    answer([&](AnswerTexts& texts) {
        texts.uploadFileName = data.upload_file_info.file_name;
        texts.uploadFileUrl = data.upload_file_info.file_url;
    });
}
