// The dispatcher on answers built in the test: the general success and
// failure rules, bodies that are empty, not JSON or deeply nested, the
// extraction edge cases of single tags, and the store writes of upload
// answers (including a row the store refuses).
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "engine/HttpClient.h"
#include "net/Endpoints.h"
#include "net/HTTPInterface.h"
#include "store/DBInterface.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::Completions;

// An HTTP answer as the client would report it, by default a 200 with an empty body. The tables
// below fill it by position (status, body, succeed, errorBuffer), so reordering the members would
// change their meaning.
struct Answer {
    long status = 200;
    std::string body;
    bool succeed = true;
    std::string errorBuffer;
};

// Plays the HTTP client: builds a request with the tag and the recording callback, wraps the
// answer in a response and calls the dispatcher directly, with no network involved. The tag alone
// tells the dispatcher how to read the body. Returns what the callback received.
ResponseData dispatch(const std::string& tag, const Answer& answer) {
    // The recorder is shared by the whole process; a completion left from an earlier dispatch
    // would spoil the count below.
    Completions::instance().clear();
    auto request = std::make_shared<engine::HttpRequest>();
    request->setTag(tag);
    request->setUserData(static_cast<ResponseCallback>(&Completions::callback));
    engine::HttpResponse response(request);
    response.setSucceed(answer.succeed);
    response.setResponseCode(answer.status);
    response.responseData().assign(answer.body.begin(), answer.body.end());
    response.setErrorBuffer(answer.errorBuffer);
    HTTPInterface::getInstance()->onHttpRequestCompleted(nullptr, &response);
    EXPECT_EQ(Completions::instance().count(), 1u) << "the completion runs exactly once";
    // No waiting is needed, since the completion has run by the time onHttpRequestCompleted
    // returns.
    return Completions::instance().next(std::chrono::milliseconds(0));
}

// Shorthand for a 200 answer, where just the tag and the body matter.
ResponseData dispatch(const std::string& tag, const std::string& body) {
    Answer answer;
    answer.body = body;
    return dispatch(tag, answer);
}

// Looks at the record lists and not at single values such as result_code or teacher_no, which
// tests check on their own. A list newly added to ResponseData has to be added here too, or a
// stray record in it goes unnoticed.
bool hasNoRecords(const ResponseData& d) {
    return d.deliveries.empty() && d.customers.empty() && d.notices.empty() && d.products.empty() &&
           d.study_infos.empty() && d.study_resources.empty() && d.result_studies.empty() &&
           d.portfolios.empty() && d.praise_messages.empty() && d.chat_messages.empty() &&
           d.visit_reports.empty() && d.study_configs.empty() && d.word_games.empty() &&
           d.user_infos.empty() && d.notice_views.empty();
}

TEST(Dispatcher, GeneralRules) {
    // The status decides success and the body does not: an unreadable 200 still succeeds, with
    // result_code left at -1 and the problem in the error text. A failure carries its status as
    // result_code, and 0 when no answer came. The text is the client's error followed by the body,
    // so "HTTP 500: " and "oops" give "HTTP 500: oops"; "empty answer" stands in when both are
    // empty.
    struct Case {
        const char* name;
        Answer answer;
        bool success;
        int resultCode;
        std::string errorMessage;
    } cases[] = {
        {"200 empty", {200, "", true, ""}, true, -1, "empty answer"},
        {"200 empty with error text", {200, "", true, "note: "}, true, -1, "note: "},
        {"200 not JSON", {200, "<html>portal</html>", true, ""}, true, -1, "<html>portal</html>"},
        {"200 truncated", {200, "{\"book_info\":[{", true, ""}, true, -1, "{\"book_info\":[{"},
        {"200 JSON but not an object", {200, "[{\"product_code\":\"B\"}]", true, ""}, true, -1,
         "[{\"product_code\":\"B\"}]"},
        {"404", {404, "<h1>Not Found</h1>", true, ""}, false, 404, "<h1>Not Found</h1>"},
        {"500 with error text", {500, "oops", true, "HTTP 500: "}, false, 500, "HTTP 500: oops"},
        {"refused", {0, "", false, "Failed to connect: Connection refused"}, false, 0,
         "Failed to connect: Connection refused"},
    };
    // The tag is one whose list is extracted (see the 201 answer below), so the missing records
    // come from the unreadable bodies and not from a tag that reads nothing.
    for (const Case& c : cases) {
        const ResponseData d = dispatch(endpoints::kBookInfo, c.answer);
        EXPECT_EQ(d.success, c.success) << c.name;
        EXPECT_EQ(d.result_code, c.resultCode) << c.name;
        EXPECT_EQ(d.error_message, c.errorMessage) << c.name;
        EXPECT_EQ(d.tag, endpoints::kBookInfo) << c.name;
        EXPECT_TRUE(hasNoRecords(d)) << c.name;
    }

    // Any 2xx status is a success with extraction.
    const ResponseData created = dispatch(endpoints::kBookInfo,
                                          Answer{201, R"({"book_info":[{"product_code":"B1"}]})", true, ""});
    EXPECT_TRUE(created.success);
    ASSERT_EQ(created.products.size(), 1u);
    EXPECT_EQ(created.products[0].product_code, "B1");
}

// Runs fn on a thread with a 512 KiB stack, like a worker thread; recursion
// over 100,000 levels anywhere in parsing, reading or destroying would
// overflow it.
template <typename Fn>
void onSmallStack(Fn fn) {
    // fn runs to its end before this returns, so it may capture the caller's locals by reference.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    // pthread_create passes a single pointer, so the callable goes on the heap and the new thread
    // takes over its ownership.
    auto* task = new Fn(std::move(fn));
    // ASSERT_EQ leaves the function with a plain return, which is why onSmallStack returns void.
    ASSERT_EQ(0, pthread_create(
                     &thread, &attr,
                     [](void* p) -> void* {
                         std::unique_ptr<Fn> f(static_cast<Fn*>(p));
                         (*f)();
                         return nullptr;
                     },
                     task));
    // The caller reads what fn wrote as soon as this returns, so the thread must have ended first.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Puts the same depth in three places: as the root, as the value of a text member and as a row of
// a list. Each place is read by different rules, so each has its own expected outcome.
TEST(Dispatcher, DeeplyNestedBodiesNeitherCrashNorYieldRecords) {
    const int depth = 100000;
    const std::string deepArray = std::string(depth, '[') + std::string(depth, ']');
    std::string deepObject;
    // Gives {"a":{"a": ... 1}} with 100,000 levels; the closing braces are added in one piece
    // below.
    for (int i = 0; i < depth; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(depth, '}');

    // Lifted, so that the iterative parse, reading and destruction are what
    // is tested; the default limit reads such bodies as not JSON (below).
    settings::setJsonDepthLimit(2 * depth);
    // The limit of 200,000 leaves room for the root object, the list and the row that wrap the
    // 100,000 levels in asMember. The results are declared out here so that they outlive the small
    // thread and can be checked after it.
    ResponseData asRoot, asMember, asRow;
    onSmallStack([&] {
        asRoot = dispatch(endpoints::kBookInfo, deepArray);
        asMember = dispatch(endpoints::kBookInfo,
                            "{\"book_info\":[{\"product_code\":" + deepObject + ",\"product_name\":\"N\"}]}");
        asRow = dispatch(endpoints::kStudyInfo, "{\"study_info\":" + deepArray + "}");
    });
    // The limit holds for the whole process, so it goes back to 512 before the next dispatch. That
    // one repeats the body of asMember, and 100,000 levels now exceed the limit.
    settings::setJsonDepthLimit(512);
    const ResponseData limited = dispatch(
        endpoints::kBookInfo,
        "{\"book_info\":[{\"product_code\":" + deepObject + ",\"product_name\":\"N\"}]}");
    EXPECT_TRUE(limited.products.empty());
    EXPECT_FALSE(limited.error_message.empty());
    // A root that is an array falls under the general rule for a 2xx body that is not an object:
    // success, no records, and an error text.
    EXPECT_TRUE(asRoot.success);
    EXPECT_TRUE(hasNoRecords(asRoot));
    EXPECT_FALSE(asRoot.error_message.empty());

    EXPECT_TRUE(asMember.success);
    // One unusable member does not cost the row: the code reads as empty and the name after it is
    // still taken.
    ASSERT_EQ(asMember.products.size(), 1u);
    EXPECT_EQ(asMember.products[0].product_code, "");  // an object is not a text
    EXPECT_EQ(asMember.products[0].product_name, "N");

    // Rows that are not objects: a list of the wrong type.
    EXPECT_FALSE(asRow.success);
    EXPECT_TRUE(asRow.study_infos.empty());
    // The outermost array serves as the list, so its element 0 is again an array and not a row.
    // Unlike the unreadable root, this fails the answer.
    EXPECT_EQ(asRow.error_message, "answer refused: element 0 of \"study_info\" is not an object");
}

// A body copied into an error text keeps only its start (4 KiB by default),
// for a refused answer and for an unreadable 2xx answer alike.
TEST(Dispatcher, ErrorTextsKeepOnlyTheStartOfTheBody) {
    // 100,006 bytes, well above the limit; the kept part is "<html>" and 4,090 times x.
    const std::string page = "<html>" + std::string(100000, 'x');
    Answer refused;
    refused.status = 500;
    refused.body = page;
    EXPECT_EQ(dispatch(endpoints::kBookInfo, refused).error_message, page.substr(0, 4096));
    EXPECT_EQ(dispatch(endpoints::kBookInfo, page).error_message, page.substr(0, 4096));
    // The limit counts the bytes of the body and leaves the client's own error text whole: "reset;
    // " is followed by the 10 bytes "<html>xxxx".
    settings::setErrorTextBodyBytes(10);
    Answer failed;
    failed.succeed = false;
    failed.status = 0;
    failed.errorBuffer = "reset; ";
    failed.body = page;
    EXPECT_EQ(dispatch(endpoints::kBookInfo, failed).error_message, "reset; " + page.substr(0, 10));
    // The setting is process-wide, so later tests would otherwise see texts cut at 10 bytes.
    settings::setErrorTextBodyBytes(4096);
}

TEST(Dispatcher, SignInAnswers) {
    const std::string tag = endpoints::kAuthenticate;
    // The number arrives as a text. A missing or null out2 leaves result_code at -1, "not set",
    // while a text that is no number gives 0, so the two cases stay distinguishable.
    EXPECT_EQ(dispatch(tag, R"({"result":"ok","out2":"5"})").result_code, 5);
    EXPECT_EQ(dispatch(tag, R"({"result":"ok"})").result_code, -1);
    EXPECT_EQ(dispatch(tag, R"({"result":"ok","out2":null})").result_code, -1);
    EXPECT_EQ(dispatch(tag, R"({"result":"ok","out2":"abc"})").result_code, 0);
    EXPECT_EQ(dispatch(tag, R"({"result":"fail"})").result, "fail");

    // The same sign-in through the stored procedure, where out2 is a JSON number. The person's
    // data comes from the first row of out1: the second row's teacher 99 must not replace 31.
    const ResponseData procedure = dispatch(
        endpoints::loginProcedure(),
        R"({"out1":[{"teacher_no":31,"teacher_name":"박선생","pcode":501,"customer_name":"김엄마"},
                    {"teacher_no":99}],"out2":5})");
    EXPECT_EQ(procedure.result_code, 5);
    EXPECT_EQ(procedure.teacher_no, 31);
    EXPECT_EQ(procedure.teacher_name, "박선생");
    EXPECT_EQ(procedure.parent_no, 501);
    EXPECT_EQ(procedure.parent_name, "김엄마");
}

// Single answer values are read by the kind their key has: a number, a
// numeric text or a text. A value of another JSON type reads as 0 or "".
TEST(Dispatcher, AnswerValuesAreReadByTheirKind) {
    using Field = std::function<std::string(const ResponseData&)>;
    // Turns the one value a case is about into text, so that numbers, texts and pairs fit a single
    // table.
    const Field resultCode = [](const ResponseData& d) { return std::to_string(d.result_code); };
    const Field teacherNo = [](const ResponseData& d) { return std::to_string(d.teacher_no); };
    const Field parentNo = [](const ResponseData& d) { return std::to_string(d.parent_no); };
    // A wrong number of rows reads as "no user" instead of indexing past the end of the list.
    const Field firstUser = [](const ResponseData& d) {
        return d.user_infos.size() == 1 ? std::to_string(d.user_infos[0].customer_no) + "/" +
                                              std::to_string(d.user_infos[0].user_no)
                                        : "no user";
    };
    // The two numbers of a config row follow different rules: customer_no is a key and is read as
    // a number or a text, but study_config_type is read from a text, so the number 3 gives 0 and
    // "3" gives 3.
    const Field firstConfig = [](const ResponseData& d) {
        return d.study_configs.size() == 1 ? std::to_string(d.study_configs[0].customer_no) + "/" +
                                                 std::to_string(d.study_configs[0].study_config_type)
                                           : "no config";
    };
    // The same member name can have another kind under another tag: out2 is a text for the plain
    // sign-in and a number for the procedures, and the wrong form gives 0. That 0 differs from the
    // -1 of an absent out2. A text member sent as a number reads as empty, hence "ok/" for the
    // heart count.
    struct Case {
        const char* name;
        std::string tag;
        std::string body;
        Field field;
        std::string expected;
    } cases[] = {
        {"authenticate out2 number", endpoints::kAuthenticate, R"({"out2":5})", resultCode, "0"},
        {"authenticate result number", endpoints::kAuthenticate, R"({"result":7})",
         [](const ResponseData& d) { return d.result; }, ""},
        {"procedure out2 text", endpoints::loginProcedure(), R"({"out1":[],"out2":"5"})", resultCode, "0"},
        // Keys (teacher, parent and child numbers) are read exactly in either form.
        {"procedure teacher_no text", endpoints::loginProcedure(),
         R"({"out1":[{"teacher_no":"31","pcode":501}],"out2":5})", teacherNo, "31"},
        {"procedure pcode number", endpoints::loginProcedure(),
         R"({"out1":[{"teacher_no":"31","pcode":501}],"out2":5})", parentNo, "501"},
        {"all contents out2 text", endpoints::allContentsProcedure(), R"({"out1":[],"out2":"3"})",
         resultCode, "0"},
        {"all contents out2 number", endpoints::allContentsProcedure(), R"({"out1":[],"out2":3})",
         resultCode, "3"},
        {"member CHILD_NO number", endpoints::kMemberInfo,
         R"({"out2":[{"CHILD_NO":1001,"PARENT_NO":"501"}],"out3":[],"out4":[],"out5":[]})", firstUser, "1001/501"},
        {"member PARENT_NO number", endpoints::kMemberInfo,
         R"({"out2":[{"PARENT_NO":501}],"out3":[],"out4":[],"out5":[]})", parentNo, "501"},
        {"member TEACHER_NO number", endpoints::kMemberInfo,
         R"({"out2":[],"out3":[],"out4":[{"TEACHER_NO":32}],"out5":[]})", teacherNo, "32"},
        {"member TEACHER_NO text", endpoints::kMemberInfo,
         R"({"out2":[],"out3":[],"out4":[{"TEACHER_NO":"32"}],"out5":[]})", teacherNo, "32"},
        {"heart count number", endpoints::kHeartFind, R"({"result":"ok","heartCount":7})",
         [](const ResponseData& d) { return d.result + "/" + d.find_heart_count; }, "ok/"},
        {"study config numbers", endpoints::kStudyConfigList,
         R"({"study_config_info":[{"customer_no":1001,"study_config_type":3}]})", firstConfig, "1001/0"},
        {"study config texts", endpoints::kStudyConfigList,
         R"({"study_config_info":[{"customer_no":"1001","study_config_type":"3"}]})", firstConfig,
         "1001/3"},
    };
    for (const Case& c : cases) {
        // None of these answers is refused: a value of the wrong type costs just that value,
        // unlike a list of the wrong type.
        const ResponseData d = dispatch(c.tag, c.body);
        EXPECT_TRUE(d.success) << c.name;
        EXPECT_EQ(c.field(d), c.expected) << c.name;
    }
}

// One answer fills several lists and also single values. The rows are kept one by one, while
// parent and teacher are overwritten row by row, so the last row's values remain.
TEST(Dispatcher, MemberDataKeepsTheLastRowsValues) {
    const ResponseData d = dispatch(endpoints::kMemberInfo, R"({"result":"ok",
        "out2":[{"CHILD_NO":"1001","PARENT_NO":"501","PARENT_NAME":"엄마"},
                {"PARENT_NO":"502","PARENT_NAME":"아빠"}],
        "out3":[{"CHILD_NO":"1001","CHILD_NAME":"하늘"},{"CHILD_NO":"1002"}],
        "out4":[{"TEACHER_NO":"31","TEACHER_NAME":"A"},{"TEACHER_NO":"32","TEACHER_NAME":"B"}],
        "out5":[{"CHILD_NO":"1001","PRODUCT_NO":"1001","PRODUCT_CODE":"B01"}]})");
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.result, "ok");
    ASSERT_EQ(d.user_infos.size(), 2u);
    EXPECT_EQ(d.user_infos[0].customer_no, 1001);
    EXPECT_EQ(d.user_infos[0].p_name, "엄마");
    // The second out2 row has no CHILD_NO. It is kept with customer number 0 instead of being
    // dropped, and its PARENT_NO 502 becomes user_no.
    EXPECT_EQ(d.user_infos[1].customer_no, 0);
    EXPECT_EQ(d.user_infos[1].user_no, 502);
    // 501 from the first row has been replaced by the second row's 502.
    EXPECT_EQ(d.parent_no, 502);
    EXPECT_EQ(d.parent_name, "아빠");
    ASSERT_EQ(d.customers.size(), 2u);
    EXPECT_EQ(d.customers[0].name, "하늘");
    EXPECT_EQ(d.customers[1].customer_no, 1002);
    EXPECT_EQ(d.teacher_no, 32);
    EXPECT_EQ(d.teacher_name, "B");
    ASSERT_EQ(d.deliveries.size(), 1u);
    // PRODUCT_NO is not copied as it stands: "1001" is expected to arrive as "1".
    EXPECT_EQ(d.deliveries[0].product_no, "1");
}

// This tag is a complete URL built from the current server settings, so whether an answer counts
// as a version check depends on ISDEV at the moment of the dispatch.
TEST(Dispatcher, VersionCheckIsRecognisedByItsFormattedUrl) {
    // Two different hosts, development first, so that the URL shows which one ISDEV picked.
    settings::setBaseUrls(settings::Server::Procedure, {"http://dev.example:7000", "http://prod.example:7000"});
    ISDEV = true;
    const std::string devTag = endpoints::versionCheckUrl();
    // rfind with position 0 matches at the start or not at all, which makes this a prefix test.
    EXPECT_EQ(devTag.rfind("http://dev.example:7000/tulo/cust/requestData?p_nm=", 0), 0u);

    // An empty list is a valid answer: out2 is still read, and version and URL stay empty.
    ResponseData d = dispatch(devTag, R"({"out1":[],"out2":1})");
    EXPECT_EQ(d.result_code, 1);
    EXPECT_EQ(d.app_version, "");
    EXPECT_EQ(d.app_url, "");
    // With two rows the later one wins, 1.2 with u2, unlike the procedure sign-in, which takes its
    // first row.
    d = dispatch(devTag, R"({"out1":[{"app_version":"1.0","app_url":"u1"},{"app_version":"1.2","app_url":"u2"}],"out2":1})");
    EXPECT_EQ(d.app_version, "1.2");
    EXPECT_EQ(d.app_url, "u2");

    // After the switch the development tag is no longer the version check.
    ISDEV = false;
    // The body would read as a version check, but the tag now matches nothing, so not even out2 is
    // taken and result_code stays -1.
    d = dispatch(devTag, R"({"out1":[{"app_version":"1.0"}],"out2":1})");
    EXPECT_EQ(d.result_code, -1);
    EXPECT_EQ(d.app_version, "");
    // The base URLs are process-wide and would reach the tests that follow.
    settings::resetToDefaults();
}

TEST(Dispatcher, NoticesStudyConfigsAndUnknownTags) {
    // A single notice and the notice list both arrive as "notice_info", once as an object and once
    // as an array; the tag decides which form is expected.
    ResponseData d = dispatch(endpoints::kNoticeView,
                              R"({"notice_info":{"notice_seq":3,"title":"T","content":"C"}})");
    ASSERT_EQ(d.notice_views.size(), 1u);
    EXPECT_EQ(d.notice_views[0].notice_seq, 3);
    EXPECT_EQ(d.notice_views[0].content, "C");
    d = dispatch(endpoints::kNoticeList, R"({"notice_info":[{"notice_seq":1},{"notice_seq":2}]})");
    ASSERT_EQ(d.notices.size(), 2u);
    EXPECT_EQ(d.notices[1].notice_seq, 2);

    // The second row has an empty and a null value. Neither refuses the answer: the child number
    // becomes 0 and the type comes out as 1, the default of a fresh StudyConfigInfo.
    d = dispatch(endpoints::kStudyConfigList,
                 R"({"study_config_info":[{"customer_no":"1001","study_config_type":"2"},
                                          {"customer_no":"","study_config_type":null}]})");
    ASSERT_EQ(d.study_configs.size(), 2u);
    EXPECT_EQ(d.study_configs[0].customer_no, 1001);
    EXPECT_EQ(d.study_configs[0].study_config_type, 2);
    EXPECT_EQ(d.study_configs[1].customer_no, 0);
    EXPECT_EQ(d.study_configs[1].study_config_type, 1);

    // Carries members that several other tags would read, so a tag handled by the wrong branch
    // leaves a visible trace.
    const std::string everything =
        R"({"result":"ok","out1":[{"a":1}],"out2":5,"book_info":[{"product_code":"B"}],
            "portfolio_info":[{"upload_seq":"1"}],"study_config_info":[{"customer_no":"1"}]})";
    // For these tags success is all the completion learns; even "result" is not copied. The last
    // tag belongs to no endpoint and must behave the same way.
    for (const char* tag : {endpoints::kPushToken, endpoints::kWebShare, endpoints::kPortfolioDeleteOne,
                            endpoints::kPortfolioListDelete, "%s/unknown"}) {
        d = dispatch(tag, everything);
        EXPECT_TRUE(d.success) << tag;
        EXPECT_TRUE(hasNoRecords(d)) << tag;
        EXPECT_EQ(d.result_code, -1) << tag;
        EXPECT_EQ(d.result, "") << tag;
    }
    // These are procedures too, but their out1 and out2 are not read here: the 5 must not turn up
    // as result_code.
    for (const std::string& tag : {endpoints::teacherSyncProcedure(), endpoints::userInfoSyncProcedure(),
                                   endpoints::customerListProcedure()}) {
        d = dispatch(tag, everything);
        EXPECT_TRUE(hasNoRecords(d)) << tag;
        EXPECT_EQ(d.result_code, -1) << tag;
    }
}

// Answers that parse but lie: each one fails with a cause that says what was
// wrong, and hands the completion no records to store.
TEST(Dispatcher, AnswersThatParseButLieAreRefusedWithTheirCause) {
    // The last three lists of a member answer, left empty so that a case can spoil out2 alone.
    const std::string member = R"("out3":[],"out4":[],"out5":[])";
    // One row of the results list with two gaps, for the server number and for the nested list.
    const std::string result =
        R"({"seq":1,"customer_no":"1001","upload_seq":"%s","study_resource_result_info":%s})";
    // Fills the gaps from left to right. The second search finds the nested gap because the first
    // one is gone by then, so the order of the two replacements matters and uploadSeq must not
    // contain "%s" itself.
    auto resultRow = [&](const std::string& uploadSeq, const std::string& nested) {
        std::string row = result;
        row.replace(row.find("%s"), 2, uploadSeq);
        row.replace(row.find("%s"), 2, nested);
        return row;
    };
    // The causes name the way to the fault from the outside in: the element of the outer list,
    // then that of the nested list, then the member. Server numbers must be exact ints: 2147483648
    // is one above the int maximum, "12a" and 1001.5 are no ints, and "0" counts as no number at
    // all.
    const struct {
        const char* name;
        std::string tag;
        std::string body;
        std::string cause;
    } cases[] = {
        {"error object to member data", endpoints::kMemberInfo, R"({"result":"fail","message":"db down"})",
         R"(member "out2" is missing)"},
        {"error object to the portfolio list", endpoints::kPortfolioList, R"({"result":"fail"})",
         R"(member "portfolio_info" is missing)"},
        {"error object to the study units", endpoints::kStudyInfo, R"({"result":"fail"})",
         R"(member "study_info" is missing)"},
        {"error object to the version check", endpoints::versionCheckUrl(), R"({"result":"fail"})",
         R"(member "out1" is missing)"},
        {"a list member that is an object", endpoints::kMemberInfo, R"({"out2":{},)" + member + "}",
         R"(member "out2" is not an array but an object)"},
        {"a list member that is a text", endpoints::kStudyResource, R"({"study_resource_info":"none"})",
         R"(member "study_resource_info" is not an array but "none")"},
        {"a later list missing", endpoints::kMemberInfo, R"({"out2":[],"out3":[],"out4":[]})",
         R"(member "out5" is missing)"},
        {"a nested list that is an object", endpoints::kVisitReportList,
         R"({"visit_report_info":[{"seq":"1","customer_no":"1001","upload_seq":"9","visit_report_result_info":{}}]})",
         R"(element 0 of "visit_report_info": member "visit_report_result_info" is not an array but an object)"},
        {"a nested row without its server number", endpoints::kPortfolioList,
         R"({"portfolio_info":[{"customer_no":"1001","upload_seq":"5","portfolio_resource_info":[{"upload_seq":"6"},{"file_name":"a.jpg"}]}]})",
         R"(element 0 of "portfolio_info": element 1 of "portfolio_resource_info": no server number in "upload_seq")"},
        {"a cursor beyond the int range as text", endpoints::kPortfolioList,
         R"({"portfolio_info":[{"customer_no":"1001","upload_seq":"2147483648"}]})",
         R"(element 0 of "portfolio_info": member "upload_seq" is not an exact int: "2147483648")"},
        {"a cursor beyond the int range as number", endpoints::kNoticeList,
         R"({"notice_info":[{"notice_seq":7},{"notice_seq":2147483648}]})",
         R"(element 1 of "notice_info": member "notice_seq" is not an exact int: 2147483648)"},
        {"a server number that is not numeric", endpoints::kPraiseList,
         R"({"praise_message_info":[{"customer_no":"1001","upload_seq":"12a"}]})",
         R"(element 0 of "praise_message_info": member "upload_seq" is not an exact int: "12a")"},
        {"a server row without its number", endpoints::kVisitReportList,
         R"({"visit_report_info":[{"seq":"1","customer_no":"1001","upload_seq":"0"}]})",
         R"(element 0 of "visit_report_info": no server number in "upload_seq")"},
        {"a child number with a fraction", endpoints::kMemberInfo,
         R"({"out2":[{"CHILD_NO":1001.5,"PARENT_NO":"501"}],)" + member + "}",
         R"(element 0 of "out2": member "CHILD_NO" is not an exact int: 1001.5)"},
        {"a notice view that is a list", endpoints::kNoticeView, R"({"notice_info":[]})",
         R"(member "notice_info" is not an object but an array)"},
        // The streamed results list: the same rules, row by row.
        {"streamed: an error object", endpoints::kResultStudyList, R"({"result":"fail"})",
         R"(member "study_result_info" is missing)"},
        {"streamed: a list that is an object", endpoints::kResultStudyList, R"({"study_result_info":{}})",
         R"(member "study_result_info" is not an array)"},
        {"streamed: a nested list that is an object", endpoints::kResultStudyList,
         "{\"study_result_info\":[" + resultRow("3", "[]") + "," + resultRow("4", "{}") + "]}",
         R"(element 1 of "study_result_info": member "study_resource_result_info" is not an array but an object)"},
        {"streamed: a cursor beyond the int range", endpoints::kResultStudyList,
         "{\"study_result_info\":[" + resultRow("2147483648", "[]") + "]}",
         R"(element 0 of "study_result_info": member "upload_seq" is not an exact int: "2147483648")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResponseData d = dispatch(c.tag, c.body);
        EXPECT_EQ(d.error_message, "answer refused: " + c.cause);
        // The streamed results list is checked for its cause and its lack of records; the other
        // tags must report a failure as well.
        if (c.tag != endpoints::kResultStudyList) {
            EXPECT_FALSE(d.success);
        }
        // Good rows ahead of the bad one are withheld too: in the notice case row 7 is fine, but
        // since element 1 is refused neither is handed over.
        EXPECT_TRUE(hasNoRecords(d));
    }

    // Lists that are legitimately empty, and keys in either form, still read.
    ResponseData d = dispatch(endpoints::kMemberInfo, R"({"result":"ok","out2":[],)" + member + "}");
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.error_message, "");
    // 2147483647 is the largest int and just fits. A nested list may be empty or null, whereas the
    // {} of a case above is refused.
    d = dispatch(endpoints::kResultStudyList,
                 "{\"study_result_info\":[" + resultRow("2147483647", "[]") + "," + resultRow("8", "null") + "]}");
    EXPECT_EQ(d.error_message, "");
    ASSERT_EQ(d.result_studies.size(), 2u);
    EXPECT_EQ(d.result_studies[0].upload_seq, 2147483647);
}

// ---- store writes of upload answers --------------------------------------

class DispatcherStore : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one database. They keep apart by their
    // numbers: child 1001 with portfolios 120, 121 and 130, child 1002 for the uploads, and child
    // 1003 with portfolios 140 and 141. A new test needs numbers of its own.
    static void SetUpTestSuite() {
        // Has to come before the first use of the store below, so that the rows go into the fresh
        // directory.
        nettest::useFreshWritableDir();
        // The store's lists join the family's children.
        std::vector<Customer> children;
        for (int no : {1001, 1002, 1003}) {
            Customer c;
            c.customer_no = no;
            children.push_back(c);
        }
        ASSERT_TRUE(DBInterface::getInstance()->putCustomerList(children));
    }
    static DBInterface& store() { return *DBInterface::getInstance(); }

    // A portfolio the server already knows, with a server number and an upload date. Both share
    // flags start as "N", so a change to "Y" by an answer is visible.
    static Portfolio serverPortfolio(int customer_no, int upload_seq) {
        Portfolio p;
        p.customer_no = customer_no;
        p.upload_seq = upload_seq;
        p.portfolio_type = PORTFOLIO_FREE;
        p.share_yn = "N";
        p.user_share_yn = "N";
        p.regist_dt = IFHelper::getCurrentDate(true);  // the lists show recent portfolios
        p.upload_dt = p.regist_dt;
        return p;
    }
    // Reads a portfolio back through the list query, so a row that the query leaves out counts as
    // missing.
    static Portfolio stored(int customer_no, int upload_seq) {
        for (const Portfolio& p : store().getPortfolioList(customer_no))
            if (p.upload_seq == upload_seq) return p;
        // A function that returns a value cannot use ASSERT; this records the failure and lets the
        // caller go on with an empty portfolio.
        ADD_FAILURE() << "no stored portfolio " << upload_seq;
        return Portfolio();
    }
};

TEST_F(DispatcherStore, ShareAnswersStoreOnlyCapitalYAsOn) {
    ASSERT_TRUE(store().putPortfolio(serverPortfolio(1001, 120)));
    ASSERT_TRUE(store().putPortfolio(serverPortfolio(1001, 121)));

    // The rows carry no child number, so the server number alone has to find the stored portfolio.
    // The lower-case "y" for 121 must not switch sharing on.
    ResponseData d = dispatch(endpoints::kPortfolioShare,
                              R"({"portfolio_info":[{"upload_seq":"120","share_yn":"Y"},
                                                    {"upload_seq":"121","share_yn":"y"}]})");
    EXPECT_TRUE(d.success);
    // Share answers are written straight to the store and hand the completion no records.
    EXPECT_TRUE(d.portfolios.empty());
    EXPECT_EQ(stored(1001, 120).share_yn, "Y");
    EXPECT_EQ(stored(1001, 121).share_yn, "N");

    // The other share flag, for 121 alone: 120 is not in the answer and keeps its "N".
    d = dispatch(endpoints::kPortfolioShareToUser,
                 R"({"portfolio_info":[{"upload_seq":"121","user_share_yn":"Y"}]})");
    EXPECT_TRUE(d.success);
    EXPECT_EQ(stored(1001, 121).user_share_yn, "Y");
    EXPECT_EQ(stored(1001, 120).user_share_yn, "N");
}

TEST_F(DispatcherStore, HeartToggleAndModificationAnswersAreStored) {
    ASSERT_TRUE(store().putPortfolio(serverPortfolio(1001, 130)));
    // The count arrives as a text and goes two ways: unchanged to the completion, and as the
    // number 7 into the stored portfolio.
    ResponseData d = dispatch(endpoints::kHeartToggle,
                              R"({"result":"ok","heartCount":"7","customer_no":"1001","upload_seq":"130"})");
    EXPECT_TRUE(d.success);
    EXPECT_EQ(d.result, "ok");
    EXPECT_EQ(d.toggle_heart_count, "7");
    EXPECT_TRUE(d.portfolios.empty());
    EXPECT_EQ(stored(1001, 130).share_heart_count, 7);

    // Here the portfolio is the root object itself and not a row of a list. The date is today's so
    // that the list query still returns the portfolio after the change.
    d = dispatch(endpoints::kPortfolioModify,
                 R"({"customer_no":"1001","upload_seq":"130","message":"고친 글","share_yn":"N","regist_dt":")" +
                     IFHelper::getCurrentDate(true) + R"(",
                     "portfolio_resource_info":[{"resource_code":"R1","resource_type":"1","file_path":"/a","upload_seq":"31"},
                                                {"resource_code":"R2","resource_type":"1","file_path":"/b","upload_seq":"32"}]})");
    EXPECT_TRUE(d.success);
    // Unlike a share answer, a modification also hands the changed portfolio to the completion,
    // with its two resources.
    ASSERT_EQ(d.portfolios.size(), 1u);
    EXPECT_EQ(d.portfolios[0].arrResource.size(), 2u);
    const Portfolio after = stored(1001, 130);
    EXPECT_EQ(after.message, "고친 글");
}

TEST_F(DispatcherStore, UploadAnswersGiveTheLocalRowsTheirServerNumbers) {
    // Without a server number the praise counts as not yet uploaded, which puts it in the offline
    // list.
    MessagePraise praise;
    praise.customer_no = 1002;
    praise.user_no = 501;
    praise.message = "최고";
    praise.regist_dt = "2099-01-01 10:00:00";
    ASSERT_TRUE(store().putPraise(praise));
    // Shows that the row is offline beforehand; without this, the empty list after the answer
    // would prove nothing.
    ASSERT_EQ(store().getOfflinePraiseList(1002).size(), 1u);

    // The answer repeats the child and the registration time but not the message, so those two
    // have to identify the local row that gets number 88. They must match the stored praise
    // exactly.
    ResponseData d = dispatch(endpoints::kPraiseUpload,
                              R"({"praise_message_info":[{"customer_no":"1002","regist_dt":"2099-01-01 10:00:00","upload_seq":"88"}]})");
    EXPECT_TRUE(d.success);
    EXPECT_TRUE(d.praise_messages.empty());
    EXPECT_TRUE(store().getOfflinePraiseList(1002).empty());

    ResultStudy result;
    result.customer_no = 1002;
    result.study_code = "S1";
    result.product_code = "B01";
    // Kept in the record because the answer below must repeat this very time to find the row.
    result.regist_dt = IFHelper::getCurrentDate(true);
    StudyInfo unit;  // the offline list joins the study units
    unit.study_code = "S1";
    unit.product_code = "B01";
    ASSERT_TRUE(store().putStudyInfoList({unit}));
    ASSERT_TRUE(store().putResultStudy(result));
    ASSERT_EQ(store().getOfflineResultStudyList().size(), 1u);
    // The row is found by child, study code and registration time. Once it has number 301 it is no
    // longer offline, and the check below sees it leave the list.
    d = dispatch(endpoints::kResultStudyUpload,
                 R"({"study_result_info":[{"customer_no":"1002","study_code":"S1","regist_dt":")" + result.regist_dt +
                     R"(","upload_seq":"301","study_resource_result_info":[{"resource_code":"R","upload_seq":"302"}]}]})");
    EXPECT_TRUE(d.success);
    EXPECT_TRUE(d.result_studies.empty());
    EXPECT_TRUE(store().getOfflineResultStudyList().empty());
}

TEST_F(DispatcherStore, ARefusedRowFailsTheAnswerButTheOtherRowsAreWritten) {
    ASSERT_TRUE(store().putPortfolio(serverPortfolio(1003, 140)));
    ASSERT_TRUE(store().putPortfolio(serverPortfolio(1003, 141)));
    {
        // A second connection makes the store refuse every change of portfolio 140.
        SQLite::Database db(store().getPath(), SQLite::OPEN_READWRITE);
        // The trigger is stored in the database file, so it still works for the store's own
        // connection after this one closes at the end of the block. ABORT undoes the failing
        // statement and reports the text given here; portfolio 141 is not affected.
        db.exec("CREATE TRIGGER refuse_140 BEFORE UPDATE ON portfolio WHEN OLD.upload_seq = 140 "
                "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
    // The refused row comes first on purpose: 141 can become "Y" only if the writing goes on after
    // the error and is not rolled back as a whole.
    const ResponseData d = dispatch(endpoints::kPortfolioShare,
                                    R"({"portfolio_info":[{"upload_seq":"140","share_yn":"Y"},
                                                          {"upload_seq":"141","share_yn":"Y"}]})");
    // The server answered 200, yet the answer counts as failed because a row could not be stored.
    EXPECT_FALSE(d.success);
    // The database's own message has to reach the error text, so that the cause can be told from a
    // server failure.
    EXPECT_NE(d.error_message.find("refused by test"), std::string::npos) << d.error_message;
    EXPECT_EQ(d.tag, endpoints::kPortfolioShare);
    EXPECT_EQ(stored(1003, 140).share_yn, "N");
    EXPECT_EQ(stored(1003, 141).share_yn, "Y");
}

}  // namespace
