// Uploads of the items made on the device (portfolios and praise messages):
// during sign-in, where each upload adds a step to the running process, and on
// a screen's request as a process of one step.
#include <algorithm>

#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

void DataInterface::uploadOffLineData(std::vector<Customer> customers) {
    HTTPInterface* http = HTTPInterface::getInstance();
    std::vector<Portfolio> portfolios = takeOfflinePortfolios();
    if (!portfolios.empty()) {
        // The portfolio list is fetched once this upload has answered, so that
        // it already holds the uploaded items.
        setRefreshPending(true);
        addSteps(1);
        http->putPortfolio(portfolios, DataInterface::callback);
    }
    for (const Customer& child : customers) {
        std::vector<MessagePraise> praise = takeOfflinePraise(child.customer_no);
        if (praise.empty()) continue;
        addSteps(1);
        http->putPraiseMessage(child.customer_no, praise, DataInterface::callback);
    }
}

void DataInterface::uploadPortfolio() {
    startStep(true);
    HTTPInterface::getInstance()->putPortfolio(takeOfflinePortfolios(), DataInterface::callback);
}

namespace {

bool anyHolds(const std::vector<int>& seqs, int seq) { return std::find(seqs.begin(), seqs.end(), seq) != seqs.end(); }

}  // namespace

std::vector<Portfolio> DataInterface::takeOfflinePortfolios() {
    std::vector<Portfolio> offline = DBInterface::getInstance()->getOfflinePortfolioList();
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Portfolio> taken;
    for (Portfolio& p : offline) {
        bool inFlight = false;
        for (const auto& upload : portfoliosInFlight_) inFlight = inFlight || anyHolds(upload.second, p.seq);
        if (inFlight) continue;
        portfoliosInFlight_[number].push_back(p.seq);
        taken.push_back(std::move(p));
    }
    return taken;
}

std::vector<MessagePraise> DataInterface::takeOfflinePraise(int customerNo) {
    std::vector<MessagePraise> offline = DBInterface::getInstance()->getOfflinePraiseList(customerNo);
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MessagePraise> taken;
    for (MessagePraise& m : offline) {
        bool inFlight = false;
        for (const auto& upload : praiseInFlight_) inFlight = inFlight || anyHolds(upload.second.seqs, m.seq);
        if (inFlight) continue;
        taken.push_back(std::move(m));
    }
    // Counted only when something was taken: the sign-in sends no upload
    // for a child without any (a screen's empty upload has nothing to hold).
    if (taken.empty()) return taken;
    PraiseInFlight& mine = praiseInFlight_[number];
    ++mine.uploads;
    for (const MessagePraise& m : taken) mine.seqs.push_back(m.seq);
    return taken;
}

void DataInterface::releaseUploads(std::uint64_t exchange, const std::string& tag) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tag == tags::kPortfolioUpload) {
        portfoliosInFlight_.erase(exchange);
    } else if (tag == tags::kPraiseUpload) {
        auto mine = praiseInFlight_.find(exchange);
        if (mine != praiseInFlight_.end() && --mine->second.uploads <= 0) praiseInFlight_.erase(mine);
    }
}

void DataInterface::uploadPortfolio(Portfolio portfolio) {
    startStep(true);
    HTTPInterface::getInstance()->putPortfolio(std::vector<Portfolio>{portfolio},
                                               DataInterface::callback);
}

void DataInterface::uploadPraiseMessage(int customer_no) {
    startStep(true);
    HTTPInterface::getInstance()->putPraiseMessage(customer_no, takeOfflinePraise(customer_no),
                                                   DataInterface::callback);
}

void DataInterface::onPortfolioUpload(ResponseData&) {
    // Only the process whose upload this answers fetches the list (another
    // process's upload answering first must not take its turn).
    if (takeRefreshPending()) getAllPortfolioList();
}
