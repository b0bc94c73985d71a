// Uploads of the items made on the device (portfolios and praise messages):
// during sign-in, where each upload adds a step to the running process, and on
// a screen's request as a process of one step.
#include <algorithm>

#include "core/DataInterface.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

void DataInterface::uploadOffLineData(std::vector<Customer> customers) {
    DBInterface* db = DBInterface::getInstance();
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
        std::vector<MessagePraise> praise = db->getOfflinePraiseList(child.customer_no);
        if (praise.empty()) continue;
        addSteps(1);
        http->putPraiseMessage(child.customer_no, praise, DataInterface::callback);
    }
}

void DataInterface::uploadPortfolio() {
    startStep(true);
    HTTPInterface::getInstance()->putPortfolio(takeOfflinePortfolios(), DataInterface::callback);
}

std::vector<Portfolio> DataInterface::takeOfflinePortfolios() {
    std::vector<Portfolio> offline = DBInterface::getInstance()->getOfflinePortfolioList();
    const std::uint64_t number = ownExchange();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Portfolio> taken;
    for (Portfolio& p : offline) {
        bool inFlight = false;
        for (const auto& upload : portfoliosInFlight_)
            inFlight = inFlight || std::find(upload.second.begin(), upload.second.end(), p.seq) != upload.second.end();
        if (inFlight) continue;
        portfoliosInFlight_[number].push_back(p.seq);
        taken.push_back(std::move(p));
    }
    return taken;
}

void DataInterface::releaseUploads(std::uint64_t exchange) {
    std::lock_guard<std::mutex> lock(mutex_);
    portfoliosInFlight_.erase(exchange);
}

void DataInterface::uploadPortfolio(Portfolio portfolio) {
    startStep(true);
    HTTPInterface::getInstance()->putPortfolio(std::vector<Portfolio>{portfolio},
                                               DataInterface::callback);
}

void DataInterface::uploadPraiseMessage(int customer_no) {
    startStep(true);
    HTTPInterface::getInstance()->putPraiseMessage(
        customer_no, DBInterface::getInstance()->getOfflinePraiseList(customer_no),
        DataInterface::callback);
}

void DataInterface::onPortfolioUpload(ResponseData&) {
    // Only the process whose upload this answers fetches the list (another
    // process's upload answering first must not take its turn).
    if (takeRefreshPending()) getAllPortfolioList();
}
