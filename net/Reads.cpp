// Read requests: GETs of the api, web and procedure servers, the two share
// switches (PUT / DELETE) and the two bodiless POSTs, each built from its
// row of the endpoint table. Text values are percent-encoded before they go
// into a URL, so a value holding "&", "#" or a blank stays one parameter;
// tags stay the unformatted templates.
#include "base/UrlEncode.h"
#include "net/EndpointTable.h"
#include "net/HTTPInterface.h"
#include "net/RequestSender.h"

using endpoints::Endpoint;
using net_detail::send;
using net_detail::sendSwitch;
using net_detail::urlOf;

namespace {

// Percent-encodes one text for a query, so "a&b" becomes "a%26b". Integers skip this step because
// digits and a minus sign need no encoding. The result is a temporary string, so callers take
// c_str() inside the statement that calls urlOf; a pointer kept past that statement would dangle.
std::string enc(const std::string& text) { return urlEncode(text); }

}  // namespace

void HTTPInterface::userAuthentication_3_6(const std::string& id, const std::string& password,
                                           const std::string& logintype,
                                           ResponseCallback callback) {
    // The values follow the template's order (id, logintype, password), not the parameter order.
    // All three are texts, so a swap would still compile and send the password as the logintype.
    // The server's base URL, the template's first %s, is not passed here.
    send(Endpoint::Authenticate,
         urlOf(Endpoint::Authenticate, enc(id).c_str(), enc(logintype).c_str(), enc(password).c_str()), callback);
}

void HTTPInterface::getMemberProductInfo_3_6(const std::string& id, const std::string& logintype,
                                             ResponseCallback callback) {
    send(Endpoint::MemberInfo, urlOf(Endpoint::MemberInfo, enc(id).c_str(), enc(logintype).c_str()), callback);
}

// The formatted URL is also this request's tag, so its answer is recognised by that text, which
// depends on ISDEV, and not by a constant template.
void HTTPInterface::checkAppVersion(ResponseCallback callback) {
    send(Endpoint::VersionCheck, urlOf(Endpoint::VersionCheck), callback);
}

void HTTPInterface::getProductInfoList_3_6(ResponseCallback callback) {
    send(Endpoint::BookInfo, urlOf(Endpoint::BookInfo), callback);
}

void HTTPInterface::getStudyInfoList(ResponseCallback callback) {
    send(Endpoint::StudyInfo, urlOf(Endpoint::StudyInfo), callback);
}

void HTTPInterface::getStudyResourceList(ResponseCallback callback) {
    send(Endpoint::StudyResource, urlOf(Endpoint::StudyResource), callback);
}

// Differs from getNoticeView only in its endpoint row: for 5, one asks notice_list.do?notice_seq=5
// and the other notice_view.do?notice_seq=5.
void HTTPInterface::getNoticeList(int notice_seq, ResponseCallback callback) {
    send(Endpoint::NoticeList, urlOf(Endpoint::NoticeList, notice_seq), callback);
}

void HTTPInterface::getNoticeView(int notice_seq, ResponseCallback callback) {
    send(Endpoint::NoticeView, urlOf(Endpoint::NoticeView, notice_seq), callback);
}

void HTTPInterface::toogleHeart(const Portfolio& portfolio, ResponseCallback callback) {
    // The template wants uploadSeq first: upload_seq 12 of customer 7 gives
    // "uploadSeq=12&customerNo=7". Both are ints, so the compiler would not notice a swap.
    send(Endpoint::HeartToggle, urlOf(Endpoint::HeartToggle, portfolio.upload_seq, portfolio.customer_no),
         callback);
}

void HTTPInterface::findHeartCount(const Portfolio& portfolio, ResponseCallback callback) {
    send(Endpoint::HeartFind, urlOf(Endpoint::HeartFind, portfolio.upload_seq, portfolio.customer_no), callback);
}

// Only customer_no is read from the portfolio; upload_seq plays no part, so two portfolios of one
// customer send the same request.
void HTTPInterface::findHeartList(const Portfolio& portfolio, ResponseCallback callback) {
    send(Endpoint::HeartList, urlOf(Endpoint::HeartList, portfolio.customer_no), callback);
}

void HTTPInterface::sharePortfolio(int customer_no, int upload_seq, bool share,
                                   ResponseCallback callback) {
    // On and off share one URL and one tag, for example /customers/7/portfolio/12/share; only the
    // method differs. A completion that must know which way the switch went cannot learn it from
    // the tag.
    sendSwitch(Endpoint::PortfolioShare, urlOf(Endpoint::PortfolioShare, customer_no, upload_seq), share,
               callback);
}

void HTTPInterface::userSharePortfolio(int customer_no, int upload_seq, bool share,
                                       ResponseCallback callback) {
    sendSwitch(Endpoint::PortfolioShareToUser, urlOf(Endpoint::PortfolioShareToUser, customer_no, upload_seq),
               share, callback);
}

void HTTPInterface::deletePortfolio(int customer_no, int upload_seq, ResponseCallback callback) {
    // Both numbers travel in the path, customer first, as the request has no body. The overload
    // taking a vector uses another template, so its answers carry a different tag.
    send(Endpoint::PortfolioDeleteOne, urlOf(Endpoint::PortfolioDeleteOne, customer_no, upload_seq), callback);
}

// The sign-in procedure fills in1 with the third text, in2 with the first,
// in3 with the second.
void HTTPInterface::userAuthentication(const std::string& first, const std::string& second,
                                       const std::string& third, ResponseCallback callback) {
    // The arguments stand in the order in1, in2, in3: a call with ("a", "b", "c") passes "c", "a",
    // "b".
    send(Endpoint::SignInProcedure,
         urlOf(Endpoint::SignInProcedure, enc(third).c_str(), enc(first).c_str(), enc(second).c_str()), callback);
}

void HTTPInterface::teacherSyncData(int teacher_no, ResponseCallback callback) {
    send(Endpoint::TeacherSync, urlOf(Endpoint::TeacherSync, teacher_no), callback);
}

void HTTPInterface::userInfoSyncData(int user_no, ResponseCallback callback) {
    send(Endpoint::UserInfoSync, urlOf(Endpoint::UserInfoSync, user_no), callback);
}

void HTTPInterface::getCustomerList(const std::string& first, const std::string& second,
                                    ResponseCallback callback) {
    send(Endpoint::CustomerList, urlOf(Endpoint::CustomerList, enc(first).c_str(), enc(second).c_str()), callback);
}

// Asks the procedure server, while getProductInfoList_3_6 asks the api server, so the two answers
// arrive under different tags.
void HTTPInterface::getProductInfoList(ResponseCallback callback) {
    send(Endpoint::AllContents, urlOf(Endpoint::AllContents), callback);
}

void HTTPInterface::getResultStudy(int customer_no, int upload_seq, ResponseCallback callback) {
    // The customer goes into the path and upload_seq into the query: 7 and 12 give
    // /customers/7/study/result?upload_seq=12.
    send(Endpoint::ResultStudyOne, urlOf(Endpoint::ResultStudyOne, customer_no, upload_seq), callback);
}

void HTTPInterface::getPortfolio(int customer_no, int upload_seq, ResponseCallback callback) {
    send(Endpoint::PortfolioOne, urlOf(Endpoint::PortfolioOne, customer_no, upload_seq), callback);
}

// Reads the list under the customer's portfolio/share path and changes no share; sharePortfolio
// does that.
void HTTPInterface::sharePortfolioList(int customer_no, ResponseCallback callback) {
    send(Endpoint::PortfolioShareList, urlOf(Endpoint::PortfolioShareList, customer_no), callback);
}

void HTTPInterface::getPraiseMessage(int customer_no, int upload_seq, ResponseCallback callback) {
    send(Endpoint::PraiseList, urlOf(Endpoint::PraiseList, customer_no, upload_seq), callback);
}

void HTTPInterface::getVisitReport(int customer_no, int upload_seq, ResponseCallback callback) {
    send(Endpoint::VisitReportOne, urlOf(Endpoint::VisitReportOne, customer_no, upload_seq), callback);
}

void HTTPInterface::getWordGameList(int customer_no, ResponseCallback callback) {
    send(Endpoint::WordGameResult, urlOf(Endpoint::WordGameResult, customer_no), callback);
}
