// The sign-in chain against the sandbox, run through the facade and polled as
// the screens poll it: what is asked in which order, what ends up in the
// store, the offline uploads on the way, and every way it can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <rapidjson/document.h>

#include "base/SHA256.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

std::string text(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

// Row counts of the tables a sign-in fills.
std::map<std::string, int> tableCounts() {
    std::map<std::string, int> counts;
    for (const char* t : {"customer", "user_info", "delivery", "product_info", "study_info",
                          "study_resource", "notice", "study_config", "portfolio",
                          "portfolio_resource", "result_study", "result_resource",
                          "visit_report", "visit_result"})
        counts[t] = queryInt(std::string("select count(*) from ") + t);
    return counts;
}

class SignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        startFromEmpty();
        facade->versionSetting(true);
    }

    ProcessResult signIn(const std::string& id = "demo", const std::string& password = "demo1234") {
        facade->startLogin(id, password);
        return waitForProcess();
    }

    // Children of the signed-in parent, as the screens read them.
    std::vector<Customer> children() { return facade->getActiveCustomerList(); }

    DataInterface* facade = DataInterface::getInstance();
};

TEST_F(SignInTest, StoresTheWholeFamilyInTenCountedSteps) {
    facade->startLogin("demo", "demo1234");
    int done = -1, total = -1;
    std::string error = "x";
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(error, "");

    ProcessResult r = waitForProcess();
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.done, 10);
    EXPECT_EQ(r.total, 10);

    // The client answers in request order, so the requests of the counted
    // answers show the order in which they counted.
    const std::vector<std::string> counted = {
        tags::kMemberInfo,       tags::kBookInfo,         tags::kStudyInfo,
        tags::kStudyResource,    tags::kNoticeList,       tags::kStudyConfigList,
        tags::kPortfolioList,    tags::kResultStudyList,  tags::kVisitReportList,
        tags::kHeartMultiList};
    std::vector<std::string> seen;
    for (const auto& rec : sandbox().records())
        if (std::find(counted.begin(), counted.end(), rec.tag) != counted.end())
            seen.push_back(rec.tag);
    EXPECT_EQ(seen, counted);
    EXPECT_EQ(countRequests(tags::kAuthenticate), 1);

    rapidjson::Document family = sandbox().family();
    EXPECT_EQ(facade->getParentNo(), num(family, "user_no"));
    EXPECT_EQ(facade->getTeacherNo(), num(family, "teacher_no"));
    EXPECT_EQ(facade->getTeacherName(), text(family, "teacher_name"));

    // Children with their parents.
    std::vector<Customer> kids = children();
    const auto& famChildren = family["children"];
    ASSERT_EQ(kids.size(), famChildren.Size());
    for (const auto& fc : famChildren.GetArray()) {
        Customer stored = facade->getCustomerInfo(num(fc, "customer_no"));
        EXPECT_EQ(stored.name, text(fc, "name"));
        EXPECT_EQ(stored.teacher_no, num(family, "teacher_no"));
        EXPECT_EQ(stored.p_name, text(family, "parent_name"));
        ASSERT_FALSE(stored.user_info_arr.empty());
        EXPECT_EQ(stored.user_info_arr[0].user_no, num(fc, "user_no"));
    }

    // Deliveries per child.
    std::map<int, std::multiset<std::string>> deliveries;
    for (const auto& d : family["deliveries"].GetArray())
        deliveries[num(d, "customer_no")].insert(text(d, "product_code"));
    for (const Customer& kid : kids) {
        std::multiset<std::string> stored;
        for (const Delivery& d : facade->getDeliveryInfoList(kid.customer_no))
            stored.insert(d.product_code);
        EXPECT_EQ(stored, deliveries[kid.customer_no]) << kid.customer_no;
    }

    // Books, none downloaded yet; and the facade's book list.
    std::set<std::string> codes, storedCodes;
    for (const auto& p : family["products"].GetArray()) codes.insert(text(p, "product_code"));
    for (const ProductInfo& p : facade->getProductInfoList()) {
        storedCodes.insert(p.product_code);
        EXPECT_EQ(p.download_dt, "");
    }
    EXPECT_EQ(storedCodes, codes);
    EXPECT_EQ(facade->getProducts().size(), codes.size());

    // Catalogue and notices.
    EXPECT_EQ(queryInt("select count(*) from study_info"), num(family, "study_units"));
    EXPECT_EQ(queryInt("select count(*) from study_resource"), num(family, "study_resources"));
    EXPECT_EQ(queryInt("select count(*) from notice"),
              static_cast<int>(family["notices"].Size()));
    for (const auto& c : family["study_configs"].GetArray())
        EXPECT_EQ(facade->getStudyConfigInfo(num(c, "customer_no")).study_config_type,
                  num(c, "study_config_type"));

    // Portfolios with their media and heart counts.
    std::map<int, Portfolio> stored;
    for (const Customer& kid : kids)
        for (const Portfolio& p : facade->getCustomerPortfolioList(kid.customer_no))
            stored[p.upload_seq] = p;
    ASSERT_EQ(stored.size(), family["portfolios"].Size());
    for (const auto& p : family["portfolios"].GetArray()) {
        const Portfolio& s = stored[num(p, "upload_seq")];
        EXPECT_EQ(s.customer_no, num(p, "customer_no"));
        EXPECT_EQ(s.arrResource.size(), p["portfolio_resource_info"].Size());
        EXPECT_EQ(s.share_heart_count, num(p, "heartCount")) << s.upload_seq;
    }

    // Results with their resource results.
    int resourceResults = 0;
    for (const auto& res : family["results"].GetArray())
        resourceResults += static_cast<int>(res["study_resource_result_info"].Size());
    EXPECT_EQ(queryInt("select count(*) from result_study"),
              static_cast<int>(family["results"].Size()));
    EXPECT_EQ(queryInt("select count(*) from result_resource"), resourceResults);
    EXPECT_EQ(queryInt("select count(*) from result_resource where rs_seq not in "
                       "(select seq from result_study)"),
              0);

    // Visit reports, whose items the readers find under the local key.
    std::map<int, std::pair<int, int>> visits;  // customer -> reports, items
    for (const auto& v : family["visit_reports"].GetArray()) {
        visits[num(v, "customer_no")].first += 1;
        visits[num(v, "customer_no")].second +=
            static_cast<int>(v["visit_report_result_info"].Size());
    }
    int allItems = 0;
    for (const Customer& kid : kids) {
        int items = 0;
        std::vector<VisitReport> reports = facade->getCustomerVisitReportList(kid.customer_no, "");
        for (const VisitReport& report : reports) items += static_cast<int>(report.arrResult.size());
        EXPECT_EQ(static_cast<int>(reports.size()), visits[kid.customer_no].first);
        EXPECT_EQ(items, visits[kid.customer_no].second);
        allItems += items;
    }
    EXPECT_GT(allItems, 0);
}

void pointAt(const sandbox_support::SandboxProcess& dev, const sandbox_support::SandboxProcess& prod) {
    settings::setBaseUrls(settings::Server::Procedure, {dev.procedureUrl(), prod.procedureUrl()});
    settings::setBaseUrls(settings::Server::Api, {dev.apiUrl(), prod.apiUrl()});
    settings::setBaseUrls(settings::Server::Web, {dev.webUrl(), prod.webUrl()});
}

// Points the production values of the three base URLs at `production` for
// one scope; the development values stay at the program's sandbox.
class ProductionServers {
public:
    explicit ProductionServers(const sandbox_support::SandboxProcess& production) {
        pointAt(sandbox(), production);
    }
    ~ProductionServers() { pointAt(sandbox(), sandbox()); }
    ProductionServers(const ProductionServers&) = delete;
    ProductionServers& operator=(const ProductionServers&) = delete;
};

// The program's sandbox stands for the development servers, which take the
// password's SHA-256; a second one stands for the production servers, which
// take it as typed. Each refuses the other form, so a sign-in that reaches
// the end shows that the client chose the right form for each.
TEST_F(SignInTest, DevelopmentServersGetTheHashedPassword) {
    sandbox_support::SandboxProcess production(sandbox_support::SandboxProcess::production());
    ProductionServers servers(production);
    for (bool development : {true, false}) {
        SCOPED_TRACE(development);
        sandbox().reset();
        production.reset();
        clearStore();
        facade->versionSetting(development);
        ProcessResult r = signIn();
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.done, 10);
        sandbox_support::SandboxProcess& asked = development ? sandbox() : production;
        sandbox_support::SandboxProcess& other = development ? production : sandbox();
        auto auth = asked.records(tags::kAuthenticate);
        ASSERT_EQ(auth.size(), 1u);
        const std::string expected =
            "password=" + (development ? sha256("demo1234") : std::string("demo1234"));
        EXPECT_NE(auth[0].target.find(expected), std::string::npos) << auth[0].target;
        for (const auto& record : asked.records())
            EXPECT_EQ(record.violation, "") << record.method << " " << record.target;
        EXPECT_EQ(other.records().size(), 0u);
    }
    facade->versionSetting(true);
}

// A client that sends the production form to the development servers (here:
// the production switch set while both addresses lead to the development
// sandbox) is refused, and the sign-in fails with the service error of the
// sign-in request instead of going on or ending silently.
TEST_F(SignInTest, APasswordInTheWrongFormFailsTheSignIn) {
    facade->versionSetting(false);
    ProcessResult r = signIn();
    facade->versionSetting(true);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.error, serviceErrorFor(tags::kAuthenticate));
    EXPECT_EQ(r.done, 0);
    auto auth = sandbox().records(tags::kAuthenticate);
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_NE(auth[0].target.find("password=demo1234"), std::string::npos) << auth[0].target;
    EXPECT_EQ(auth[0].violation,
              "the sign-in password is not in the SHA-256 form that the development servers expect");
    EXPECT_EQ(countRequests(tags::kMemberInfo), 0);
    EXPECT_EQ(countRequests(tags::kBookInfo), 0);
}

TEST_F(SignInTest, RejectionsShowTheirTextAndAskNothingMore) {
    struct Case {
        std::string id, password, emptyAnswer, text;
    };
    const std::string unknown =
        "사용자 인증에 문제가 발생했습니다.\n사용자 번호와 비밀번호를 확인해주세요.";
    const std::vector<Case> cases = {
        {"demo", "wrong", "", "아이디 패스워드를 확인해 주세요."},
        {"offline", "demo1234", "", "오프라인 미가입 화원"},
        {"undelivered", "demo1234", "", "미배본 화원"},
        {"expired", "demo1234", "", "사용기간 만료 회원"},
        // An answer without a readable result code reads as code -1.
        {"demo", "demo1234", "empty", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + "/" + c.password + "/" + c.emptyAnswer);
        sandbox().reset();
        clearFacadeError();
        if (!c.emptyAnswer.empty()) sandbox().faultBody(tags::kAuthenticate, c.emptyAnswer);
        ProcessResult r = signIn(c.id, c.password);
        EXPECT_EQ(r.error, c.text);
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(countRequests(tags::kMemberInfo), 0);
        EXPECT_EQ(countRequests(tags::kBookInfo), 0);
    }
}

TEST_F(SignInTest, OfflineItemsAreUploadedAndASecondSignInAsksOnlyForNewItems) {
    ASSERT_EQ(signIn().error, "");
    std::vector<Customer> kids = children();
    ASSERT_GE(kids.size(), 2u);
    const Customer a = kids[0], b = kids[1];

    facade->putFreePortfolio(a, "offline a", {"a1.jpg", "a2.jpg"}, {"/p/a1.jpg", "/p/a2.jpg"},
                             RESOURCE_IMAGE);
    facade->putFreePortfolio(b, "offline b", {"b1.jpg"}, {"/p/b1.jpg"}, RESOURCE_IMAGE);
    facade->putMessagePraise(a, "well done a", "Y");
    facade->putMessagePraise(b, "well done b", "N");
    ASSERT_EQ(DBInterface::getInstance()->getOfflinePortfolioList().size(), 2u);

    sandbox().reset();
    ProcessResult r = signIn();
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.total, 13);
    EXPECT_EQ(r.done, 13);
    EXPECT_FALSE(facade->isPortfolioRefreshPending());

    // The portfolio list is asked for only after the upload answered.
    std::vector<std::string> order;
    for (const auto& rec : sandbox().records())
        if (rec.tag == tags::kPortfolioUpload || rec.tag == tags::kPortfolioList)
            order.push_back(rec.tag);
    EXPECT_EQ(order, (std::vector<std::string>{tags::kPortfolioUpload, tags::kPortfolioList}));
    EXPECT_EQ(countRequests(tags::kPraiseUpload), 2);

    // Every item now carries the server's number, and the server's list holds
    // the uploaded portfolios once.
    DBInterface* db = DBInterface::getInstance();
    EXPECT_TRUE(db->getOfflinePortfolioList().empty());
    EXPECT_TRUE(db->getOfflinePraiseList(a.customer_no).empty());
    EXPECT_TRUE(db->getOfflinePraiseList(b.customer_no).empty());
    EXPECT_EQ(queryInt("select count(*) from message_praise where upload_seq > 0"), 2);
    for (const Customer& kid : {a, b}) {
        int found = 0;
        for (const Portfolio& p : facade->getCustomerPortfolioList(kid.customer_no))
            if (p.message == "offline " + std::string(kid.customer_no == a.customer_no ? "a" : "b")) {
                ++found;
                EXPECT_GT(p.upload_seq, 0);
                EXPECT_EQ(p.arrResource.size(), kid.customer_no == a.customer_no ? 2u : 1u);
            }
        EXPECT_EQ(found, 1) << kid.customer_no;
    }
    EXPECT_EQ(queryInt("select count(*) from portfolio"),
              static_cast<int>(sandbox().family()["portfolios"].Size()));

    // The service gains items for the first child; the next sign-in asks with
    // each child's highest stored numbers and stores only the new items.
    std::map<int, int> lastResult, lastVisit;
    for (const Customer& kid : kids) {
        lastResult[kid.customer_no] = queryInt(
            "select ifnull(max(upload_seq),0) from result_study where customer_no=" +
            std::to_string(kid.customer_no));
        lastVisit[kid.customer_no] = queryInt(
            "select ifnull(max(upload_seq),0) from visit_report where customer_no=" +
            std::to_string(kid.customer_no));
    }
    const int results = queryInt("select count(*) from result_study");
    const int reports = queryInt("select count(*) from visit_report");
    sandbox().grow("{\"customer_no\":" + std::to_string(a.customer_no) +
                   ",\"results\":2,\"visits\":1,\"portfolios\":1}");
    sandbox().reset();
    r = signIn();
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.done, 10);

    auto askedWith = [](const std::string& tag, const char* key) {
        std::map<int, int> asked;
        auto recs = sandbox().records(tag);
        EXPECT_EQ(recs.size(), 1u) << tag;
        if (recs.empty()) return asked;
        rapidjson::Document body;
        body.Parse(recs[0].body.c_str());
        for (const auto& e : body[key].GetArray()) asked[num(e, "customer_no")] = num(e, "upload_seq");
        return asked;
    };
    EXPECT_EQ(askedWith(tags::kResultStudyList, "study_result_info"), lastResult);
    EXPECT_EQ(askedWith(tags::kVisitReportList, "visit_report_info"), lastVisit);

    EXPECT_EQ(queryInt("select count(*) from result_study"), results + 2);
    EXPECT_EQ(queryInt("select count(*) from visit_report"), reports + 1);
    EXPECT_EQ(queryInt("select count(distinct upload_seq) from result_study"), results + 2);
    EXPECT_EQ(queryInt("select count(distinct upload_seq) from visit_report"), reports + 1);
    EXPECT_EQ(queryInt("select count(*) from portfolio"),
              static_cast<int>(sandbox().family()["portfolios"].Size()));
    EXPECT_EQ(queryInt("select count(distinct upload_seq) from portfolio"),
              queryInt("select count(*) from portfolio"));
}

TEST_F(SignInTest, AFailedStepShowsItsServiceErrorAndLosesNothing) {
    ASSERT_EQ(signIn().error, "");
    const std::map<std::string, int> before = tableCounts();
    ASSERT_GT(before.at("customer"), 0);
    ASSERT_GT(before.at("portfolio"), 0);

    const std::vector<std::string> chain = {
        tags::kAuthenticate,   tags::kMemberInfo,       tags::kBookInfo,
        tags::kStudyInfo,      tags::kStudyResource,    tags::kNoticeList,
        tags::kStudyConfigList, tags::kPortfolioList,   tags::kResultStudyList,
        tags::kVisitReportList, tags::kHeartMultiList};
    for (const std::string& tag : chain) {
        for (int status : {500, 404}) {
            SCOPED_TRACE(tag + " " + std::to_string(status));
            sandbox().reset();
            clearFacadeError();
            sandbox().faultStatus(tag, status);
            ProcessResult r = signIn();
            EXPECT_GT(errorCodeFor(tag), 0);
            EXPECT_EQ(r.error, serviceErrorFor(tag));
            EXPECT_LT(r.done, r.total);
            EXPECT_EQ(tableCounts(), before);
        }
    }
}

TEST_F(SignInTest, AFailedOfflineUploadKeepsItsItemsOffline) {
    ASSERT_EQ(signIn().error, "");
    std::vector<Customer> kids = children();
    ASSERT_FALSE(kids.empty());
    DBInterface* db = DBInterface::getInstance();

    for (const std::string& tag : {std::string(tags::kPortfolioUpload), std::string(tags::kPraiseUpload)}) {
        SCOPED_TRACE(tag);
        facade->putFreePortfolio(kids[0], "kept offline", {"k.jpg"}, {"/p/k.jpg"}, RESOURCE_IMAGE);
        facade->putMessagePraise(kids[0], "kept offline", "N");
        sandbox().reset();
        clearFacadeError();
        sandbox().faultStatus(tag, 503);
        ProcessResult r = signIn();
        EXPECT_EQ(r.error, serviceErrorFor(tag));
        EXPECT_LT(r.done, r.total);
        EXPECT_FALSE(facade->isPortfolioRefreshPending());
        if (tag == tags::kPortfolioUpload) {
            EXPECT_EQ(db->getOfflinePortfolioList().size(), 1u);
            // The deferred portfolio list is never asked for.
            EXPECT_EQ(countRequests(tags::kPortfolioList), 0);
            EXPECT_EQ(countRequests(tags::kHeartMultiList), 0);
        } else {
            EXPECT_EQ(db->getOfflinePraiseList(kids[0].customer_no).size(), 1u);
        }
        // The next sign-in sends them again.
        sandbox().reset();
        clearFacadeError();
        r = signIn();
        EXPECT_EQ(r.error, "");
        EXPECT_TRUE(db->getOfflinePortfolioList().empty());
        EXPECT_TRUE(db->getOfflinePraiseList(kids[0].customer_no).empty());
    }
}

TEST_F(SignInTest, AnUnreadableAnswerNeverWipesStoredRows) {
    ASSERT_EQ(signIn().error, "");
    const std::map<std::string, int> before = tableCounts();
    const std::vector<std::string> replacing = {tags::kMemberInfo, tags::kStudyInfo,
                                                tags::kStudyResource, tags::kPortfolioList};
    for (const std::string& tag : replacing) {
        for (const char* body : {"garbage", "truncated"}) {
            SCOPED_TRACE(tag + " " + body);
            sandbox().reset();
            clearFacadeError();
            sandbox().faultBody(tag, body);
            ProcessResult r = signIn();
            EXPECT_EQ(r.error, serviceErrorFor(tag));
            EXPECT_LT(r.done, r.total);
            EXPECT_EQ(tableCounts(), before);
        }
    }
}

// An empty 2xx body (the request layer marks it with an error text) must not
// clear the rows that a readable answer would replace.
TEST_F(SignInTest, AnEmptyAnswerNeverWipesStoredRows) {
    ASSERT_EQ(signIn().error, "");
    const std::map<std::string, int> before = tableCounts();
    for (const std::string& tag : {std::string(tags::kMemberInfo), std::string(tags::kPortfolioList)}) {
        SCOPED_TRACE(tag);
        sandbox().reset();
        clearFacadeError();
        sandbox().faultBody(tag, "empty");
        ProcessResult r = signIn();
        EXPECT_EQ(r.error, serviceErrorFor(tag));
        EXPECT_EQ(tableCounts(), before);
    }
}

TEST_F(SignInTest, AStoreErrorInsideACompletionFailsThatStep) {
    ASSERT_EQ(signIn().error, "");
    struct Case {
        const char* table;   // every insert into it fails inside the worker thread
        std::string tag;     // the step that must fail
        // Rows deleted or changed first, so that the step must write what
        // the server sends (a list that comes again as stored writes nothing).
        const char* refetch;
        int done;            // steps counted (a failed portfolio list asks no heart list)
        bool keeps;          // the table still holds what it held before
    };
    const std::vector<Case> cases = {
        // A write that throws.
        {"notice", tags::kNoticeList, "delete from notice", 9, true},
        // Writes that roll back and report false. The replaced units,
        // resources and portfolios stay.
        {"study_info", tags::kStudyInfo, "update study_info set study_title = 'stale'", 9, true},
        {"study_resource", tags::kStudyResource, "update study_resource set content = 'stale'", 9, true},
        {"portfolio", tags::kPortfolioList, "update portfolio set seq = seq + 100000 where upload_seq > 0", 8,
         true},
        {"result_study", tags::kResultStudyList, "delete from result_study", 9, true},
        {"visit_result", tags::kVisitReportList, "delete from visit_report", 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        execSql("drop trigger if exists test_fail");
        if (c.refetch) execSql(c.refetch);
        const int before = queryInt(std::string("select count(*) from ") + c.table);
        execSql(std::string("create trigger test_fail before insert on ") + c.table +
                " begin select raise(abort, 'disk on fire'); end");
        sandbox().reset();
        clearFacadeError();
        ProcessResult r = signIn();
        EXPECT_EQ(r.error, serviceErrorFor(c.tag));
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(r.total, 10);
        if (c.keeps) {
            EXPECT_EQ(queryInt(std::string("select count(*) from ") + c.table), before);
        }
    }
    execSql("drop trigger if exists test_fail");
}

TEST_F(SignInTest, VersionCheckIsAOneStepProcess) {
    facade->checkAppVersion();
    ProcessResult r = waitForProcess();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.total, 1);
    EXPECT_FALSE(facade->getAppVersion().empty());
    EXPECT_FALSE(facade->getAppUrl().empty());

    sandbox().reset();
    const std::string tag = tags::versionCheckTag();
    sandbox().faultStatus(tag, 500);
    facade->checkAppVersion();
    r = waitForProcess();
    EXPECT_EQ(r.error, serviceErrorFor(tag));
    EXPECT_EQ(r.done, 0);
}

TEST_F(SignInTest, ALateAnswerOfAnEarlierProcessNeitherCountsIntoNorEndsTheNext) {
    // The version check started during a sign-in resets the state to its own
    // single step. The sign-in's answers, arriving after it, still store the
    // family, but they count into the sign-in's own record only: the version
    // check's state shows its own step and the answer texts it delivered.
    sandbox().faultDelay(tags::kAuthenticate, 200);
    facade->startLogin("demo", "demo1234");
    const std::shared_ptr<Exchange> signInRecord = facade->exchangeStartedHere();
    facade->checkAppVersion();
    const std::shared_ptr<Exchange> versionRecord = facade->exchangeStartedHere();
    EXPECT_NE(signInRecord->number(), versionRecord->number());
    EXPECT_EQ(facade->currentExchange(), versionRecord->number());
    int done = 0, total = 0;
    std::string error;
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(done, 0);
    settle();
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(total, 1);
    EXPECT_EQ(done, 1);

    const ExchangeState signedIn = facade->exchangeState(*signInRecord);
    EXPECT_EQ(signedIn.error, "");
    EXPECT_EQ(signedIn.total, 10);
    EXPECT_EQ(signedIn.done, 10);
    const ExchangeState checked = facade->exchangeState(*versionRecord);
    EXPECT_EQ(checked.done, 1);
    EXPECT_EQ(checked.total, 1);
    EXPECT_NE(checked.answers.appVersion, "");
    EXPECT_GE(children().size(), 2u);
    EXPECT_GT(queryInt("select count(*) from result_study"), 0);
}

TEST_F(SignInTest, AFailureOfAnEarlierProcessFailsOnlyItsOwnRecord) {
    // The sign-in's book list fails after a version check has started: the
    // sign-in's record shows the failure, the version check ends clean.
    sandbox().faultDelay(tags::kAuthenticate, 200);
    sandbox().faultStatus(tags::kBookInfo, 503);
    facade->startLogin("demo", "demo1234");
    const std::shared_ptr<Exchange> signInRecord = facade->exchangeStartedHere();
    facade->checkAppVersion();
    settle();
    int done = 0, total = 0;
    std::string error;
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(done, 1);
    EXPECT_EQ(facade->exchangeState(*signInRecord).error, serviceErrorFor(tags::kBookInfo));
}

}  // namespace

// The screens see only the service-error text; the cause behind it (the
// server's status, the store's error, the rejection's result code) is kept
// for the log and the command-line host until the next start.
TEST_F(SignInTest, AFailureKeepsItsCauseBehindTheServiceErrorText) {
    ASSERT_EQ(signIn().error, "");
    EXPECT_EQ(facade->getFailureCause(), "");

    sandbox().reset();
    clearFacadeError();
    sandbox().faultStatus(tags::kBookInfo, 503);
    ProcessResult r = signIn();
    EXPECT_EQ(r.error, serviceErrorFor(tags::kBookInfo));
    const std::string statusCause = facade->getFailureCause();
    EXPECT_NE(statusCause, "");
    EXPECT_EQ(statusCause.find("demo1234"), std::string::npos);

    sandbox().reset();
    clearFacadeError();
    execSql("create trigger test_fail before insert on notice begin select raise(abort, 'disk on fire'); end");
    execSql("delete from notice");
    r = signIn();
    execSql("drop trigger if exists test_fail");
    EXPECT_EQ(r.error, serviceErrorFor(tags::kNoticeList));
    EXPECT_NE(facade->getFailureCause().find("disk on fire"), std::string::npos) << facade->getFailureCause();

    sandbox().reset();
    clearFacadeError();
    r = signIn("demo", "wrong");
    EXPECT_NE(facade->getFailureCause().find("result code 1"), std::string::npos) << facade->getFailureCause();

    // A start clears it; a clean sign-in leaves none.
    sandbox().reset();
    EXPECT_EQ(signIn().error, "");
    EXPECT_EQ(facade->getFailureCause(), "");
}
