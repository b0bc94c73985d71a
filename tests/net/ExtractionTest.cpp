// Every extraction of the dispatcher against the sandbox's answers: the
// records each tag yields are compared with the sandbox's family, and the
// upload answers are followed into the store (the local rows get their server
// numbers).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "base/IFHelper.h"
#include "base/SHA256.h"
#include "base/Settings.h"
#include "net/HTTPInterface.h"
#include "store/DBInterface.h"
#include "tests/net/NetTestSupport.h"
#include "tests/support/SandboxProcess.h"

namespace {

using nettest::Completions;
using rapidjson::Value;
using sandbox_support::SandboxProcess;

// Passed as the last argument of each request below. The completions are read back through done(),
// so a request and its done() belong together as a pair.
constexpr ResponseCallback kDone = &Completions::callback;

// Reads a number whether the JSON holds it as an integer or as text: 12 and "12" both give 12. A
// missing key, a non-object, another JSON type or an integer too large for int gives 0, so 0 can
// also mean that the field was not there.
int num(const Value& o, const char* key) {
    if (!o.IsObject() || !o.HasMember(key)) return 0;
    const Value& v = o[key];
    if (v.IsInt()) return v.GetInt();
    if (v.IsString()) return std::atoi(v.GetString());
    return 0;
}
// Gives the text of a string member, and an empty string for a missing key or any other type. A
// JSON number is not converted, so txt() on a numeric field yields "".
std::string txt(const Value& o, const char* key) {
    return (o.IsObject() && o.HasMember(key) && o[key].IsString()) ? o[key].GetString() : "";
}
// Length of a nested array. A missing or non-array member counts as 0, which lets a family row
// without nested rows be compared with an empty vector.
size_t nested(const Value& o, const char* key) {
    return (o.IsObject() && o.HasMember(key) && o[key].IsArray()) ? o[key].Size() : 0;
}

// The sandbox process and the store instance are shared by the whole suite, while family and child
// belong to one test, since gtest builds a new fixture object for each. Rows a test writes to the
// store can therefore still be there in the next one.
class Extraction : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters: the writable directory is renewed before the store instance is first
        // asked for, and the sandbox must exist before its URLs can be handed to the settings.
        nettest::useFreshWritableDir();
        sandbox = new SandboxProcess();
        settings::setServerUrls(sandbox->procedureUrl(), sandbox->apiUrl(), sandbox->webUrl());
        ISDEV = true;
        DBInterface::getInstance();
    }
    // Restores the default URLs once the process object is gone, so a later suite in the same
    // binary does not inherit addresses that belonged to this sandbox.
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
        settings::resetToDefaults();
    }
    // Runs before each test. A failed ASSERT here makes gtest skip the test body, so the bodies
    // can index family["children"] without checking it again.
    void SetUp() override {
        // Drops completions left by an earlier test; otherwise the first done() could return an
        // answer to a request this test did not send.
        Completions::instance().clear();
        // A deep copy into this document's own allocator, so the pointers handed out by of() refer
        // to memory the fixture owns and stay valid for the test as long as family is not
        // modified.
        family.CopyFrom(sandbox->family(), family.GetAllocator());
        ASSERT_TRUE(family.IsObject());
        ASSERT_GE(family["children"].Size(), 2u);
        child = num(family["children"][0], "customer_no");
    }
    // Takes the next completion and reports a failed one with its tag and message. EXPECT is used
    // because ASSERT cannot appear in a function that returns a value; the caller gets the data
    // even after a failure and goes on.
    static ResponseData done() {
        ResponseData d = Completions::instance().next();
        EXPECT_TRUE(d.success) << d.tag << ": " << d.error_message;
        return d;
    }
    // Builds the argument for the list requests. Only customer_no is filled in; the other Customer
    // fields keep their defaults.
    std::vector<Customer> children() const {
        std::vector<Customer> out;
        for (const Value& c : family["children"].GetArray()) {
            Customer customer;
            customer.customer_no = num(c, "customer_no");
            out.push_back(customer);
        }
        return out;
    }
    // Items of a family list that belong to the customer.
    std::vector<const Value*> of(const char* list, int customer_no) const {
        // Family order is kept, so index i here can be compared with index i of an answer. With
        // rows for customers 7, 8, 7, asking for 7 gives pointers to the first and third.
        std::vector<const Value*> out;
        for (const Value& v : family[list].GetArray())
            if (num(v, "customer_no") == customer_no) out.push_back(&v);
        return out;
    }
    static DBInterface& store() { return *DBInterface::getInstance(); }

    static SandboxProcess* sandbox;
    rapidjson::Document family;
    int child = 0;
};
SandboxProcess* Extraction::sandbox = nullptr;

// Compares both sign-in variants and the member data with the same family fields. The answers must
// also keep the order of the children and deliveries, as the loops compare index by index.
TEST_F(Extraction, SignInAndMemberData) {
    HTTPInterface& http = *HTTPInterface::getInstance();
    const std::string login = txt(family, "login_id");

    http.userAuthentication(login, "demo1234", "P", kDone);
    ResponseData d = done();
    EXPECT_EQ(d.result_code, 5);
    EXPECT_EQ(d.teacher_no, num(family, "teacher_no"));
    EXPECT_EQ(d.teacher_name, txt(family, "teacher_name"));
    EXPECT_EQ(d.parent_no, num(family, "user_no"));
    EXPECT_EQ(d.parent_name, txt(family, "parent_name"));

    // The development servers take the password in its SHA-256 form (the
    // facade hashes it when ISDEV is set; this layer sends what it is given).
    http.userAuthentication_3_6(login, sha256("demo1234"), "P", kDone);
    d = done();
    EXPECT_EQ(d.result, "success");
    EXPECT_EQ(d.result_code, 5);
    // A rejected password is still a completed request: done() expects success to be true here
    // too, and only result_code tells the refusal (1) from the accepted sign-in (5).
    http.userAuthentication_3_6(login, sha256("wrong"), "P", kDone);
    EXPECT_EQ(done().result_code, 1);

    http.getMemberProductInfo_3_6(login, "P", kDone);
    d = done();
    EXPECT_EQ(d.result, "success");
    const Value& kids = family["children"];
    // One answer fills two lists from the same children. Both sizes are fatal checks because the
    // loop below indexes both by the position in kids.
    ASSERT_EQ(d.user_infos.size(), kids.Size());
    ASSERT_EQ(d.customers.size(), kids.Size());
    for (rapidjson::SizeType i = 0; i < kids.Size(); ++i) {
        EXPECT_EQ(d.user_infos[i].customer_no, num(kids[i], "customer_no"));
        EXPECT_EQ(d.customers[i].customer_no, num(kids[i], "customer_no"));
        EXPECT_EQ(d.customers[i].name, txt(kids[i], "name"));
        // The record holds gender as a flag: 0 in the family must give false and any other number
        // true.
        EXPECT_EQ(d.customers[i].gender, num(kids[i], "gender") != 0);
    }
    EXPECT_EQ(d.parent_no, num(family, "user_no"));
    EXPECT_EQ(d.parent_name, txt(family, "parent_name"));
    EXPECT_EQ(d.teacher_no, num(family, "teacher_no"));
    EXPECT_EQ(d.teacher_name, txt(family, "teacher_name"));
    ASSERT_EQ(d.deliveries.size(), family["deliveries"].Size());
    for (rapidjson::SizeType i = 0; i < d.deliveries.size(); ++i) {
        EXPECT_EQ(d.deliveries[i].product_code, txt(family["deliveries"][i], "product_code"));
        // The extraction is expected to translate the family's product number: "1001" becomes "1"
        // and "1002" becomes "2". Deliveries with another number are checked by product_code only.
        const std::string number = txt(family["deliveries"][i], "product_no");
        if (number == "1001") { EXPECT_EQ(d.deliveries[i].product_no, "1"); }
        if (number == "1002") { EXPECT_EQ(d.deliveries[i].product_no, "2"); }
    }
}

TEST_F(Extraction, CatalogueNoticesAndVersion) {
    HTTPInterface& http = *HTTPInterface::getInstance();
    const Value& products = family["products"];
    ASSERT_GT(products.Size(), 0u);

    http.getProductInfoList_3_6(kDone);
    ResponseData d = done();
    ASSERT_EQ(d.products.size(), products.Size());
    EXPECT_EQ(d.products[0].product_code, txt(products[0], "product_code"));
    // The address is not a family field but is put together from the web URL and the product code:
    // a code "AB" must give the web URL followed by "/content/DRM_PARENT/AB.zip".
    EXPECT_EQ(d.products[0].product_url,
              sandbox->webUrl() + "/content/DRM_PARENT/" + d.products[0].product_code + ".zip");

    http.getProductInfoList(kDone);
    d = done();
    EXPECT_EQ(d.products.size(), products.Size());

    http.getStudyInfoList(kDone);
    d = done();
    // study_units is read as a count, not as a list. As num() gives 0 when the key is missing, the
    // next check on a non-empty list keeps two zeros from passing as a match.
    EXPECT_EQ(d.study_infos.size(), static_cast<size_t>(num(family, "study_units")));
    EXPECT_FALSE(d.study_infos.empty());
    EXPECT_FALSE(d.study_infos[0].study_code.empty());

    http.getStudyResourceList(kDone);
    d = done();
    EXPECT_EQ(d.study_resources.size(), static_cast<size_t>(num(family, "study_resources")));

    const Value& notices = family["notices"];
    ASSERT_GT(notices.Size(), 0u);
    http.getNoticeList(0, kDone);
    d = done();
    EXPECT_EQ(d.notices.size(), notices.Size());
    // The number of the first family notice drives the single-notice request, which must answer
    // with exactly one record carrying that number and title.
    const int seq = num(notices[0], "notice_seq");
    http.getNoticeView(seq, kDone);
    d = done();
    ASSERT_EQ(d.notice_views.size(), 1u);
    EXPECT_EQ(d.notice_views[0].notice_seq, seq);
    EXPECT_EQ(d.notice_views[0].title, txt(notices[0], "title"));

    http.checkAppVersion(kDone);
    d = done();
    EXPECT_NE(d.result_code, -1);
    EXPECT_FALSE(d.app_version.empty());
}

// Each kind of list is fetched twice where both forms exist: for one child, compared row by row,
// and for all children, compared with the size of the whole family list.
TEST_F(Extraction, ListsOfAChildWithTheirNestedRows) {
    HTTPInterface& http = *HTTPInterface::getInstance();

    const auto results = of("results", child);
    ASSERT_FALSE(results.empty());
    // With 0 as the second argument the answer is expected to hold all of the child's rows, in
    // family order.
    http.getResultStudy(child, 0, kDone);
    ResponseData one = done();
    ASSERT_EQ(one.result_studies.size(), results.size());
    // Sums the nested rows over all results. Comparing sizes alone would also pass if each result
    // had none on both sides; the sum must be above 0, so at least one nested row was really
    // extracted.
    size_t resourceRows = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(one.result_studies[i].upload_seq, num(*results[i], "upload_seq"));
        EXPECT_EQ(one.result_studies[i].study_resource_result_info.size(),
                  nested(*results[i], "study_resource_result_info"));
        resourceRows += one.result_studies[i].study_resource_result_info.size();
    }
    EXPECT_GT(resourceRows, 0u);
    // The total matches only if the children passed in own all the results of the family.
    http.getResultStudyList(children(), kDone);
    EXPECT_EQ(done().result_studies.size(), family["results"].Size());

    const auto portfolios = of("portfolios", child);
    ASSERT_FALSE(portfolios.empty());
    http.getPortfolio(child, 0, kDone);
    ResponseData p = done();
    ASSERT_EQ(p.portfolios.size(), portfolios.size());
    size_t media = 0;
    for (size_t i = 0; i < portfolios.size(); ++i) {
        EXPECT_EQ(p.portfolios[i].upload_seq, num(*portfolios[i], "upload_seq"));
        EXPECT_EQ(p.portfolios[i].arrResource.size(), nested(*portfolios[i], "portfolio_resource_info"));
        media += p.portfolios[i].arrResource.size();
    }
    EXPECT_GT(media, 0u);
    http.getPortfolioList(children(), kDone);
    EXPECT_EQ(done().portfolios.size(), family["portfolios"].Size());
    size_t shared = 0;
    // The comparison adds 1 for a shared portfolio and 0 otherwise: "Y", "N", "Y" gives 2, the
    // number of rows the share list must return.
    for (const Value* v : portfolios) shared += txt(*v, "share_yn") == "Y";
    http.sharePortfolioList(child, kDone);
    EXPECT_EQ(done().portfolios.size(), shared);

    const auto praise = of("praise", child);
    http.getPraiseMessage(child, 0, kDone);
    ResponseData m = done();
    ASSERT_EQ(m.praise_messages.size(), praise.size());
    // Praise may be empty for this child, unlike the other lists, so the first message is compared
    // only when there is one.
    if (!praise.empty()) { EXPECT_EQ(m.praise_messages[0].message, txt(*praise[0], "message")); }

    const auto visits = of("visit_reports", child);
    ASSERT_FALSE(visits.empty());
    http.getVisitReport(child, 0, kDone);
    ResponseData v = done();
    ASSERT_EQ(v.visit_reports.size(), visits.size());
    size_t items = 0;
    for (size_t i = 0; i < visits.size(); ++i) {
        // The family calls this field "message", while the record keeps it as result_message.
        EXPECT_EQ(v.visit_reports[i].result_message, txt(*visits[i], "message"));
        EXPECT_EQ(v.visit_reports[i].arrResult.size(), nested(*visits[i], "visit_report_result_info"));
        items += v.visit_reports[i].arrResult.size();
    }
    EXPECT_GT(items, 0u);
    http.getVisitReportList(children(), kDone);
    EXPECT_EQ(done().visit_reports.size(), family["visit_reports"].Size());

    http.getStudyConfigInfoList(children(), kDone);
    ResponseData c = done();
    EXPECT_EQ(c.study_configs.size(), family["study_configs"].Size());

    http.getWordGameList(child, kDone);
    ResponseData g = done();
    ASSERT_EQ(g.word_games.size(), 1u);
}

// Follows one portfolio through hearts, sharing and editing. After a change the store is read
// again, because the answer must update the local row as well as reach the callback.
TEST_F(Extraction, HeartsAndSharingAreStored) {
    HTTPInterface& http = *HTTPInterface::getInstance();
    // The child's server portfolios in the store, as the sign-in keeps them.
    http.getPortfolio(child, 0, kDone);
    const ResponseData list = done();
    ASSERT_FALSE(list.portfolios.empty());
    // The later loops look for the target's upload_seq among the stored rows, so the rows have to
    // be in the store before the first change is sent.
    for (const Portfolio& p : list.portfolios) ASSERT_TRUE(store().putPortfolio(p));
    // A copy from before any change. Its share_yn keeps the old value, which the sharing step
    // further down relies on.
    const Portfolio target = list.portfolios[0];

    http.toogleHeart(target, kDone);
    ResponseData d = done();
    EXPECT_FALSE(d.result.empty());
    ASSERT_FALSE(d.toggle_heart_count.empty());
    // The answer carries the count as text while the stored row has a number. "3" becomes 3 for
    // the store check and is turned back into "3" for find_heart_count.
    const int hearts = std::atoi(d.toggle_heart_count.c_str());
    for (const Portfolio& p : store().getPortfolioList(child))
        if (p.upload_seq == target.upload_seq) { EXPECT_EQ(p.share_heart_count, hearts); }

    http.findHeartCount(target, kDone);
    d = done();
    EXPECT_EQ(d.find_heart_count, std::to_string(hearts));

    // Although one portfolio is passed, the answer is expected to cover all portfolios of its
    // child.
    http.findHeartList(target, kDone);
    EXPECT_EQ(done().portfolios.size(), of("portfolios", child).size());
    http.findHeartMultiList(children(), kDone);
    EXPECT_EQ(done().portfolios.size(), family["portfolios"].Size());

    const bool wasShared = target.share_yn == "Y";
    // Sends the opposite of the state before the test, so the change is visible whichever way the
    // sandbox started: "Y" sends false and must be stored as "N", anything else sends true and
    // must be stored as "Y".
    http.sharePortfolio(child, target.upload_seq, !wasShared, kDone);
    done();
    http.userSharePortfolio(child, target.upload_seq, true, kDone);
    // Both answers are taken before the store is read, so one pass over the rows can check the two
    // flags together.
    done();
    for (const Portfolio& p : store().getPortfolioList(child)) {
        if (p.upload_seq != target.upload_seq) continue;
        EXPECT_EQ(p.share_yn, wasShared ? "N" : "Y");
        EXPECT_EQ(p.user_share_yn, "Y");
    }

    Portfolio changed = target;
    changed.message = "바뀐 글";
    http.modifyPortfolio(changed, kDone);
    d = done();
    ASSERT_EQ(d.portfolios.size(), 1u);
    EXPECT_EQ(d.portfolios[0].message, "바뀐 글");
    for (const Portfolio& p : store().getPortfolioList(child))
        if (p.upload_seq == target.upload_seq) { EXPECT_EQ(p.message, "바뀐 글"); }
}

// Four kinds of rows go through the same steps: store locally, see the row in the offline list,
// upload that list, and see it gone once the answer is handled. Chat, study settings and word game
// are sent directly and judged by the returned record.
TEST_F(Extraction, UploadAnswersGiveLocalRowsTheirServerNumbers) {
    HTTPInterface& http = *HTTPInterface::getInstance();
    const std::string now = IFHelper::getCurrentDate(true);

    // The offline lists join the study units and the children, as after a sign-in.
    http.getStudyInfoList(kDone);
    const ResponseData units = done();
    ASSERT_FALSE(units.study_infos.empty());
    ASSERT_TRUE(store().putStudyInfoList(units.study_infos));
    ASSERT_TRUE(store().putCustomerList(children()));

    // No upload_seq is set, which is what makes this a local row still to be uploaded. The study
    // unit comes from the list just stored, so the offline query can find its match.
    ResultStudy result;
    result.customer_no = child;
    result.product_code = units.study_infos[0].product_code;
    result.study_code = units.study_infos[0].study_code;
    result.start_dt = now;
    result.end_dt = now;
    result.regist_dt = now;
    ASSERT_TRUE(store().putResultStudy(result));
    ASSERT_EQ(store().getOfflineResultStudyList().size(), 1u);
    http.putResultStudy(store().getOfflineResultStudyList(), kDone);
    ResponseData d = done();
    // The upload answer is expected to bring no records. Its effect shows in the store, where the
    // row leaves the offline list.
    EXPECT_TRUE(d.result_studies.empty());
    EXPECT_TRUE(store().getOfflineResultStudyList().empty());

    Portfolio portfolio;
    portfolio.customer_no = child;
    portfolio.message = "새 작품";
    portfolio.regist_dt = now;
    PortfolioResource media;
    media.resource_type = RESOURCE_IMAGE;
    media.file_name = "a.jpg";
    media.regist_dt = now;
    portfolio.arrResource.push_back(media);
    ASSERT_TRUE(store().putPortfolio(portfolio));
    // Exactly one, even if an earlier test stored server portfolios for this child: those already
    // have their numbers and must not count as offline.
    ASSERT_EQ(store().getOfflinePortfolioList().size(), 1u);
    http.putPortfolio(store().getOfflinePortfolioList(), kDone);
    d = done();
    EXPECT_TRUE(d.portfolios.empty());
    EXPECT_TRUE(store().getOfflinePortfolioList().empty());

    MessagePraise praise;
    praise.customer_no = child;
    praise.message = "최고";
    praise.regist_dt = now;
    ASSERT_TRUE(store().putPraise(praise));
    ASSERT_EQ(store().getOfflinePraiseList(child).size(), 1u);
    http.putPraiseMessage(child, store().getOfflinePraiseList(child), kDone);
    d = done();
    EXPECT_TRUE(d.praise_messages.empty());
    EXPECT_TRUE(store().getOfflinePraiseList(child).empty());

    VisitReport visit;
    visit.customer_no = child;
    visit.teacher_no = num(family, "teacher_no");
    visit.product_code = result.product_code;
    visit.week_order = 1;
    visit.result_message = "방문 결과";
    visit.regist_dt = now;
    UserInfo parent;
    parent.user_no = num(family, "user_no");
    visit.user_info_arr.push_back(parent);
    ASSERT_TRUE(store().putVisitReport(visit));
    // The check is false while the child has a report waiting for upload and must turn true after
    // the answer, so it is asked on both sides of the request.
    ASSERT_FALSE(store().checkVisitReportUploadCount(child));
    ASSERT_EQ(store().getOfflineVisitReportList().size(), 1u);
    http.putVisitReport(store().getOfflineVisitReportList(), kDone);
    d = done();
    EXPECT_TRUE(d.visit_reports.empty());
    EXPECT_TRUE(store().checkVisitReportUploadCount(child));

    MessageChat chat;
    chat.customer_no = child;
    chat.message = "안녕하세요";
    chat.regist_dt = now;
    // The message is not put in the store first. The returned record must repeat the text and
    // carry a server number above 0, which the local one did not set.
    http.putChatMessage(child, {chat}, kDone);
    d = done();
    ASSERT_EQ(d.chat_messages.size(), 1u);
    EXPECT_EQ(d.chat_messages[0].message, "안녕하세요");
    EXPECT_GT(d.chat_messages[0].upload_seq, 0);

    StudyConfigInfo config;
    config.customer_no = child;
    config.study_config_type = 2;
    http.putStudyConfigInfo({config}, kDone);
    d = done();
    ASSERT_EQ(d.study_configs.size(), 1u);
    EXPECT_EQ(d.study_configs[0].customer_no, child);
    EXPECT_EQ(d.study_configs[0].study_config_type, 2);

    // Only the owner of the returned record is compared; the score is sent but not checked.
    WordGameInfo game;
    game.customer_no = child;
    game.high_score = 70;
    http.putWordGame(game, kDone);
    d = done();
    ASSERT_EQ(d.word_games.size(), 1u);
    EXPECT_EQ(d.word_games[0].customer_no, child);
}

}  // namespace
