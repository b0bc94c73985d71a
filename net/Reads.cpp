// Read requests: GETs of the api, web and procedure servers, the two share
// switches (PUT / DELETE) and the two bodiless POSTs. Text values are
// percent-encoded before they go into a URL, so a value holding "&", "#" or a
// blank stays one parameter; tags stay the unformatted templates.
#include "base/IFHelper.h"
#include "base/Settings.h"
#include "base/UrlEncode.h"
#include "net/Endpoints.h"
#include "net/HTTPInterface.h"
#include "net/RequestSender.h"

using namespace endpoints;
using net_detail::Method;
using net_detail::sendGet;

namespace {

std::string enc(const std::string& text) { return urlEncode(text); }

void sendBodilessPost(std::string url, const char* tag, ResponseCallback callback) {
    net_detail::OutgoingRequest out;
    out.method = Method::Post;
    out.url = std::move(url);
    out.tag = tag;
    out.jsonHeader = true;
    net_detail::sendRequest(std::move(out), callback);
}

void sendShareSwitch(const char* tmpl, int customer_no, int upload_seq, bool share,
                     ResponseCallback callback) {
    net_detail::OutgoingRequest out;
    out.method = share ? Method::Put : Method::Delete;
    out.url = IFHelper::format(tmpl, settings::apiBaseUrl().c_str(), customer_no, upload_seq);
    out.tag = tmpl;
    net_detail::sendRequest(std::move(out), callback);
}

}  // namespace

void HTTPInterface::userAuthentication_3_6(const std::string& id, const std::string& password,
                                           const std::string& logintype,
                                           ResponseCallback callback) {
    sendGet(IFHelper::format(kAuthenticate, settings::apiBaseUrl().c_str(), enc(id).c_str(),
                             enc(logintype).c_str(), enc(password).c_str()),
            kAuthenticate, callback);
}

void HTTPInterface::getMemberProductInfo_3_6(const std::string& id, const std::string& logintype,
                                             ResponseCallback callback) {
    sendGet(IFHelper::format(kMemberInfo, settings::apiBaseUrl().c_str(), enc(id).c_str(),
                             enc(logintype).c_str()),
            kMemberInfo, callback);
}

void HTTPInterface::checkAppVersion(ResponseCallback callback) {
    const std::string url = versionCheckUrl();
    sendGet(url, url, callback);
}

void HTTPInterface::getProductInfoList_3_6(ResponseCallback callback) {
    sendGet(IFHelper::format(kBookInfo, settings::apiBaseUrl().c_str()), kBookInfo, callback);
}

void HTTPInterface::getStudyInfoList(ResponseCallback callback) {
    sendGet(IFHelper::format(kStudyInfo, settings::apiBaseUrl().c_str()), kStudyInfo, callback);
}

void HTTPInterface::getStudyResourceList(ResponseCallback callback) {
    sendGet(IFHelper::format(kStudyResource, settings::apiBaseUrl().c_str()), kStudyResource,
            callback);
}

void HTTPInterface::getNoticeList(int notice_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kNoticeList, settings::webBaseUrl().c_str(), notice_seq),
            kNoticeList, callback);
}

void HTTPInterface::getNoticeView(int notice_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kNoticeView, settings::webBaseUrl().c_str(), notice_seq),
            kNoticeView, callback);
}

void HTTPInterface::toogleHeart(const Portfolio& portfolio, ResponseCallback callback) {
    sendGet(IFHelper::format(kHeartToggle, settings::webBaseUrl().c_str(), portfolio.upload_seq,
                             portfolio.customer_no),
            kHeartToggle, callback);
}

void HTTPInterface::findHeartCount(const Portfolio& portfolio, ResponseCallback callback) {
    sendGet(IFHelper::format(kHeartFind, settings::webBaseUrl().c_str(), portfolio.upload_seq,
                             portfolio.customer_no),
            kHeartFind, callback);
}

void HTTPInterface::findHeartList(const Portfolio& portfolio, ResponseCallback callback) {
    sendGet(IFHelper::format(kHeartList, settings::webBaseUrl().c_str(), portfolio.customer_no),
            kHeartList, callback);
}

void HTTPInterface::sharePortfolio(int customer_no, int upload_seq, bool share,
                                   ResponseCallback callback) {
    sendShareSwitch(kPortfolioShare, customer_no, upload_seq, share, callback);
}

void HTTPInterface::userSharePortfolio(int customer_no, int upload_seq, bool share,
                                       ResponseCallback callback) {
    sendShareSwitch(kPortfolioShareToUser, customer_no, upload_seq, share, callback);
}

void HTTPInterface::deletePortfolio(int customer_no, int upload_seq, ResponseCallback callback) {
    sendBodilessPost(IFHelper::format(kPortfolioDeleteOne, settings::apiBaseUrl().c_str(),
                                      customer_no, upload_seq),
                     kPortfolioDeleteOne, callback);
}

void HTTPInterface::userAuthentication(const std::string& first, const std::string& second,
                                       const std::string& third, ResponseCallback callback) {
    const std::string& tmpl = loginProcedure();
    sendGet(IFHelper::format(tmpl.c_str(), settings::procedureBaseUrl().c_str(),
                             enc(third).c_str(), enc(first).c_str(), enc(second).c_str()),
            tmpl, callback);
}

void HTTPInterface::teacherSyncData(int teacher_no, ResponseCallback callback) {
    const std::string& tmpl = teacherSyncProcedure();
    sendGet(IFHelper::format(tmpl.c_str(), settings::procedureBaseUrl().c_str(), teacher_no),
            tmpl, callback);
}

void HTTPInterface::userInfoSyncData(int user_no, ResponseCallback callback) {
    const std::string& tmpl = userInfoSyncProcedure();
    sendGet(IFHelper::format(tmpl.c_str(), settings::procedureBaseUrl().c_str(), user_no), tmpl,
            callback);
}

void HTTPInterface::getCustomerList(const std::string& first, const std::string& second,
                                    ResponseCallback callback) {
    const std::string& tmpl = customerListProcedure();
    sendGet(IFHelper::format(tmpl.c_str(), settings::procedureBaseUrl().c_str(),
                             enc(first).c_str(), enc(second).c_str()),
            tmpl, callback);
}

void HTTPInterface::getProductInfoList(ResponseCallback callback) {
    const std::string& tmpl = allContentsProcedure();
    sendGet(IFHelper::format(tmpl.c_str(), settings::procedureBaseUrl().c_str()), tmpl,
            callback);
}

void HTTPInterface::getResultStudy(int customer_no, int upload_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kResultStudyOne, settings::apiBaseUrl().c_str(), customer_no,
                             upload_seq),
            kResultStudyOne, callback);
}

void HTTPInterface::getPortfolio(int customer_no, int upload_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kPortfolioOne, settings::apiBaseUrl().c_str(), customer_no,
                             upload_seq),
            kPortfolioOne, callback);
}

void HTTPInterface::sharePortfolioList(int customer_no, ResponseCallback callback) {
    sendGet(IFHelper::format(kPortfolioShareList, settings::apiBaseUrl().c_str(), customer_no),
            kPortfolioShareList, callback);
}

void HTTPInterface::getPraiseMessage(int customer_no, int upload_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kPraiseList, settings::apiBaseUrl().c_str(), customer_no,
                             upload_seq),
            kPraiseList, callback);
}

void HTTPInterface::getVisitReport(int customer_no, int upload_seq, ResponseCallback callback) {
    sendGet(IFHelper::format(kVisitReportOne, settings::apiBaseUrl().c_str(), customer_no,
                             upload_seq),
            kVisitReportOne, callback);
}

void HTTPInterface::getWordGameList(int customer_no, ResponseCallback callback) {
    sendBodilessPost(
        IFHelper::format(kWordGameResult, settings::apiBaseUrl().c_str(), customer_no),
        kWordGameResult, callback);
}
