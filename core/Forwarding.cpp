// Child selection and the operations that forward the screens' reads and small
// writes to the local store unchanged (results and exceptions are the store's).
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace {
// Writes go through this pointer to the shared store instance, while plain reads go through
// reads(). A new forwarding method has to pick by effect: a write sent through the screens' read
// connection would miss the path that completions and the other writes here use.
DBInterface* store() { return DBInterface::getInstance(); }
// The screens' reads go through a read connection of their own, so that they
// never wait for an answer being stored (the store itself inside a
// completion's transaction, which then sees its own writes).
DBInterface::Reader reads() { return DBInterface::getInstance()->reading(); }
}  // namespace

// Selects the child by reading the row first and publishing it afterwards. If the read throws,
// currentCustomer still holds the previous selection, because the assignment is never reached.
void DataInterface::setCurrentCustomerInfo(int customer_no) {
    Customer child = reads()->getCustomer(customer_no);
    // Taken only after the store read, so the mutex is not held during a query. Download reports
    // take the same mutex for their state and would otherwise wait for the database.
    std::lock_guard<std::mutex> lock(mutex_);
    currentCustomer = std::move(child);
}

// Returns a copy made while the lock is held; the return value is built before the guard is
// destroyed. The caller therefore keeps a snapshot, which does not follow a later
// setCurrentCustomerInfo() or a change of the stored row.
Customer DataInterface::getCurrentCustomerInfo() {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentCustomer;
}

// Not a pure forward: the list is read for the parent number in force at the call, and it also
// replaces the activeCustomers cache. Calling it just to look at the list still refreshes that
// shared state.
std::vector<Customer> DataInterface::getActiveCustomerList() {
    std::vector<Customer> children = reads()->getCustomerList(parentNo.load());
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied rather than moved, since the same list is returned on the next line.
    activeCustomers = children;
    return children;
}

// Reads the row afresh and leaves currentCustomer alone, so looking at another child does not
// change the selection.
Customer DataInterface::getCustomerInfo(int customer_no) { return reads()->getCustomer(customer_no); }

std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no) {
    return reads()->getPortfolioList(customer_no);
}
// The second argument's type picks the overload, and with it the store's filter: a PORTFOLIO_TYPE
// here, a season code or a PORTFOLIO_SHARE_TYPE in the overloads below. Changing a parameter type
// can silently move a call to another query.
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no, PORTFOLIO_TYPE type,
                                                               bool perProduct) {
    return reads()->getPortfolioList(customer_no, type, perProduct);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no,
                                                               std::string seasonCode,
                                                               bool perProduct) {
    return reads()->getPortfolioList(customer_no, seasonCode, perProduct);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no,
                                                               PORTFOLIO_SHARE_TYPE type) {
    return reads()->getPortfolioList(customer_no, type);
}
std::vector<Portfolio> DataInterface::getCustomerPortfolioList(int customer_no, int number,
                                                               std::string productCode,
                                                               PORTFOLIO_TYPE type,
                                                               ACTIVITY_TYPE activity) {
    return reads()->getPortfolioList(customer_no, number, productCode, type, activity);
}
std::vector<DeleteStudyPortfolio> DataInterface::getDeleteStudyPortfolioList(int customer_no) {
    return reads()->getDeleteStudyPortfolioList(customer_no);
}
// Takes the whole marker, not a number, so callers pass on an entry such as
// getDeleteStudyPortfolioList() returns. The int is the store's own result, handed back
// uninterpreted.
int DataInterface::deleteStudyPortfolio(DeleteStudyPortfolio marker) {
    return store()->deleteStudyPortfolio(marker);
}
std::vector<PortfolioScrap> DataInterface::getPortfolioScrapList(int teacher_no,
                                                                 std::string seasonCode) {
    return reads()->getPortfolioScrapList(teacher_no, seasonCode);
}
std::vector<Portfolio> DataInterface::getPortfolioScrapPortfolioList(std::string productCode,
                                                                     ACTIVITY_TYPE activity) {
    return reads()->getPortfolioScrapPortfolioList(productCode, activity);
}
// The scrap is stored under the teacher number loaded at this moment. getPortfolioScrapList()
// instead takes the number from its caller, so the two match only if the caller passes the same
// teacher.
int DataInterface::putPortfolioScrap(Portfolio portfolio) {
    return store()->putPortfolioScrap(portfolio, teacherNo.load());
}
void DataInterface::initPortfolio() { store()->initPortfolioList(); }
std::vector<Memo> DataInterface::getCustomerMemoList(int customer_no, MEMO_TYPE type) {
    return reads()->getMemoList(customer_no, type);
}
std::vector<VisitReport> DataInterface::getCustomerVisitReportList(int customer_no,
                                                                   std::string registDt) {
    return reads()->getVisitReportList(customer_no, registDt);
}
// Returns the store's upload count for the child, not a yes or no: a count of 3 arrives as 3, so a
// comparison with 1 would miss it.
int DataInterface::checkUploadVisitReport(int customer_no) {
    return reads()->checkVisitReportUploadCount(customer_no);
}
// The report is addressed by its sequence number alone; no child number is passed along to narrow
// the delete.
int DataInterface::deleteVisitReport(int seq) { return store()->deleteVisitReport(seq); }
int DataInterface::putVisitReport(VisitReport report) { return store()->putVisitReport(report); }
void DataInterface::updateVisitStatus(VisitReport report) { store()->updateVisitStatus(report); }
ResultCountTime DataInterface::getLastResultInfo(int customer_no, std::string productCode) {
    return reads()->getLastResultInfo(customer_no, productCode);
}
std::vector<ResultStudy> DataInterface::getResultStudyList(int customer_no, std::string seasonCode,
                                                           bool perProduct) {
    return reads()->getResultStudyList(customer_no, seasonCode, perProduct);
}
// The arguments are in the opposite order to the overload above: study code first, then the child.
// That order is what tells the two apart.
std::vector<ResultStudy> DataInterface::getResultStudyList(std::string studyCode, int customer_no) {
    return reads()->getResultStudyList(studyCode, customer_no);
}
ResultStudyDetailInfo DataInterface::getLastResultStudyDetialInfo(int customer_no,
                                                                  std::string productCode) {
    return reads()->getResultStudyDetailInfo(customer_no, productCode);
}
// Addresses one result by its day and its place within that day. The two overloads below replace
// this pair with a study type or a goal type, and getLastResultStudyDetialInfo() passes neither.
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              int dayOrder, int studyOrder) {
    return reads()->getResultStudyDetailInfo(customer_no, productCode, dayOrder, studyOrder);
}
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              STUDY_TYPE type) {
    return reads()->getResultStudyDetailInfo(customer_no, productCode, type);
}
ResultStudyDetailInfo DataInterface::getResultStudyDetialInfo(int customer_no,
                                                              std::string productCode,
                                                              GOAL_TYPE type) {
    return reads()->getResultStudyDetailInfo(customer_no, productCode, type);
}
ResultStudyDetailInfo DataInterface::getResultStudyTotalStudyInfo(int customer_no,
                                                                  std::string productCode) {
    return reads()->getResultStudyTotalStudyInfo(customer_no, productCode);
}
int DataInterface::getResultStudyWeekCount(int customer_no, std::string productCode, int week) {
    return reads()->getResultStudyWeekCount(customer_no, productCode, week);
}
// Despite the check in its name this forwards a day count. With two results counted for dayOrder 5
// the caller gets 2, so test it against zero rather than against 1.
int DataInterface::checkResultStudyDayOrder(int customer_no, std::string productCode,
                                            int dayOrder) {
    return reads()->getResultStudyDayCount(customer_no, productCode, dayOrder);
}
BookStatistics DataInterface::getBookStatistics(int customer_no, std::string productCode) {
    return reads()->getBookStatistics(customer_no, productCode);
}
BookAnalysis DataInterface::getBookAnalysis(int customer_no, std::string productCode) {
    return reads()->getBookAnalysis(customer_no, productCode);
}
BookAnalysis DataInterface::getLatestBookAnalysis(int customer_no) {
    return reads()->getLatestBookAnalysis(customer_no);
}
// Takes several season codes and returns a list of lists, where getDayOfWeekStudyTime() takes one
// code and returns a flat list. Both pass the day bounds on as text, without checking their format
// or order.
std::vector<std::vector<ResultStudy>> DataInterface::getDayOfWeekMinutes(int customer_no, std::string fromDay,
                                                                         std::string toDay,
                                                                         std::vector<std::string> seasonCodes) {
    return reads()->getDayOfWeekMinutes(customer_no, fromDay, toDay, seasonCodes);
}
std::vector<ResultResource> DataInterface::getLatestResultResources(std::string studyCode, int customer_no) {
    return reads()->getLatestResultResources(studyCode, customer_no);
}
ResultStudy DataInterface::getRecentResultStudy(int customer_no, std::string productCode,
                                                std::string seasonCode) {
    return reads()->getRecentResultStudy(customer_no, productCode, seasonCode);
}
ResultStudy DataInterface::getRecentResultStudy(int customer_no, std::string productCode) {
    return reads()->getRecentResultStudy(customer_no, productCode);
}
std::vector<ResultStudy> DataInterface::getDayOfWeekStudyTime(int customer_no, std::string fromDay,
                                                              std::string toDay,
                                                              std::string seasonCode) {
    return reads()->getDayOfWeekStudyTime(customer_no, fromDay, toDay, seasonCode);
}
// Returns nothing, so a caller learns of a failed write only through an exception from the store.
void DataInterface::putMessageChat(MessageChat chat) { store()->putChat(chat); }
std::vector<MessageChat> DataInterface::getMessageChatList(int customer_no, int user_no,
                                                           MESSAGE_CHAT_TYPE type) {
    return reads()->getChatList(customer_no, user_no, type);
}
std::vector<MessageChat> DataInterface::getMessageChatList(int customer_no, int user_no) {
    return reads()->getChatList(customer_no, user_no);
}
std::vector<MessageChat> DataInterface::getUnreadChatList(int customer_no, int user_no) {
    return reads()->getUnreadChatList(customer_no, user_no);
}
int DataInterface::updateReadChat(int seq, bool read) { return store()->updateReadChat(seq, read); }
// Passes the child and user pair without a message type, so the delete cannot be limited to one
// type the way the three-argument getMessageChatList() limits its read.
int DataInterface::deleteChatList(int customer_no, int user_no) {
    return store()->deleteChatList(customer_no, user_no);
}
std::vector<MessageChat> DataInterface::getLastChatList(std::vector<Customer> customers) {
    return reads()->getLastChatList(customers);
}
std::vector<StudyResource> DataInterface::getStudyResourceList(std::string studyCode) {
    return reads()->getStudyResourceList(studyCode);
}
// Looks up by book and day, while the overload below looks up by a single study code. Both return
// a list, so callers have to allow for an empty one or several entries.
std::vector<StudyInfo> DataInterface::getStudyInfo(std::string productCode, int dayOrder) {
    return reads()->getStudyInfo(productCode, dayOrder);
}
std::vector<StudyInfo> DataInterface::getStudyInfo(std::string studyCode) {
    return reads()->getStudyInfo(studyCode);
}
int DataInterface::getStudyActivityType(std::string studyCode, std::string productCode) {
    return reads()->getStudyActivityType(studyCode, productCode);
}
StudyConfigInfo DataInterface::getStudyConfigInfo(int customer_no) {
    return reads()->getStudyConfigInfo(customer_no);
}
std::vector<ProductInfo> DataInterface::getProductInfoList() { return reads()->getProductInfoList(); }
ProductInfo DataInterface::getProductInfo(std::string productCode) {
    return reads()->getProductInfo(productCode);
}
// The same store write that a single book download makes on success. There an exception is caught
// and turned into a failed step; here it reaches the caller, who has to handle it.
int DataInterface::updateProductInfo(ProductInfo product) {
    return store()->updateProductInfo(product);
}
Delivery DataInterface::getDeliveryInfo(int customer_no) { return reads()->getDeliveryInfo(customer_no); }
std::vector<Delivery> DataInterface::getDeliveryInfoList(int customer_no) {
    return reads()->getDeliveryInfoList(customer_no);
}
