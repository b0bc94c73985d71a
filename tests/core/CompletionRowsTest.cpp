// Completion rows fed with hand-made answers: the rules that decide what a
// row stores, which the sandbox's regular answers do not reach (a changed
// book, a unit of an unknown book, an unknown rejection code, bad lists from
// the screens).
#include <gtest/gtest.h>

#include "base/ServiceError.h"
#include "core/DataInterface.h"
#include "core/Tags.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace coretest;

namespace {

// Drives the facade without a network: a test fills a ResponseData, hands it to the static
// DataInterface::callback, and reads the effect back from the facade's step count, error text and
// lists or from the store. The tag selects the handling and the success flag separates failed
// answers from the rest. Free portfolios are the exception, as they enter through
// putFreePortfolio. Facade and store are shared instances, so each test starts from empty, and
// step checks compare with a count taken just before the callback.
class CompletionRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        startFromEmpty();
    }

    // Marked successful, so the callback handles it by its tag instead of showing a service error;
    // the test adds the payload.
    ResponseData answer(const std::string& tag) {
        ResponseData data;
        data.success = true;
        data.tag = tag;
        return data;
    }

    // The season is a number here but a string in StudyInfo, so a book's 4 is expected as "4" on
    // its units.
    ProductInfo book(const std::string& code, int order, const std::string& updated,
                     const std::string& downloaded, int season) {
        ProductInfo p;
        p.product_code = code;
        p.product_order = order;
        p.update_dt = updated;
        p.download_dt = downloaded;
        p.season_code = season;
        return p;
    }

    DataInterface* facade = DataInterface::getInstance();
    DBInterface* db = DBInterface::getInstance();
};

TEST_F(CompletionRowsTest, BookListKeepsTheDownloadOfUnchangedBooksOnly) {
    db->putProductInfo(book("B1", 1, "2026-01-01 00:00:00", "2026-02-01 10:00:00", 1));
    db->putProductInfo(book("B2", 2, "2026-01-01 00:00:00", "2026-02-01 10:00:00", 1));

    ResponseData data = answer(tags::kBookInfo);
    // The received books carry no download date, so a date found afterwards can only come from the
    // row stored before.
    data.products = {book("B1", 1, "2026-01-01 00:00:00", "", 1),
                     book("B2", 2, "2026-03-01 00:00:00", "", 1),
                     book("B3", 3, "2026-03-01 00:00:00", "", 2)};
    DataInterfaceTestSeam::setStepTotal(*facade, 1);
    const int done = facade->getStepDone();
    DataInterface::callback(data);

    EXPECT_EQ(facade->getStepDone(), done + 1);
    // B1 arrives with the update date already stored and keeps its download date. B2 arrives with
    // a newer one, so its download date is emptied and the new update date is stored.
    EXPECT_EQ(db->getProductInfo("B1").download_dt, "2026-02-01 10:00:00");
    EXPECT_EQ(db->getProductInfo("B2").download_dt, "");
    EXPECT_EQ(db->getProductInfo("B2").update_dt, "2026-03-01 00:00:00");
    EXPECT_EQ(db->getProductInfo("B3").download_dt, "");
    // The facade keeps the list as received.
    ASSERT_EQ(facade->getProducts().size(), 3u);
    // The order is kept too: the third book received is the third in the list.
    EXPECT_EQ(facade->getProducts()[2].product_code, "B3");
}

TEST_F(CompletionRowsTest, StudyUnitsTakeTheSeasonOfTheirBook) {
    // The unit S1-1 belongs to book S2 although its code begins like S1, so getting season 4 and
    // not 3 shows that product_code decides.
    facade->setProducts({book("S1", 1, "", "", 3), book("S2", 2, "", "", 4)});
    ResponseData data = answer(tags::kStudyInfo);
    StudyInfo known, unknown;
    known.study_code = "S1-1";
    known.product_code = "S2";
    known.season_code = "9";
    unknown.study_code = "X-1";
    unknown.product_code = "X";
    unknown.season_code = "7";
    data.study_infos = {known, unknown};
    // The list may already hold units, so the new ones are looked for from this index on.
    const size_t kept = facade->getStudyInfos().size();
    DataInterface::callback(data);

    // at() throws on an empty list, so a unit that was not stored fails the test instead of
    // reading past the end.
    EXPECT_EQ(db->getStudyInfo("S1-1").at(0).season_code, "4");
    // No book has the code X, so the unit is still stored and keeps the season it came with.
    EXPECT_EQ(db->getStudyInfo("X-1").at(0).season_code, "7");
    // The facade's list grows by the units received, season codes filled in.
    std::vector<StudyInfo> infos = facade->getStudyInfos();
    ASSERT_EQ(infos.size(), kept + 2);
    EXPECT_EQ(infos[kept].season_code, "4");
}

TEST_F(CompletionRowsTest, RejectionTextsByResultCode) {
    const std::string unknown =
        "사용자 인증에 문제가 발생했습니다.\n사용자 번호와 비밀번호를 확인해주세요.";
    // Codes 1 to 4 have their own texts; the values tried outside that range, 0 and -1 included,
    // share the general one.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "아이디 패스워드를 확인해 주세요."}, {2, "오프라인 미가입 화원"},
        {3, "미배본 화원"}, {4, "사용기간 만료 회원"}, {0, unknown}, {6, unknown}, {-1, unknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The last three cases expect the same text, so one left over from the case before would
        // hide a missing message.
        clearFacadeError();
        ResponseData data = answer(tags::kAuthenticate);
        // A rejected sign-in is still a successful answer; it is the result code that refuses it.
        data.result_code = c.first;
        DataInterface::callback(data);
        EXPECT_EQ(facade->currentErrorMessage(), c.second);
    }
}

TEST_F(CompletionRowsTest, FailedAnswerShowsTheServiceErrorOfItsTag) {
    struct Case {
        std::string tag;
        int code;
    };
    // Codes as the shipped error table assigns them; an unlisted tag and the
    // tag-less answer of a missing upload file both show service error 0.
    const std::vector<Case> cases = {{tags::kBookInfo, 1004},
                                     {tags::kPortfolioUpload, 2004},
                                     {tags::kFileUpload, 3001},
                                     {"HTTP_FILE_DOWNLOAD", 3003},
                                     {"%s/not/a/request", 0},
                                     {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        DataInterfaceTestSeam::setStepTotal(*facade, 5);
        const int done = facade->getStepDone();
        ResponseData data;
        data.tag = c.tag;
        data.success = false;
        DataInterface::callback(data);
        EXPECT_EQ(facade->currentErrorMessage(), serviceErrorMessage(c.code));
        // A failed answer sets the error text but does not count as a finished step.
        EXPECT_EQ(facade->getStepDone(), done);
    }
}

TEST_F(CompletionRowsTest, UnknownTagChangesNothing) {
    DataInterfaceTestSeam::setStepTotal(*facade, 3);
    const int done = facade->getStepDone();
    // The answer is successful but nothing handles its tag, so it is ignored without a step or an
    // error. A failed answer with an unlisted tag does show an error, as the test above checks.
    ResponseData data = answer("%s/push_token");
    DataInterface::callback(data);
    EXPECT_EQ(facade->getStepDone(), done);
    EXPECT_EQ(facade->currentErrorMessage(), "");
}

TEST_F(CompletionRowsTest, FreePortfolioFromTheScreensLists) {
    Customer child;
    child.customer_no = 41;
    child.user_no = 7;
    // For images the first name is both the thumbnail and a resource. For a movie the first name
    // is the thumbnail only, so two names give one resource.
    struct Case {
        std::vector<std::string> names, paths;
        RESOURCE_TYPE type;
        size_t resources;  // (size_t)-1: nothing stored
        std::string thumb;
    };
    const size_t none = static_cast<size_t>(-1);
    const std::vector<Case> cases = {
        {{"a.jpg", "b.jpg", "c.jpg"}, {"/a", "/b", "/c"}, RESOURCE_IMAGE, 3, "a.jpg"},
        {{"thumb.jpg", "m.mp4"}, {"/t", "/m"}, RESOURCE_MOVIE, 1, "thumb.jpg"},
        // Unequal lists: only the pairs that exist.
        {{"a.jpg", "b.jpg", "c.jpg"}, {"/a", "/b"}, RESOURCE_IMAGE, 2, "a.jpg"},
        {{"a.jpg"}, {"/a", "/b"}, RESOURCE_IMAGE, 1, "a.jpg"},
        // Nothing to show: nothing stored.
        {{}, {}, RESOURCE_IMAGE, none, ""},
        {{"a.jpg"}, {}, RESOURCE_IMAGE, none, ""},
    };
    for (const Case& c : cases) {
        // Puts both list sizes into one number: three names and two paths trace as 32.
        SCOPED_TRACE(c.names.size() * 10 + c.paths.size());
        // Each case expects at most one offline portfolio, so the one from the case before has to
        // go first.
        clearStore();
        facade->putFreePortfolio(child, "hello", c.names, c.paths, c.type);
        std::vector<Portfolio> offline = db->getOfflinePortfolioList();
        if (c.resources == none) {
            EXPECT_TRUE(offline.empty());
            // With nothing stored there is no first element for the checks below to read.
            continue;
        }
        ASSERT_EQ(offline.size(), 1u);
        const Portfolio& p = offline[0];
        EXPECT_EQ(p.portfolio_type, PORTFOLIO_FREE);
        EXPECT_EQ(p.customer_no, 41);
        EXPECT_EQ(p.user_no, 7);
        EXPECT_EQ(p.upload_seq, 0);
        EXPECT_EQ(p.thumb_file_name, c.thumb);
        EXPECT_EQ(p.message, "hello");
        ASSERT_EQ(p.arrResource.size(), c.resources);
        for (const PortfolioResource& r : p.arrResource) EXPECT_EQ(r.resource_type, c.type);
        if (c.type == RESOURCE_MOVIE) {
            // The remaining resource is the second pair, which shows that the thumbnail was left
            // out and not the movie.
            EXPECT_EQ(p.arrResource[0].file_name, "m.mp4");
        }
    }
}

TEST_F(CompletionRowsTest, StateGettersCopyOutInTheirOrder) {
    // Distinct values in every slot, so that a swapped pair shows.
    DataInterfaceTestSeam::setSteps(*facade, 2, 7);
    ResponseData upload = answer(tags::kFileUpload);
    upload.upload_file_info.file_name = "f.jpg";
    upload.upload_file_info.file_url = "http://files.example/f.jpg";
    DataInterface::callback(upload);  // stores the file information, counts a step
    facade->setErrorMessage("boom");
    // The starting values differ from the expected ones, so an argument that the getter leaves
    // untouched is noticed.
    int done = -1, total = -1;
    std::string name = "n", url = "u", error = "e";
    facade->fileUploadProcessState(done, total, name, url, error);
    // Two steps were set and the upload answer added one.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(name, "f.jpg");
    EXPECT_EQ(url, "http://files.example/f.jpg");
    EXPECT_EQ(error, "boom");

    // Without this reset the values from the first getter would satisfy the checks on the second.
    done = total = -1;
    error = "e";
    facade->backgroundProcessState(done, total, error);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(total, 7);
    EXPECT_EQ(error, "boom");

    facade->setDownloadProgress("P1", 42);
    facade->setDownloadComplete(true);
    // A new text is needed because error still holds "boom" from the getter before.
    facade->setErrorMessage("bang");
    std::string code;
    int progress = 0;
    bool complete = false;
    facade->fileDownloadState(code, progress, error, complete);
    EXPECT_EQ(code, "P1");
    EXPECT_EQ(progress, 42);
    EXPECT_EQ(error, "bang");
    EXPECT_TRUE(complete);
    // The facade outlives this test, so its error text and upload information are not left for the
    // next one.
    facade->clearErrorMessage();
    facade->clearUploadFileInfo();
}

}  // namespace
