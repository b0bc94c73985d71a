// The screens' one-step operations against the sandbox after a sign-in, each
// checked by what the sandbox received and what the store then holds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <chrono>

#include <rapidjson/document.h>

#include "core/DataInterface.h"
#include "core/Tags.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

// Parse() copies the text into the document's own memory, so a temporary body may be passed in.
// Parse errors are not checked here: a body that is not JSON leaves a null document, and looking
// up a member in it then trips rapidjson's own assertion.
rapidjson::Document parse(const std::string& body) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    return d;
}

// Each test begins signed in, with the family stored and the sandbox's request records emptied.
// The usual pattern is to call one operation, wait with expectOneStep(), then compare the recorded
// request with the stored row.
class OperationsTest : public ::testing::Test {
protected:
    // The order matters: the children can be read only once the sign-in has stored them, and the
    // reset comes last so that the sign-in's own requests do not count in onlyRequest(). A failed
    // ASSERT here makes gtest skip the test body, so tests may use kids[0] and kids[1] unchecked.
    void SetUp() override {
        startFromEmpty();
        facade->versionSetting(true);
        facade->startLogin("demo", "demo1234");
        ProcessResult r = waitForProcess();
        ASSERT_EQ(r.error, "");
        kids = facade->getActiveCustomerList();
        ASSERT_GE(kids.size(), 2u);
        sandbox().reset();
    }

    // A stored portfolio of the first child known to the server.
    Portfolio uploadedPortfolio() {
        // Children are searched in list order, and one without a match is passed over, so the
        // result may belong to a later child. A positive upload_seq is the number the server knows
        // the portfolio by; the resources are required because the modify test keeps them.
        for (const Customer& kid : kids)
            for (const Portfolio& p : facade->getCustomerPortfolioList(kid.customer_no))
                if (p.upload_seq > 0 && !p.arrResource.empty()) return p;
        // ADD_FAILURE marks the test failed but does not stop it, so the caller goes on with an
        // empty Portfolio.
        ADD_FAILURE() << "no uploaded portfolio stored";
        return Portfolio();
    }

    // Reads the store anew, since a Portfolio held by a test is a copy that later answers do not
    // change. A row that is gone comes back as a default Portfolio, which the delete test
    // recognises by upload_seq 0.
    Portfolio stored(const Portfolio& p) {
        for (const Portfolio& s : facade->getCustomerPortfolioList(p.customer_no))
            if (s.upload_seq == p.upload_seq) return s;
        return Portfolio();
    }

    // The server's heart count of `p`, from its family data.
    int heartCountOnServer(const Portfolio& p) {
        rapidjson::Document family = sandbox().family();
        for (const auto& f : family["portfolios"].GetArray())
            if (f["upload_seq"].GetInt() == p.upload_seq) return f["heartCount"].GetInt();
        // The -1 returned after this cannot equal a real heart count, so the caller's comparison
        // fails too.
        ADD_FAILURE() << "portfolio " << p.upload_seq << " not on the server";
        return -1;
    }

    // Counts the requests recorded under the tag since the last reset. Several operations share a
    // tag (sendHeart and teacherSharePortfolio both use kPortfolioModify), so a test resets the
    // sandbox between them; otherwise the second would find two records. EXPECT is used because
    // ASSERT needs a void function.
    sandbox_support::RecordedRequest onlyRequest(const std::string& tag) {
        auto recs = sandbox().records(tag);
        EXPECT_EQ(recs.size(), 1u) << tag;
        return recs.empty() ? sandbox_support::RecordedRequest() : recs[0];
    }

    // Waits as well as checks: the answer is handled on a worker, so requests and stored rows are
    // compared only after this returns. One operation must end as 1 of 1 with no error.
    void expectOneStep() {
        ProcessResult r = waitForProcess();
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.done, 1);
        EXPECT_EQ(r.total, 1);
    }

    DataInterface* facade = DataInterface::getInstance();
    DBInterface* db = DBInterface::getInstance();
    // Copies taken after the sign-in; SetUp guarantees at least two.
    std::vector<Customer> kids;
};

TEST_F(OperationsTest, ModifyingAPortfolioSendsItWholeAndStoresTheServersView) {
    Portfolio p = uploadedPortfolio();
    // The size and thumbnail are noted before the change as the reference: a portfolio with 2
    // resources must be sent, and then stored, with 3.
    const size_t media = p.arrResource.size();
    const std::string thumb = p.thumb_file_name;

    // With resources kept the thumbnail stays and the new picture is added.
    facade->modifyPortfolio(p, "changed", {"new.jpg"}, {"/p/new.jpg"}, p.arrResource, RESOURCE_IMAGE);
    expectOneStep();
    auto req = onlyRequest(tags::kPortfolioModify);
    EXPECT_EQ(req.method, "PUT");
    EXPECT_EQ(req.target, "/customers/" + std::to_string(p.customer_no) + "/portfolio/" +
                              std::to_string(p.upload_seq));
    rapidjson::Document body = parse(req.body);
    EXPECT_STREQ(body["message"].GetString(), "changed");
    EXPECT_STREQ(body["thumb_file_name"].GetString(), thumb.c_str());
    EXPECT_EQ(body["portfolio_resource_info"].Size(), media + 1);
    Portfolio after = stored(p);
    EXPECT_EQ(after.message, "changed");
    EXPECT_EQ(after.arrResource.size(), media + 1);

    // With nothing kept the first new file becomes the thumbnail.
    sandbox().reset();
    // The kept list is empty although the stored portfolio has media + 1 resources, so the
    // thumbnail has to come from the new files: name and path are both taken from the first of the
    // two, t.jpg.
    facade->modifyPortfolio(after, "again", {"t.jpg", "u.jpg"}, {"/p/t.jpg", "/p/u.jpg"}, {},
                            RESOURCE_IMAGE);
    expectOneStep();
    body = parse(onlyRequest(tags::kPortfolioModify).body);
    EXPECT_STREQ(body["thumb_file_name"].GetString(), "t.jpg");
    EXPECT_STREQ(body["thumb_path"].GetString(), "/p/t.jpg");

    // Nothing kept and no new file: a clear error, nothing sent.
    sandbox().reset();
    facade->modifyPortfolio(after, "empty", {}, {}, {}, RESOURCE_IMAGE);
    // This process must end in an error, so expectOneStep() cannot be used. The stored message is
    // still "again" from the step before, which shows that the refused change did not touch the
    // row.
    ProcessResult r = waitForProcess();
    EXPECT_EQ(r.error, serviceErrorFor(tags::kPortfolioModify));
    EXPECT_EQ(countRequests(tags::kPortfolioModify), 0);
    EXPECT_EQ(stored(p).message, "again");
}

TEST_F(OperationsTest, HeartsAndSharing) {
    Portfolio p = uploadedPortfolio();

    facade->sendHeart(p, 3);
    expectOneStep();
    EXPECT_EQ(parse(onlyRequest(tags::kPortfolioModify).body)["share_heart_count"].GetInt(), 3);
    // The server stores the count it was sent and answers with it: the local
    // copy, filled from that answer, holds it too.
    EXPECT_EQ(stored(p).share_heart_count, 3);
    EXPECT_EQ(heartCountOnServer(p), 3);

    // A heart toggle keeps an earlier error text; its answer fills the heart
    // texts and the stored count.
    sandbox().reset();
    facade->setErrorMessage("earlier");
    facade->toogleHeart(p);
    // Checked before the wait, to show that starting the toggle leaves the text in place. It must
    // then be cleared, because expectOneStep() requires an empty error.
    EXPECT_EQ(facade->currentErrorMessage(), "earlier");
    clearFacadeError();
    expectOneStep();
    auto toggle = onlyRequest(tags::kHeartToggle);
    EXPECT_EQ(toggle.target, "/api/toggleHeart.do?uploadSeq=" + std::to_string(p.upload_seq) +
                                 "&customerNo=" + std::to_string(p.customer_no));
    EXPECT_EQ(facade->getHeartResult(), "success");
    const std::string toggled = facade->getHeartToggleCount();
    // The facade holds the count as text and the store as a number, so the stored one is converted
    // for the comparison.
    EXPECT_EQ(std::to_string(stored(p).share_heart_count), toggled);

    sandbox().reset();
    facade->findHeartCount(p);
    expectOneStep();
    EXPECT_EQ(facade->getHeartCount(), toggled);

    // Sharing and unsharing use the same tag and differ in the method, PUT or DELETE. The two
    // operations set separate flags: share_yn for the first, user_share_yn for the second.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        sandbox().reset();
        facade->sharedPortfolio(p, p.customer_no, on);
        expectOneStep();
        EXPECT_EQ(onlyRequest(tags::kPortfolioShare).method, on ? "PUT" : "DELETE");
        EXPECT_EQ(stored(p).share_yn, on ? "Y" : "N");

        sandbox().reset();
        facade->userSharedPortfolio(p, p.customer_no, on);
        expectOneStep();
        EXPECT_EQ(onlyRequest(tags::kPortfolioShareToUser).method, on ? "PUT" : "DELETE");
        EXPECT_EQ(stored(p).user_share_yn, on ? "Y" : "N");
    }

    sandbox().reset();
    // The numbers 11 and 22 differ so that swapped arguments would show: 11 must arrive as user_no
    // and 22 as teacher_no.
    facade->teacherSharePortfolio(p, 11, 22, "Y");
    expectOneStep();
    rapidjson::Document body = parse(onlyRequest(tags::kPortfolioModify).body);
    EXPECT_EQ(body["user_no"].GetInt(), 11);
    EXPECT_EQ(body["teacher_no"].GetInt(), 22);
    EXPECT_STREQ(body["user_share_yn"].GetString(), "Y");

    sandbox().reset();
    facade->webSharePortfolio(p);
    expectOneStep();
    // The web share body spells its keys customerNo and uploadSeq, unlike the customer_no style of
    // the modify body.
    body = parse(onlyRequest(tags::kWebShare).body);
    EXPECT_EQ(body["customerNo"].GetInt(), p.customer_no);
    EXPECT_EQ(body["uploadSeq"].GetInt(), p.upload_seq);
}

TEST_F(OperationsTest, DeletedPortfolioLeavesTheStoreEvenWhenTheServerFails) {
    Portfolio p = uploadedPortfolio();
    sandbox().faultStatus(tags::kPortfolioDeleteOne, 500);
    facade->deletePofrfolio(p);
    // Checked before waiting for the answer: the row is removed by the call itself, so the 500
    // that follows does not bring it back. The failed step is not counted, hence done stays 0.
    EXPECT_EQ(stored(p).upload_seq, 0);
    ProcessResult r = waitForProcess();
    EXPECT_EQ(r.error, serviceErrorFor(tags::kPortfolioDeleteOne));
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(onlyRequest(tags::kPortfolioDeleteOne).method, "POST");

    sandbox().reset();
    // The reset also lifted the 500. The first portfolio has left the store, so this search finds
    // a different one.
    Portfolio q = uploadedPortfolio();
    facade->deletePofrfolio(q);
    expectOneStep();
    EXPECT_EQ(stored(q).upload_seq, 0);
}

TEST_F(OperationsTest, UploadsOfPortfoliosAndPraiseOutsideSignIn) {
    // With nothing offline one upload with an empty list still goes out.
    facade->uploadPortfolio();
    expectOneStep();
    EXPECT_EQ(parse(onlyRequest(tags::kPortfolioUpload).body)["portfolio_info"].Size(), 0u);
    EXPECT_EQ(countRequests(tags::kPortfolioList), 0);

    sandbox().reset();
    facade->putFreePortfolio(kids[0], "new one", {"n.jpg"}, {"/p/n.jpg"}, RESOURCE_IMAGE);
    facade->uploadPortfolio();
    expectOneStep();
    EXPECT_TRUE(db->getOfflinePortfolioList().empty());
    // Outside a sign-in the answer fetches nothing.
    EXPECT_EQ(countRequests(tags::kPortfolioList), 0);

    sandbox().reset();
    facade->putMessagePraise(kids[1], "bravo", "Y");
    std::vector<MessagePraise> offline = db->getOfflinePraiseList(kids[1].customer_no);
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline[0].message_type, 3);
    // The "Y" given to putMessagePraise does not end up in check_yn, which is "N" for the newly
    // stored item. The teacher is filled in from the child's record.
    EXPECT_EQ(offline[0].check_yn, "N");
    EXPECT_EQ(offline[0].teacher_no, kids[1].teacher_no);
    facade->uploadPraiseMessage(kids[1].customer_no);
    expectOneStep();
    auto req = onlyRequest(tags::kPraiseUpload);
    EXPECT_EQ(req.target, "/customers/" + std::to_string(kids[1].customer_no) + "/message/praise");
    rapidjson::Document body = parse(req.body);
    // ASSERT rather than EXPECT, because the next line reads element 0.
    ASSERT_EQ(body["praise_message_info"].Size(), 1u);
    EXPECT_STREQ(body["praise_message_info"][0]["message"].GetString(), "bravo");
    EXPECT_TRUE(db->getOfflinePraiseList(kids[1].customer_no).empty());
}

TEST_F(OperationsTest, ChatUploadStoresTheServersMessagesAsRead) {
    MessageChat chat;
    chat.customer_no = kids[0].customer_no;
    chat.user_no = facade->getParentNo();
    chat.teacher_no = facade->getTeacherNo();
    // Korean text and an emoji, which takes four bytes in UTF-8, must survive the JSON body, the
    // answer and the store unchanged.
    chat.message = "안녕하세요 👋";
    chat.regist_dt = "2026-12-01 10:00:00";
    const int before = queryInt("select count(*) from message_chat");
    facade->uploadChatMessage(chat);
    expectOneStep();
    auto req = onlyRequest(tags::kChatUpload);
    EXPECT_STREQ(parse(req.body)["chat_message_info"][0]["message"].GetString(), "안녕하세요 👋");
    EXPECT_EQ(queryInt("select count(*) from message_chat"), before + 1);
    std::vector<MessageChat> list = facade->getMessageChatList(chat.customer_no, chat.user_no);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().message, "안녕하세요 👋");
    // Neither read_yn nor upload_seq was set on the chat that was sent, so both values show that
    // the stored row was filled after the upload.
    EXPECT_EQ(list.back().read_yn, "Y");
    EXPECT_GT(list.back().upload_seq, 0);

    // A failed upload stores nothing.
    sandbox().reset();
    sandbox().faultStatus(tags::kChatUpload, 500);
    facade->uploadChatMessage(chat);
    EXPECT_EQ(waitForProcess().error, serviceErrorFor(tags::kChatUpload));
    // Still before + 1: that one row is from the successful upload above.
    EXPECT_EQ(queryInt("select count(*) from message_chat"), before + 1);
}

TEST_F(OperationsTest, AHeartSentWhileAChatUploadsWaitsForItsOwnAnswer) {
    // A chat upload is in flight (its answer delayed) when the heart screen
    // sends a heart. The chat's answer arrives first: it stores the message
    // and counts into the chat's record, but the heart's process stays at
    // 0 of 1 until the heart's own answer has stored the new count.
    Portfolio p = uploadedPortfolio();
    MessageChat chat;
    chat.customer_no = kids[0].customer_no;
    chat.user_no = facade->getParentNo();
    chat.teacher_no = facade->getTeacherNo();
    chat.message = "late chat";
    sandbox().faultDelay(tags::kChatUpload, 300);
    facade->uploadChatMessage(chat);
    // Taken right after the call, because the next operation started here puts its own record in
    // this place. The shared pointer keeps the chat's record readable after that.
    const std::shared_ptr<Exchange> chatRecord = facade->exchangeStartedHere();
    // This second delay holds back the heart's answer, leaving time to observe its process at 0 of
    // 1 after its request has arrived.
    sandbox().faultDelay(tags::kPortfolioModify, 300);
    facade->sendHeart(p, p.share_heart_count + 4);
    const std::shared_ptr<Exchange> heartRecord = facade->exchangeStartedHere();

    // The worker sends the heart only after the chat's completion has run.
    for (int i = 0; i < 500 && countRequests(tags::kPortfolioModify) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives up after 500 rounds of 5 ms, at least 2.5 s. Without the heart's
    // request there is no sign that the chat has completed, so the test stops here.
    ASSERT_EQ(countRequests(tags::kPortfolioModify), 1);
    int done = -1, total = -1;
    std::string error;
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(done, 0) << "the chat's answer counted into the heart's process";
    EXPECT_EQ(total, 1);
    EXPECT_EQ(facade->exchangeState(*heartRecord).done, 0);
    EXPECT_EQ(facade->exchangeState(*chatRecord).done, 1);
    EXPECT_EQ(facade->getMessageChatList(chat.customer_no, chat.user_no).back().message, "late chat");

    expectOneStep();
    EXPECT_EQ(facade->exchangeState(*heartRecord).done, 1);
    // p is still the copy from before the heart, so its old count plus 4 is the expected value.
    EXPECT_EQ(stored(p).share_heart_count, p.share_heart_count + 4);
}

TEST_F(OperationsTest, VisitResultsAreStoredAndUploaded) {
    VisitReport report;
    report.customer_no = kids[0].customer_no;
    report.teacher_no = facade->getTeacherNo();
    report.product_code = "P-VISIT";
    report.week_order = 9;
    report.season_code = "1";
    report.result_message = "잘했어요";
    report.regist_dt = "2026-12-24 10:00:00";
    ASSERT_TRUE(facade->putVisitReport(report));
    // The items are tied to the report by its key in the store, so the key is looked up first; the
    // row just added is taken to be the one with the highest seq.
    report.seq = queryInt("select max(seq) from visit_report");
    EXPECT_FALSE(facade->checkUploadVisitReport(report.customer_no));

    // Unequal lists: only the pairs that exist.
    facade->putVisitResultAndUpload(report, {"I1", "I2", "I3"}, {"R1", "R2"});
    expectOneStep();
    EXPECT_EQ(queryInt("select count(*) from visit_result where vr_seq=" + std::to_string(report.seq)), 2);
    rapidjson::Document body = parse(onlyRequest(tags::kVisitReportUpload).body);
    const auto& sent = body["visit_report_info"][0];
    EXPECT_STREQ(sent["message"].GetString(), "잘했어요");
    ASSERT_EQ(sent["visit_report_result_info"].Size(), 2u);
    EXPECT_STREQ(sent["visit_report_result_info"][1]["report_result_code"].GetString(), "R2");
    EXPECT_TRUE(facade->checkUploadVisitReport(report.customer_no));
    EXPECT_GT(queryInt("select upload_seq from visit_report where seq=" + std::to_string(report.seq)), 0);
}

TEST_F(OperationsTest, StudySettingTokenAndNoticeView) {
    const int customer = kids[1].customer_no;
    facade->uploadStudyConfigInfo(customer, static_cast<STUDY_CONFIG_TYPE>(2));
    expectOneStep();
    rapidjson::Document body = parse(onlyRequest(tags::kStudyConfig).body);
    EXPECT_EQ(body["study_config_info"][0]["customer_no"].GetInt(), customer);
    EXPECT_EQ(body["study_config_info"][0]["study_config_type"].GetInt(), 2);
    EXPECT_EQ(facade->getStudyConfigInfo(customer).study_config_type, 2);

    // The device token leaves the process state alone.
    sandbox().reset();
    // 4 is a marker: an operation with a process of its own would set the total to 1. The done
    // count of 1 expected below is left over from the study setting's step.
    DataInterfaceTestSeam::setStepTotal(*facade, 4);
    facade->putDeviceToken("token-123");
    settle();
    int done = 0, total = 0;
    std::string error;
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(done, 1);
    body = parse(onlyRequest("%s/push_token").body);
    EXPECT_STREQ(body["device_token"].GetString(), "token-123");
    EXPECT_EQ(body["user_no"].GetInt(), facade->getParentNo());

    // The notice view keeps an earlier error and replaces the views.
    sandbox().reset();
    const int notice = db->getLastNotice().notice_seq;
    ASSERT_GT(notice, 0);
    facade->setErrorMessage("earlier");
    facade->getNoticeView(notice);
    EXPECT_EQ(facade->currentErrorMessage(), "earlier");
    clearFacadeError();
    expectOneStep();
    // The same notice is fetched twice so that appending would show: the list would then hold 2
    // views instead of 1.
    facade->getNoticeView(notice);
    expectOneStep();
    std::vector<NoticeView> views = facade->getNoticeViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].notice_seq, notice);
}

TEST_F(OperationsTest, FileUploadsAndDownload) {
    const std::string file = home() + "photo.jpg";
    {
        // The inner block closes the stream, so all 5000 bytes are written out before the upload
        // reads the file.
        std::ofstream out(file, std::ios::binary);
        out << std::string(5000, 'x');
    }
    facade->fileUpload(kids[0].customer_no, file);
    expectOneStep();
    int done = 0, total = 0;
    std::string name, url, error;
    facade->fileUploadProcessState(done, total, name, url, error);
    // The name is searched for photo.jpg rather than compared, so it may carry more than the local
    // file name; the address must contain that whole name.
    EXPECT_NE(name.find("photo.jpg"), std::string::npos);
    EXPECT_NE(url.find(name), std::string::npos);
    EXPECT_EQ(sandbox().family()["files"].Size(), 1u);

    facade->profileUpload(kids[0].customer_no, file);
    facade->fileUploadProcessState(done, total, name, url, error);
    EXPECT_EQ(name, "");  // cleared when the upload starts
    expectOneStep();
    facade->fileUploadProcessState(done, total, name, url, error);
    EXPECT_FALSE(url.empty());
    // Index 1 is the second upload, after the photo sent by fileUpload.
    EXPECT_EQ(sandbox().family()["files"][1]["kind"].GetString(), std::string("profile"));

    // A missing file fails at once with service error 0 (no tag).
    facade->fileUpload(kids[0].customer_no, home() + "missing.jpg");
    EXPECT_EQ(waitForProcess().error, serviceErrorFor(""));

    clearFacadeError();
    // A book's package, from the (rewritten) address the store holds. A
    // download writes whatever body comes back, so the file must be checked
    // to be the zip, not an error page.
    const ProductInfo book = facade->getProductInfoList().at(0);
    // The folders down/sub are not created by the test, so the download has to make them.
    const std::string target = home() + "down/sub/" + book.product_code + ".zip";
    facade->fileDownload(book.product_url, target);
    expectOneStep();
    std::ifstream package(target, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(package)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 4u);
    // A zip with entries starts with the bytes PK 03 04. On a mismatch the first 200 bytes are
    // printed, which would show the text of an error page.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << bytes.substr(0, 200);
}

}  // namespace

namespace {

TEST_F(OperationsTest, ChildSelectionAndScrapsUseTheSignedInFamily) {
    facade->setCurrentCustomerInfo(kids[1].customer_no);
    EXPECT_EQ(facade->getCurrentCustomerInfo().customer_no, kids[1].customer_no);
    EXPECT_EQ(facade->getCurrentCustomerInfo().name, kids[1].name);
    // A number that belongs to no child must give an empty customer, not leave the previous
    // selection in place.
    facade->setCurrentCustomerInfo(999999);
    EXPECT_EQ(facade->getCurrentCustomerInfo().customer_no, 0);
    EXPECT_EQ(facade->getCurrentCustomerInfo().name, "");

    // The scrap takes the family's teacher as the store's second argument.
    Portfolio p = uploadedPortfolio();
    ASSERT_TRUE(facade->putPortfolioScrap(p));
    EXPECT_EQ(queryInt("select teacher_no from portfolio_scrap where upload_seq=" +
                       std::to_string(p.upload_seq)),
              facade->getTeacherNo());
    // Rules out that the comparison above passed merely because both sides were 0.
    EXPECT_GT(facade->getTeacherNo(), 0);
}

}  // namespace
