// Every request of the client sent once to the sandbox: the recorded method,
// target (path and query as sent) and body are compared byte for byte, with
// the content type, the tag the completion sees, and the template the sandbox
// matched. Also: ISDEV picks the development or production base URL at the
// moment a request is built, and text parameters are percent-encoded.
#include <strings.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "net/HTTPInterface.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/SandboxProcess.h"

namespace {

using nettest::Completions;
using sandbox_support::RecordedRequest;
using sandbox_support::SandboxProcess;

// Completions land in one process-wide collection, so a test has to clear it before sending.
// Otherwise next() could hand out the answer to an earlier request.
constexpr ResponseCallback kDone = &Completions::callback;

// Names are compared without regard to case, as HTTP demands, and the first match wins. A missing
// header and an empty one both give "", so a caller cannot tell them apart.
std::string header(const RecordedRequest& r, const char* name) {
    for (const auto& h : r.headers)
        if (strcasecmp(h.first.c_str(), name) == 0) return h.second;
    return "";
}

// In each pair the development address comes first and the production address second. Passing the
// same sandbox twice makes the value of ISDEV irrelevant to where a request goes; passing two
// makes it visible.
void pointAt(const SandboxProcess& dev, const SandboxProcess& prod) {
    settings::setBaseUrls(settings::Server::Procedure, {dev.procedureUrl(), prod.procedureUrl()});
    settings::setBaseUrls(settings::Server::Api, {dev.apiUrl(), prod.apiUrl()});
    settings::setBaseUrls(settings::Server::Web, {dev.webUrl(), prod.webUrl()});
}

// One sandbox process serves all tests of this fixture, which saves starting one per test. In
// return each test must reset it before counting records.
class Requests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder is chosen here because the test bodies are the first to call
        // HTTPInterface::getInstance(), and by then the store's place has to be settled.
        nettest::useFreshWritableDir();
        sandbox = new SandboxProcess();
        pointAt(*sandbox, *sandbox);
        ISDEV = true;
    }
    static void TearDownTestSuite() {
        delete sandbox;
        // Cleared so that no dangling pointer stays in the static member once the process object
        // is gone.
        sandbox = nullptr;
        settings::resetToDefaults();
    }
    static SandboxProcess* sandbox;
};
SandboxProcess* Requests::sandbox = nullptr;

// ---- sample records ------------------------------------------------------

std::vector<Customer> children() {
    // Only the first child gets an upload_seq. The second keeps its default, which must still be
    // sent, as "upload_seq":0. Lists that need no sequence use the same children and send
    // customer_no alone.
    Customer a, b;
    a.customer_no = 1001;
    a.upload_seq = 5;
    b.customer_no = 1002;
    return {a, b};
}

// The flag covers both shapes of the nested list. Without a resource the body must still contain
// "study_resource_result_info":[] and not drop the member.
ResultStudy sampleResult(bool withResource) {
    ResultStudy r;
    r.customer_no = 1001;
    r.day_order = 3;
    r.product_code = "B01";
    r.study_code = "S01";
    r.start_dt = "2016-05-03 09:00:00";
    r.end_dt = "2016-05-03 09:07:05";
    r.study_count = 2;
    r.regist_dt = "2016-05-03 09:07:05";
    // This text must not turn up in the body. The byte-for-byte comparison would fail if the title
    // were ever written.
    r.study_title = "not sent";
    if (withResource) {
        ResultResource rr;
        // The nested record repeats the child, day, product and study of its parent, because the
        // body carries these members on both levels.
        rr.customer_no = 1001;
        rr.day_order = 3;
        rr.product_code = "B01";
        rr.study_code = "S01";
        rr.resource_code = "R1";
        rr.study_result_code = "O";
        rr.regist_dt = "2016-05-03 09:07:05";
        r.study_resource_result_info.push_back(rr);
    }
    return r;
}

// The sample for uploads, deletions and web shares. resources sets how many entries are attached
// and type is given to each of them. The web share expects mediaType "P" for three entries of type
// 1, and "M" both for one of type 2 and for none at all.
Portfolio samplePortfolio(int resources, int type) {
    Portfolio p;
    // Given a value although no body contains it: the local key must stay out of what is sent.
    p.seq = 9;
    p.portfolio_type = 2;
    p.customer_no = 1001;
    p.user_no = 501;
    p.teacher_no = 31;
    // The quotes test escaping: in the body they have to appear as \" while the Korean letters go
    // out as plain UTF-8.
    p.message = "우리 \"아이\"";
    p.share_yn = "Y";
    p.user_share_yn = "N";
    p.share_heart_count = 12;
    p.regist_dt = "2016-05-03 09:07:05";
    p.upload_seq = 120;
    for (int i = 1; i <= resources; ++i) {
        PortfolioResource r;
        // Numbered from 1, so that the order of entries can be seen in the result. With three of
        // them the web share must put f1, f2 and f3 into imgUrl1 to imgUrl3 in that order.
        r.resource_code = "R" + std::to_string(i);
        r.resource_type = type;
        r.file_name = "f" + std::to_string(i) + ".jpg";
        r.file_path = "http://files/f" + std::to_string(i);
        r.upload_seq = 120;
        p.arrResource.push_back(r);
    }
    return p;
}

// The JSON of samplePortfolio(1, 1), so a change to that sample must be repeated here. The upload
// wraps it in a portfolio_info array, while the modification sends it bare. Fields the sample
// leaves unset appear as empty texts.
const char* kPortfolioJson =
    R"({"portfolio_type":2,"customer_no":1001,"user_no":501,"teacher_no":31,"study_code":"",)"
    R"("product_code":"","thumb_file_name":"","thumb_path":"","message":"우리 \"아이\"",)"
    R"("user_share_yn":"N","share_yn":"Y","share_heart_count":12,"regist_dt":"2016-05-03 09:07:05",)"
    R"("upload_seq":120,"upload_dt":"","portfolio_resource_info":[)"
    R"({"resource_code":"R1","resource_type":1,"file_name":"f1.jpg","org_file_name":"",)"
    R"("file_path":"http://files/f1","regist_dt":"","upload_seq":120,"upload_dt":""}]})";

// message_type is left unset on purpose of coverage: the expected body has 2, the record's
// default. The unset file names are sent as empty texts.
MessagePraise samplePraise() {
    MessagePraise m;
    m.customer_no = 1001;
    m.user_no = 501;
    m.teacher_no = 31;
    m.study_code = "S01";
    m.message = "참 잘했어요";
    m.image_path = "/img";
    m.heart_yn = "Y";
    m.regist_dt = "2016-05-03 09:07:05";
    return m;
}

MessageChat sampleChat() {
    MessageChat m;
    m.message_type = 1;
    m.customer_no = 1001;
    m.user_no = 501;
    m.teacher_no = 31;
    // A real line break, which JSON does not allow inside a text. The expected body is a raw
    // literal, so its \n is the two characters of the escape.
    m.message = "line1\nline2";
    m.regist_dt = "2016-05-03 09:07:05";
    return m;
}

VisitReport sampleVisit() {
    VisitReport v;
    v.customer_no = 1001;
    v.teacher_no = 31;
    v.product_code = "B01";
    v.week_order = 2;
    v.season_code = "1";
    // The record's own message stays behind. What goes out under the name "message" is
    // result_message, the reverse of how a report is read from the server.
    v.message = "not sent";
    v.result_message = "좋아요";
    v.regist_dt = "2016-05-03 09:07:05";
    // Two parents, of whom the body carries just the numbers: user_no_info becomes
    // [{"user_no":501},{"user_no":502}].
    UserInfo u1, u2;
    u1.user_no = 501;
    u2.user_no = 502;
    v.user_info_arr = {u1, u2};
    VisitResult item;
    item.customer_no = 1001;
    item.product_code = "B01";
    item.week_order = 2;
    item.report_item_code = "I1";
    item.report_result_code = "A";
    item.regist_dt = "2016-05-03 09:07:05";
    v.arrResult = {item};
    return v;
}

// One row of the table. send issues exactly one request. target and body are what goes over the
// wire, while tag is the template with its placeholders unfilled: target
// /customers/7/portfolio/120/share goes with tag %s/customers/%d/portfolio/%d/share. Rows are
// filled by position, so new fields belong at the end and need a default, as violation has.
struct Case {
    const char* name;
    std::function<void(HTTPInterface&)> send;
    const char* server;
    const char* method;
    std::string target;
    std::string body;
    bool json;        // carries "Content-Type: application/json; charset=utf-8"
    std::string tag;  // the tag the completion sees
    // Why the development servers refuse it; empty for every request the
    // client builds as the protocol has it.
    std::string violation = "";
};

// Builds the table anew on each call. Each request expects its own full text, so a change in
// parameter order, encoding or member order shows up in the row it concerns.
std::vector<Case> cases() {
    // These p_nm values are passed through as they stand. Each is used twice in its row, in the
    // target and in the tag, so naming it once keeps the two in step.
    const std::string login = "WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfTE9HSU4=";
    const std::string sync = "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkNBTEwuU1BfTF9TWU5DX0lORk8=";
    const std::string syncV2 = "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkNBTEwuU1BfTF9TWU5DX0lORk9fVjI=";
    const std::string customers = "WlFMQVJLVVNFUi5RVFBfUEtHX1NZTkMuU1BfTF9NT1NBSUNfQ1VTVE9NRVJfTElTVA==";
    const std::string contents = "WlFMQVJLVVNFUi5RVFBfUEtHX0FETUlOLlNQX0xfQUxMX0NPTlRFTlRT";
    // The part both sync requests share. They differ after it: the teacher's ends with out6=string
    // and out7=int, while the user's has one more cursor and so ends with out6=cursor, out7=string
    // and out8=int.
    const std::string syncTail = "&out1=cursor&out2=cursor&out3=cursor&out4=cursor&out5=cursor";
    // Child and sequence differ from the sample's 1001 and 120, so a value taken from anywhere but
    // this record would show. The rows capture it by value, because their functions run after this
    // local is gone.
    Portfolio heart = samplePortfolio(0, 1);
    heart.customer_no = 1002;
    heart.upload_seq = 77;

    // Rows marked as JSON include some with an empty body, such as the single portfolio deletion
    // and the word game result: the content type is expected on these POSTs even though nothing
    // follows. Sharing uses the method itself as the switch, PUT for on and DELETE for off, with
    // the same target.
    return {
        // reads
        // The facade hands this layer the password in the form of the servers
        // (its SHA-256 for the development servers the sandbox stands for).
        {"authenticate",
         [](HTTPInterface& h) { h.userAuthentication_3_6("parent1", "30c96942605ed3aa4ce1b3fcac496ef268e74660b781a8bd4cd188d47bc45ad9", "P", kDone); },
         "api", "GET", "/login/authenticate?id=parent1&logintype=P&password=30c96942605ed3aa4ce1b3fcac496ef268e74660b781a8bd4cd188d47bc45ad9", "", false,
         "%s/login/authenticate?id=%s&logintype=%s&password=%s"},
        {"authenticate, reserved characters",
         [](HTTPInterface& h) { h.userAuthentication_3_6("a&b=c", "p#w d+", "P", kDone); }, "api", "GET",
         "/login/authenticate?id=a%26b%3Dc&logintype=P&password=p%23w%20d%2B", "", false,
         "%s/login/authenticate?id=%s&logintype=%s&password=%s",
         "the sign-in password is not in the SHA-256 form that the development servers expect"},
        {"member data", [](HTTPInterface& h) { h.getMemberProductInfo_3_6("엄마", "P", kDone); }, "api", "GET",
         "/login/getMemberInfo?id=%EC%97%84%EB%A7%88&logintype=P", "", false,
         "%s/login/getMemberInfo?id=%s&logintype=%s"},
        {"books", [](HTTPInterface& h) { h.getProductInfoList_3_6(kDone); }, "api", "GET", "/getBookInfo", "",
         false, "%s/getBookInfo"},
        {"study units", [](HTTPInterface& h) { h.getStudyInfoList(kDone); }, "api", "GET", "/study", "", false,
         "%s/study"},
        {"study resources", [](HTTPInterface& h) { h.getStudyResourceList(kDone); }, "api", "GET",
         "/study/resource", "", false, "%s/study/resource"},
        {"notice list 0", [](HTTPInterface& h) { h.getNoticeList(0, kDone); }, "web", "GET",
         "/api/notice_list.do?notice_seq=0", "", false, "%s/api/notice_list.do?notice_seq=%d"},
        {"notice view", [](HTTPInterface& h) { h.getNoticeView(4, kDone); }, "web", "GET",
         "/api/notice_view.do?notice_seq=4", "", false, "%s/api/notice_view.do?notice_seq=%d"},
        {"heart toggle", [heart](HTTPInterface& h) { h.toogleHeart(heart, kDone); }, "web", "GET",
         "/api/toggleHeart.do?uploadSeq=77&customerNo=1002", "", false,
         "%s/api/toggleHeart.do?uploadSeq=%d&customerNo=%d"},
        {"heart find", [heart](HTTPInterface& h) { h.findHeartCount(heart, kDone); }, "web", "GET",
         "/api/findHeart.do?uploadSeq=77&customerNo=1002", "", false,
         "%s/api/findHeart.do?uploadSeq=%d&customerNo=%d"},
        {"heart list", [heart](HTTPInterface& h) { h.findHeartList(heart, kDone); }, "web", "GET",
         "/api/findHeartList.do?customerNo=1002", "", false, "%s/api/findHeartList.do?customerNo=%d"},
        {"share on", [](HTTPInterface& h) { h.sharePortfolio(7, 120, true, kDone); }, "api", "PUT",
         "/customers/7/portfolio/120/share", "", false, "%s/customers/%d/portfolio/%d/share"},
        {"share off", [](HTTPInterface& h) { h.sharePortfolio(7, 120, false, kDone); }, "api", "DELETE",
         "/customers/7/portfolio/120/share", "", false, "%s/customers/%d/portfolio/%d/share"},
        {"user share on", [](HTTPInterface& h) { h.userSharePortfolio(7, 120, true, kDone); }, "api", "PUT",
         "/customers/7/portfolio/120/share_to_user", "", false, "%s/customers/%d/portfolio/%d/share_to_user"},
        {"user share off", [](HTTPInterface& h) { h.userSharePortfolio(7, 120, false, kDone); }, "api",
         "DELETE", "/customers/7/portfolio/120/share_to_user", "", false,
         "%s/customers/%d/portfolio/%d/share_to_user"},
        {"delete one portfolio", [](HTTPInterface& h) { h.deletePortfolio(7, 120, kDone); }, "api", "POST",
         "/customers/7/portfolio/120/delete", "", true, "%s/customers/%d/portfolio/%d/delete"},
        {"sign-in procedure", [](HTTPInterface& h) { h.userAuthentication("id 1", "pw&", "T", kDone); },
         "procedure", "GET",
         "/mc_io/cust/requestData?p_nm=" + login + "&in1=T&in2=id%201&in3=pw%26&in4=&out1=cursor&out2=int", "",
         false, "%s/mc_io/cust/requestData?p_nm=" + login + "&in1=%s&in2=%s&in3=%s&in4=&out1=cursor&out2=int"},
        {"teacher sync", [](HTTPInterface& h) { h.teacherSyncData(31, kDone); }, "procedure", "GET",
         "/mc_io/cust/requestData?p_nm=" + sync + "&in1=31&in2=&in3=" + syncTail + "&out6=string&out7=int", "",
         false, "%s/mc_io/cust/requestData?p_nm=" + sync + "&in1=%d&in2=&in3=" + syncTail + "&out6=string&out7=int"},
        {"user sync", [](HTTPInterface& h) { h.userInfoSyncData(501, kDone); }, "procedure", "GET",
         "/mc_io/cust/requestData?p_nm=" + syncV2 + "&in1=501&in2=&in3=" + syncTail +
             "&out6=cursor&out7=string&out8=int",
         "", false,
         "%s/mc_io/cust/requestData?p_nm=" + syncV2 + "&in1=%d&in2=&in3=" + syncTail +
             "&out6=cursor&out7=string&out8=int"},
        {"customer list", [](HTTPInterface& h) { h.getCustomerList("a#", "b", kDone); }, "procedure", "GET",
         "/mc_io/cust/requestData?p_nm=" + customers + "&in1=a%23&in2=b&out1=cursor&out2=int", "", false,
         "%s/mc_io/cust/requestData?p_nm=" + customers + "&in1=%s&in2=%s&out1=cursor&out2=int"},
        {"all contents", [](HTTPInterface& h) { h.getProductInfoList(kDone); }, "procedure", "GET",
         "/mc_io/cust/requestData?p_nm=" + contents + "&out1=cursor&out2=int", "", false,
         "%s/mc_io/cust/requestData?p_nm=" + contents + "&out1=cursor&out2=int"},
        {"result of a child", [](HTTPInterface& h) { h.getResultStudy(1001, 3, kDone); }, "api", "GET",
         "/customers/1001/study/result?upload_seq=3", "", false, "%s/customers/%d/study/result?upload_seq=%d"},
        {"portfolio of a child", [](HTTPInterface& h) { h.getPortfolio(1001, 120, kDone); }, "api", "GET",
         "/customers/1001/portfolio?upload_seq=120", "", false, "%s/customers/%d/portfolio?upload_seq=%d"},
        {"shared portfolios", [](HTTPInterface& h) { h.sharePortfolioList(1001, kDone); }, "api", "GET",
         "/customers/1001/portfolio/share", "", false, "%s/customers/%d/portfolio/share"},
        {"praise of a child", [](HTTPInterface& h) { h.getPraiseMessage(1001, 0, kDone); }, "api", "GET",
         "/customers/1001/message/praise?upload_seq=0", "", false, "%s/customers/%d/message/praise?upload_seq=%d"},
        {"visit of a child", [](HTTPInterface& h) { h.getVisitReport(1001, 2, kDone); }, "api", "GET",
         "/customers/1001/visit/report?upload_seq=2", "", false, "%s/customers/%d/visit/report?upload_seq=%d"},
        {"word game result", [](HTTPInterface& h) { h.getWordGameList(1001, kDone); }, "api", "POST",
         "/customers/1001/wordgame/result", "", true, "%s/customers/%d/wordgame/result"},

        // writes
        {"result list", [](HTTPInterface& h) { h.getResultStudyList(children(), kDone); }, "api", "POST",
         "/customers/study/result/list",
         R"({"study_result_info":[{"customer_no":1001,"upload_seq":5},{"customer_no":1002,"upload_seq":0}]})",
         true, "%s/customers/study/result/list"},
        {"result upload",
         [](HTTPInterface& h) { h.putResultStudy({sampleResult(true), sampleResult(false)}, kDone); }, "api",
         "POST", "/customers/study/result",
         R"({"study_result_info":[{"customer_no":1001,"day_order":3,"product_code":"B01","study_code":"S01",)"
         R"("start_dt":"2016-05-03 09:00:00","end_dt":"2016-05-03 09:07:05","study_count":2,)"
         R"("regist_dt":"2016-05-03 09:07:05","upload_seq":0,"upload_dt":"","study_resource_result_info":[)"
         R"({"customer_no":1001,"day_order":3,"product_code":"B01","study_code":"S01","resource_code":"R1",)"
         R"("study_result_code":"O","regist_dt":"2016-05-03 09:07:05","upload_seq":0,"upload_dt":""}]},)"
         R"({"customer_no":1001,"day_order":3,"product_code":"B01","study_code":"S01",)"
         R"("start_dt":"2016-05-03 09:00:00","end_dt":"2016-05-03 09:07:05","study_count":2,)"
         R"("regist_dt":"2016-05-03 09:07:05","upload_seq":0,"upload_dt":"","study_resource_result_info":[]}]})",
         true, "%s/customers/study/result"},
        {"portfolio list, no children", [](HTTPInterface& h) { h.getPortfolioList({}, kDone); }, "api", "POST",
         "/customers/portfolio/list", R"({"portfolio_info":[]})", true, "%s/customers/portfolio/list"},
        {"portfolio upload", [](HTTPInterface& h) { h.putPortfolio({samplePortfolio(1, 1)}, kDone); }, "api",
         "POST", "/customers/portfolio", std::string(R"({"portfolio_info":[)") + kPortfolioJson + "]}", true,
         "%s/customers/portfolio"},
        {"portfolio modification", [](HTTPInterface& h) { h.modifyPortfolio(samplePortfolio(1, 1), kDone); },
         "api", "PUT", "/customers/1001/portfolio/120", kPortfolioJson, true, "%s/customers/%d/portfolio/%d"},
        {"portfolio list delete",
         [](HTTPInterface& h) { h.deletePortfolio({samplePortfolio(0, 1), samplePortfolio(0, 1)}, kDone); },
         "api", "POST", "/customers/portfolio/list/delete",
         R"({"portfolio_info":[{"upload_seq":120},{"upload_seq":120}]})", true,
         "%s/customers/portfolio/list/delete"},
        {"praise upload", [](HTTPInterface& h) { h.putPraiseMessage(1001, {samplePraise()}, kDone); }, "api",
         "POST", "/customers/1001/message/praise",
         R"({"praise_message_info":[{"customer_no":1001,"user_no":501,"teacher_no":31,"study_code":"S01",)"
         R"("message_type":2,"message":"참 잘했어요","image_file_name":"","image_path":"/img",)"
         R"("voice_file_name":"","voice_path":"","heart_yn":"Y","regist_dt":"2016-05-03 09:07:05"}]})",
         true, "%s/customers/%d/message/praise"},
        {"chat upload", [](HTTPInterface& h) { h.putChatMessage(1001, {sampleChat()}, kDone); }, "api", "POST",
         "/customers/1001/message/chat",
         R"({"chat_message_info":[{"message_type":1,"customer_no":1001,"user_no":501,"teacher_no":31,)"
         R"("message":"line1\nline2","regist_dt":"2016-05-03 09:07:05"}]})",
         true, "%s/customers/%d/message/chat"},
        {"visit list", [](HTTPInterface& h) { h.getVisitReportList(children(), kDone); }, "api", "POST",
         "/customers/visit/report/list",
         R"({"visit_report_info":[{"customer_no":1001,"upload_seq":5},{"customer_no":1002,"upload_seq":0}]})",
         true, "%s/customers/visit/report/list"},
        {"visit upload", [](HTTPInterface& h) { h.putVisitReport({sampleVisit()}, kDone); }, "api", "POST",
         "/customers/visit/report",
         R"({"visit_report_info":[{"customer_no":1001,"teacher_no":31,"product_code":"B01","week_order":2,)"
         R"("season_code":"1","message":"좋아요","regist_dt":"2016-05-03 09:07:05","upload_seq":0,)"
         R"("upload_dt":"","user_no_info":[{"user_no":501},{"user_no":502}],"visit_report_result_info":[)"
         R"({"customer_no":1001,"product_code":"B01","week_order":2,"report_item_code":"I1",)"
         R"("report_result_code":"A","regist_dt":"2016-05-03 09:07:05"}]}]})",
         true, "%s/customers/visit/report"},
        {"device token, parent", [](HTTPInterface& h) { h.putDeviceToken(MEMBER_PARENT, "tok", 42, kDone); },
         "api", "POST", "/push_token", R"({"device_token":"tok","user_no":42})", true, "%s/push_token"},
        {"device token, child", [](HTTPInterface& h) { h.putDeviceToken(MEMBER_CHILD, "tok", 1001, kDone); },
         "api", "POST", "/push_token", R"({"device_token":"tok","customer_no":1001})", true, "%s/push_token"},
        {"device token, teacher", [](HTTPInterface& h) { h.putDeviceToken(MEMBER_TEACHER, "tok", 31, kDone); },
         "api", "POST", "/push_token", R"({"device_token":"tok","teacher_no":31})", true, "%s/push_token"},
        {"device token, other kind", [](HTTPInterface& h) { h.putDeviceToken(9, "tok", 5, kDone); }, "api",
         "POST", "/push_token", R"({"device_token":"tok","":5})", true, "%s/push_token"},
        {"study config upload",
         [](HTTPInterface& h) {
             StudyConfigInfo c;
             // Set but not sent: the body consists of customer_no and study_config_type alone.
             c.seq = 4;
             c.customer_no = 1001;
             c.study_config_type = 2;
             h.putStudyConfigInfo({c}, kDone);
         },
         "api", "POST", "/customers/study/config",
         R"({"study_config_info":[{"customer_no":1001,"study_config_type":2}]})", true,
         "%s/customers/study/config"},
        {"study config list", [](HTTPInterface& h) { h.getStudyConfigInfoList(children(), kDone); }, "api",
         "POST", "/customers/study/config/list",
         R"({"study_config_info":[{"customer_no":1001},{"customer_no":1002}]})", true,
         "%s/customers/study/config/list"},
        {"word game upload",
         [](HTTPInterface& h) {
             WordGameInfo g;
             // The child's number goes into the path, /customers/1001/wordgame, and is not
             // repeated in the body.
             g.customer_no = 1001;
             g.high_score = 90;
             // Each step has a score of its own, so two swapped steps would change the body.
             g.step1_high_score = 1;
             g.step2_high_score = 2;
             g.step3_high_score = 3;
             g.step4_high_score = 4;
             g.step5_high_score = 5;
             g.step6_high_score = 6;
             g.create_dt = "not sent";
             h.putWordGame(g, kDone);
         },
         "api", "POST", "/customers/1001/wordgame",
         R"({"high_score":90,"step1_high_score":1,"step2_high_score":2,"step3_high_score":3,)"
         R"("step4_high_score":4,"step5_high_score":5,"step6_high_score":6})",
         true, "%s/customers/%d/wordgame"},
        {"web share, photos", [](HTTPInterface& h) { h.webSharePortfolio(samplePortfolio(3, 1), kDone); }, "web",
         "POST", "/api/saveMystory.do",
         R"({"customerNo":1001,"uploadSeq":120,"mediaType":"P","imgUrl1":"http://files/f1",)"
         R"("imgUrl2":"http://files/f2","imgUrl3":"http://files/f3"})",
         true, "%s/api/saveMystory.do"},
        {"web share, movie", [](HTTPInterface& h) { h.webSharePortfolio(samplePortfolio(1, 2), kDone); }, "web",
         "POST", "/api/saveMystory.do",
         R"({"customerNo":1001,"uploadSeq":120,"mediaType":"M","movUrl":"http://files/f1"})", true,
         "%s/api/saveMystory.do"},
        {"web share, no media", [](HTTPInterface& h) { h.webSharePortfolio(samplePortfolio(0, 1), kDone); },
         "web", "POST", "/api/saveMystory.do", R"({"customerNo":1001,"uploadSeq":120,"mediaType":"M"})", true,
         "%s/api/saveMystory.do"},
        {"heart multi list", [](HTTPInterface& h) { h.findHeartMultiList(children(), kDone); }, "web", "POST",
         "/api/findHeartMultiList.do", R"({"customerInfo":[{"customerNo":1001},{"customerNo":1002}]})", true,
         "%s/api/findHeartMultiList.do"},
    };
}

TEST_F(Requests, EveryRequestIsSentAsTabled) {
    // The same client is used for all rows, so a state that one request leaves behind and the next
    // one picks up would also be noticed.
    HTTPInterface& http = *HTTPInterface::getInstance();
    for (const Case& c : cases()) {
        // Names the row in every failure message below, since all rows share the same lines of
        // checks.
        SCOPED_TRACE(c.name);
        // Both sides are emptied before sending, so that the record and the completion seen
        // afterwards can only belong to this row.
        sandbox->reset();
        Completions::instance().clear();
        c.send(http);
        // Requests run on another thread, so the records may be read only after the completion has
        // arrived. Read straight after send, they could still be empty.
        const ResponseData data = Completions::instance().next();
        EXPECT_EQ(data.tag, c.tag);
        const std::vector<RecordedRequest> records = sandbox->records();
        // Stops the test rather than going on, because records[0] is read next. More than one
        // record means that a single call sent several requests.
        ASSERT_EQ(records.size(), 1u);
        const RecordedRequest& r = records[0];
        EXPECT_EQ(r.server, c.server);
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.body, c.body);
        // The client's tag was compared with the same text above. Together the two checks tie what
        // the completion reports to what the sandbox recognised.
        EXPECT_EQ(r.tag, c.tag) << "the sandbox matched another template";
        // Only the row with reserved characters expects a text here: its password is left in plain
        // form so that the percent-encoding of # and blank and + can be seen.
        EXPECT_EQ(r.violation, c.violation) << "the request breaks the protocol";
        // Rows without a JSON body are held to a looser rule: the header may be missing, for which
        // header() gives "", or name something else, as long as it does not mention json.
        if (c.json) {
            EXPECT_EQ(header(r, "Content-Type"), "application/json; charset=utf-8");
        } else {
            // No header of ours; the transport may name a form type for a bodiless PUT.
            EXPECT_EQ(header(r, "Content-Type").find("json"), std::string::npos);
        }
    }
}

// This request stands outside the table because its tag is the finished URL. That includes the
// sandbox's address, which is known only at run time, whereas the rows have fixed templates.
TEST_F(Requests, VersionCheckIsTaggedWithItsFormattedUrl) {
    sandbox->reset();
    Completions::instance().clear();
    HTTPInterface::getInstance()->checkAppVersion(kDone);
    const ResponseData data = Completions::instance().next();
    // The path begins with /tulo/ and not with /mc_io/ as for the other procedure requests, though
    // the same base URL is used.
    const std::string target =
        "/tulo/cust/requestData?p_nm=WlFNVVNFUi5aUU1fUEtHX0NfQ09NTU9OLlNQX0xfQVBQX1ZFUlNJT04="
        "&in1=NBE_PARENT&in2=ANDROID&out1=cursor&out2=int";
    // The sandbox records a target without scheme and host, so the base URL is put in front to get
    // the whole tag.
    EXPECT_EQ(data.tag, sandbox->procedureUrl() + target);
    const std::vector<RecordedRequest> records = sandbox->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].server, "procedure");
    EXPECT_EQ(records[0].method, "GET");
    EXPECT_EQ(records[0].target, target);
    EXPECT_TRUE(data.success);
}

// The general rules of an answer, over the wire and on the client's worker
// thread: the sandbox is told to misbehave for the book list.
TEST_F(Requests, GeneralRulesOfAnswers) {
    // Used in two ways: it tells the sandbox which request to answer wrongly, and it is the tag
    // the completion must still carry when the answer is bad.
    const char* tag = "%s/getBookInfo";
    HTTPInterface& http = *HTTPInterface::getInstance();
    // Either fault or status is set. A body that cannot be read still counts as a success, with
    // result code -1, because the exchange itself worked. An HTTP error is a failure and its
    // status becomes the result code, so 404 gives 404.
    struct Case {
        const char* fault;  // body kind, or a status
        int status;
        bool success;
        int resultCode;
    } cases[] = {
        {"empty", 0, true, -1},
        {"garbage", 0, true, -1},
        {"truncated", 0, true, -1},
        {"deep", 0, true, -1},
        {nullptr, 404, false, 404},
        {nullptr, 503, false, 503},
    };
    for (const Case& c : cases) {
        // The two branches have different types and meet as std::string. A null fault is never
        // converted, because the condition picks the status in that case.
        SCOPED_TRACE(c.fault ? c.fault : std::to_string(c.status));
        sandbox->reset();
        Completions::instance().clear();
        // The fault has to be in place before the request leaves, since the answer is produced on
        // the other side while this thread goes on.
        if (c.fault) {
            sandbox->faultBody(tag, c.fault);
        } else {
            sandbox->faultStatus(tag, c.status);
        }
        http.getProductInfoList_3_6(kDone);
        const ResponseData d = Completions::instance().next();
        EXPECT_EQ(d.success, c.success);
        EXPECT_EQ(d.result_code, c.resultCode);
        EXPECT_EQ(d.tag, tag);
        // No half-read list may come through: a truncated body yields no books at all, not the
        // ones before the break.
        EXPECT_TRUE(d.products.empty());
        // An unreadable answer always carries an error text, an empty one too.
        EXPECT_FALSE(d.error_message.empty());
    }

    // Nothing listens on port 1 of the loopback: the connection is refused.
    settings::setBaseUrls(settings::Server::Api, {"http://127.0.0.1:1", "http://127.0.0.1:1"});
    // Drops what the loop may have left, so that next() returns the completion of the refused
    // request.
    Completions::instance().clear();
    http.getProductInfoList_3_6(kDone);
    const ResponseData refused = Completions::instance().next();
    // The working address comes back only after the completion has been received. Put back
    // earlier, it might still be picked up by the request that is meant to fail.
    settings::setBaseUrls(settings::Server::Api, {sandbox->apiUrl(), sandbox->apiUrl()});
    // Without an HTTP answer there is no status to compare, so only the failure, the tag and the
    // presence of a text are checked.
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.tag, tag);
    EXPECT_FALSE(refused.error_message.empty());

    // The client goes on working afterwards.
    Completions::instance().clear();
    http.getProductInfoList_3_6(kDone);
    const ResponseData after = Completions::instance().next();
    EXPECT_TRUE(after.success);
    // The counterpart to the empty lists above: it shows that those came from the faults and not
    // from a sandbox without books.
    EXPECT_FALSE(after.products.empty());
}

// Two sandboxes stand for the development and the production servers.
TEST(RequestsIsdev, TheSwitchChoosesTheBaseUrlWhenARequestIsBuilt) {
    // A plain TEST and not part of the Requests fixture, whose single sandbox stands in both
    // places and could not show which side was chosen.
    nettest::useFreshWritableDir();
    SandboxProcess dev, prod;
    pointAt(dev, prod);
    HTTPInterface& http = *HTTPInterface::getInstance();

    // The third step returns to the first setting. It would fail if the client kept the base URL
    // it had used once instead of choosing again for each request.
    struct Step {
        bool isdev;
        SandboxProcess* expected;
        SandboxProcess* other;
    } steps[] = {{true, &dev, &prod}, {false, &prod, &dev}, {true, &dev, &prod}};
    std::string versionTags[3];
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.isdev ? "development" : "production");
        // Both sandboxes are emptied, because the counts below are per step and the side not
        // chosen must show zero.
        dev.reset();
        prod.reset();
        Completions::instance().clear();
        // The switch is set before the calls and left alone until all four completions are in, so
        // no request of one step can be built under the setting of another.
        ISDEV = s.isdev;
        // The four calls touch all three base URLs, so a server kind that ignored the switch would
        // send its request to the wrong sandbox and upset both counts.
        http.getStudyInfoList(kDone);                       // api
        http.getNoticeList(1, kDone);                       // web
        http.getProductInfoList(kDone);                     // procedure
        http.checkAppVersion(kDone);                        // procedure, formatted tag
        const std::vector<ResponseData> done = Completions::instance().waitFor(4);
        // On a timeout waitFor() returns what has arrived so far. Without this stop, done[3] would
        // reach past the end of a shorter list.
        ASSERT_EQ(done.size(), 4u);
        // The version check was sent last and is expected last, so this relies on completions
        // arriving in the order of the calls. There is one slot per step; a further step needs a
        // larger array.
        versionTags[i++] = done[3].tag;
        // With a start position of 0, rfind looks at the beginning only, so the result is 0 just
        // when the tag starts with this text. The formatted tag thus shows the chosen base URL
        // directly.
        EXPECT_EQ(done[3].tag.rfind(s.expected->procedureUrl() + "/tulo/", 0), 0u) << done[3].tag;
        EXPECT_TRUE(done[3].success);
        EXPECT_EQ(s.expected->records().size(), 4u);
        EXPECT_EQ(s.other->records().size(), 0u);
    }
    // The tags of the two sides differ in their base URL alone. The first and third step use the
    // same sandbox and must give the same text.
    EXPECT_NE(versionTags[0], versionTags[1]);
    EXPECT_EQ(versionTags[0], versionTags[2]);
    settings::resetToDefaults();
    ISDEV = true;
}

}  // namespace
