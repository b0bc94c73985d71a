// Child selection and the operations that forward the screens' reads and small
// writes to the local store unchanged (results and exceptions are the store's).
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace {
DBInterface* store() { return DBInterface::getInstance(); }
}  // namespace

void DataInterface::setCurrentCustomerInfo(int customer_no) {
    Customer child = store()->getCustomer(customer_no);
    std::lock_guard<std::mutex> lock(mutex_);
    currentCustomer = std::move(child);
}

Customer DataInterface::getCurrentCustomerInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentCustomer;
}

std::vector<Customer> DataInterface::getActiveCustomerList() {
    std::vector<Customer> children = store()->getCustomerList(parentNo.load());
    std::lock_guard<std::mutex> lock(mutex_);
    activeCustomers = children;
    return children;
}

Customer DataInterface::getCustomerInfo(int customer_no) { return store()->getCustomer(customer_no); }

std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no) {
    return store()->getPortfolioList(customer_no);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no, PORTFOLIO_TYPE type,
                                                               bool perProduct) {
    return store()->getPortfolioList(customer_no, type, perProduct);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no,
                                                               std::string seasonCode,
                                                               bool perProduct) {
    return store()->getPortfolioList(customer_no, seasonCode, perProduct);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no,
                                                               PORTFOLIO_SHARE_TYPE type) {
    return store()->getPortfolioList(customer_no, type);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no, int number,
                                                               std::string productCode,
                                                               PORTFOLIO_TYPE type,
                                                               ACTIVITY_TYPE activity) {
    return store()->getPortfolioList(customer_no, number, productCode, type, activity);
}
std::vector<DeleteStudyPortfolio> DataInterface::getDeleteStudyPortfolioList(int customer_no) {
    return store()->getDeleteStudyPortfolioList(customer_no);
}
int DataInterface::deleteStudyPortfolio(DeleteStudyPortfolio marker) {
    return store()->deleteStudyPortfolio(marker);
}
std::vector<PortfolioScrap> DataInterface::getPortfolioScrapList(int teacher_no,
                                                                 std::string seasonCode) {
    return store()->getPortfolioScrapList(teacher_no, seasonCode);
}
std::vector<Portfolio> DataInterface::getPortfolioScrapPortfolioList(std::string productCode,
                                                                     ACTIVITY_TYPE activity) {
    return store()->getPortfolioScrapPortfolioList(productCode, activity);
}
int DataInterface::putPortfolioScrap(Portfolio portfolio) {
    return store()->putPortfolioScrap(portfolio, teacherNo.load());
}
void DataInterface::initPortfolio() { store()->initPortfolioList(); }
std::vector<Memo> DataInterface::getCustomerMemoList(int customer_no, MEMO_TYPE type) {
    return store()->getMemoList(customer_no, type);
}
std::vector<VisitReport> DataInterface::getCustomerVisitReportList(int customer_no,
                                                                   std::string registDt) {
    return store()->getVisitReportList(customer_no, registDt);
}
int DataInterface::checkUploadVisitReport(int customer_no) {
    return store()->checkVisitReportUploadCount(customer_no);
}
int DataInterface::deleteVisitReport(int seq) { return store()->deleteVisitReport(seq); }
int DataInterface::putVisitReport(VisitReport report) { return store()->putVisitReport(report); }
void DataInterface::updateVisitStatus(VisitReport report) { store()->updateVisitStatus(report); }
ResultCountTime DataInterface::getLastResultInfo(int customer_no, std::string productCode) {
    return store()->getLastResultInfo(customer_no, productCode);
}
std::vector<ResultStudy> DataInterface::getResultStudyList(int customer_no, std::string seasonCode,
                                                           bool perProduct) {
    return store()->getResultStudyList(customer_no, seasonCode, perProduct);
}
std::vector<ResultStudy> DataInterface::getResultStudyList(std::string studyCode, int customer_no) {
    return store()->getResultStudyList(studyCode, customer_no);
}
ResultStudyDetailInfo DataInterface::getLastResultStudyDetialInfo(int customer_no,
                                                                  std::string productCode) {
    return store()->getResultStudyDetailInfo(customer_no, productCode);
}
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              int dayOrder, int studyOrder) {
    return store()->getResultStudyDetailInfo(customer_no, productCode, dayOrder, studyOrder);
}
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              STUDY_TYPE type) {
    return store()->getResultStudyDetailInfo(customer_no, productCode, type);
}
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              GOAL_TYPE type) {
    return store()->getResultStudyDetailInfo(customer_no, productCode, type);
}
ResultStudyDetailInfo DataInterface::getResultStudyTotalStudyInfo(int customer_no,
                                                                  std::string productCode) {
    return store()->getResultStudyTotalStudyInfo(customer_no, productCode);
}
int DataInterface::getResultStudyWeekCount(int customer_no, std::string productCode, int week) {
    return store()->getResultStudyWeekCount(customer_no, productCode, week);
}
int DataInterface::checkResultStudyDayOrder(int customer_no, std::string productCode,
                                            int dayOrder) {
    return store()->getResultStudyDayCount(customer_no, productCode, dayOrder);
}
BookStatistics DataInterface::getBookStatistics(int customer_no, std::string productCode) {
    return store()->getBookStatistics(customer_no, productCode);
}
BookAnalysis DataInterface::getBookAnalysis(int customer_no, std::string productCode) {
    return store()->getBookAnalysis(customer_no, productCode);
}
BookAnalysis DataInterface::getLatestBookAnalysis(int customer_no) {
    return store()->getLatestBookAnalysis(customer_no);
}
std::vector<std::vector<ResultStudy>> DataInterface::getDayOfWeekMinutes(int customer_no, std::string fromDay,
                                                                         std::string toDay,
                                                                         std::vector<std::string> seasonCodes) {
    return store()->getDayOfWeekMinutes(customer_no, fromDay, toDay, seasonCodes);
}
std::vector<ResultResource> DataInterface::getLatestResultResources(std::string studyCode, int customer_no) {
    return store()->getLatestResultResources(studyCode, customer_no);
}
ResultStudy DataInterface::getRecentResultStudy(int customer_no, std::string productCode,
                                                std::string seasonCode) {
    return store()->getRecentResultStudy(customer_no, productCode, seasonCode);
}
ResultStudy DataInterface::getRecentResultStudy(int customer_no, std::string productCode) {
    return store()->getRecentResultStudy(customer_no, productCode);
}
std::vector<ResultStudy> DataInterface::getDayOfWeekStudyTime(int customer_no, std::string fromDay,
                                                              std::string toDay,
                                                              std::string seasonCode) {
    return store()->getDayOfWeekStudyTime(customer_no, fromDay, toDay, seasonCode);
}
void DataInterface::putMessageChat(MessageChat chat) { store()->putChat(chat); }
std::vector<MessageChat> DataInterface::getMessageChatList(int customer_no, int user_no,
                                                           MESSAGE_CHAT_TYPE type) {
    return store()->getChatList(customer_no, user_no, type);
}
std::vector<MessageChat> DataInterface::getMessageChatList(int customer_no, int user_no) {
    return store()->getChatList(customer_no, user_no);
}
std::vector<MessageChat> DataInterface::getUnreadChatList(int customer_no, int user_no) {
    return store()->getUnreadChatList(customer_no, user_no);
}
int DataInterface::updateReadChat(int seq, bool read) { return store()->updateReadChat(seq, read); }
int DataInterface::deleteChatList(int customer_no, int user_no) {
    return store()->deleteChatList(customer_no, user_no);
}
std::vector<MessageChat> DataInterface::getLastChatList(std::vector<Customer> customers) {
    return store()->getLastChatList(customers);
}
std::vector<StudyResource> DataInterface::getStudyResourceList(std::string studyCode) {
    return store()->getStudyResourceList(studyCode);
}
std::vector<StudyInfo> DataInterface::getStudyInfo(std::string productCode, int dayOrder) {
    return store()->getStudyInfo(productCode, dayOrder);
}
std::vector<StudyInfo> DataInterface::getStudyInfo(std::string studyCode) {
    return store()->getStudyInfo(studyCode);
}
int DataInterface::getStudyActivityType(std::string studyCode, std::string productCode) {
    return store()->getStudyActivityType(studyCode, productCode);
}
StudyConfigInfo DataInterface::getStudyConfigInfo(int customer_no) {
    return store()->getStudyConfigInfo(customer_no);
}
std::vector<ProductInfo> DataInterface::getProductInfoList() { return store()->getProductInfoList(); }
ProductInfo DataInterface::getProductInfo(std::string productCode) {
    return store()->getProductInfo(productCode);
}
int DataInterface::updateProductInfo(ProductInfo product) {
    return store()->updateProductInfo(product);
}
Delivery DataInterface::getDeliveryInfo(int customer_no) { return store()->getDeliveryInfo(customer_no); }
std::vector<Delivery> DataInterface::getDeliveryInfoList(int customer_no) {
    return store()->getDeliveryInfoList(customer_no);
}
