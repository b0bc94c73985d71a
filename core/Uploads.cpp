// Uploads of the items made on the device (portfolios and praise messages):
// during sign-in, where each upload adds a step to the running process, and on
// a screen's request as a process of one step.
#include "core/DataInterface.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

void DataInterface::uploadOffLineData(std::vector<Customer> customers) {
    DBInterface* db = DBInterface::getInstance();
    HTTPInterface* http = HTTPInterface::getInstance();
    std::vector<Portfolio> portfolios = db->getOfflinePortfolioList();
    if (!portfolios.empty()) {
        // The portfolio list is fetched once this upload has answered, so that
        // it already holds the uploaded items.
        portfolioRefreshPending.store(true);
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
    HTTPInterface::getInstance()->putPortfolio(DBInterface::getInstance()->getOfflinePortfolioList(),
                                               DataInterface::callback);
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
    if (portfolioRefreshPending.load()) {
        getAllPortfolioList();
        portfolioRefreshPending.store(false);
    }
    countStep();
}
