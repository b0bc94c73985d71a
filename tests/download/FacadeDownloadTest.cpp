// The facade's download flows with the store: one book for the word screen
// (polled while in flight, as the bridge does), the failure texts, and the
// list flow that fetches only new or changed books.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "base/ServiceError.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "store/DBInterface.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace dltest;

namespace {

// Fills in only the fields set here and leaves download_dt alone, so a test can later read that
// field from the store to see whether a download was recorded. Books share one default update
// date, and a test marks a book as changed by giving it another.
ProductInfo book(const std::string& code, int order, int season, const std::string& url,
                 const std::string& updated = "2026-01-01 00:00:00") {
    ProductInfo p;
    p.product_code = code;
    p.product_name = "Book " + code;
    p.product_order = order;
    p.season_code = season;
    p.product_url = url;
    p.update_dt = updated;
    return p;
}

// "%04d-%02d-%02d %02d:%02d:%02d": digits everywhere but the separators.
bool isDateTime(const std::string& text) {
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // The length is compared first so that text[i] stays in range below. An empty string fails
    // here, which lets the tests use this check to mean "a download was recorded".
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // Where the shape has 'd' the character must be a digit, elsewhere it must equal the
        // separator: "2026/01/01 00:00:00" fails at index 4. Ranges are not checked, so month 99
        // would pass.
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// Looks the text up through the facade by key, so the tests compare with whatever text the facade
// gives for that error and hold no copy of it.
std::string serviceErrorFor(const std::string& key) {
    DataInterface* facade = DataInterface::getInstance();
    return facade->getErrorMessage(facade->getErrorCode(key));
}

struct DownloadState {
    std::string code, error;
    int progress = 0;
    bool complete = false;
};

// Each call takes a fresh reading, so two calls in one check may see different moments of a
// running download.
DownloadState state() {
    DownloadState s;
    DataInterface::getInstance()->fileDownloadState(s.code, s.progress, s.error, s.complete);
    return s;
}

// Polls the download state from a thread of its own, as the bridge's sound
// check does, until stopped; keeps every distinct progress value.
class Poller {
public:
    Poller() : thread_([this] { run(); }) {}
    // A failed ASSERT returns from the test early; the join here is then what keeps a still
    // joinable std::thread from being destroyed, which would end the process.
    ~Poller() { stop(); }
    // May be called twice, since joinable() is false after the first join. The vector and the
    // counter are plain members written by the thread, so read them only after this returns.
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    std::vector<int> progress;
    size_t polls = 0;

private:
    void run() {
        while (!stop_.load()) {
            const DownloadState s = state();
            // The result is dropped; the call is there so that the product list is read while a
            // download may be changing it.
            DataInterface::getInstance()->getProducts();
            // Compares with the last stored value only: readings 0, 0, 40, 40, 100 leave 0, 40,
            // 100, and a value that comes back later is stored again.
            if (progress.empty() || progress.back() != s.progress) progress.push_back(s.progress);
            ++polls;
            std::this_thread::yield();
        }
    }
    std::atomic<bool> stop_{false};
    // Must stay the last member: members are built in declaration order, and the thread starts
    // using the others as soon as it is built.
    std::thread thread_;
};

class FacadeDownloadTest : public ::testing::Test {
protected:
    // The facade is one instance shared by the tests, so an error text or a product list left by
    // one would reach the next. The step count is not assumed to start at zero: tests compare it
    // with a reading taken just before the download.
    void SetUp() override {
        engine::FileUtils::getInstance()->resetSearchPaths();
        sandbox().reset();
        DataInterface::getInstance()->clearErrorMessage();
        DataInterface::getInstance()->setProducts({});
    }
};

TEST_F(FacadeDownloadTest, SingleBookDownloadsIntoItsFolderAndRecordsTheDate) {
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    const ProductInfo s1b12 = book("S1B12", 12, 1, packageUrl("S1B12"));
    ASSERT_TRUE(db->putProductInfo(s1b12));
    const int doneBefore = facade->getStepDone();
    Poller poller;
    facade->downloadSingleProductResource(db->getProductInfo("S1B12"));
    // An error ends the wait too, so a failed download shows its text in the checks below instead
    // of running into the timeout.
    ASSERT_TRUE(waitUntil([] { return state().complete || !state().error.empty(); }));
    // The step count is read separately from the state, so a settled state alone does not show
    // that the step has been counted.
    ASSERT_TRUE(waitUntil([&] { return facade->getStepDone() == doneBefore + 1; }));
    poller.stop();
    const DownloadState s = state();
    EXPECT_TRUE(s.error.empty()) << s.error;
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.code, "S1B12");
    EXPECT_EQ(s.progress, 100);
    // Checks the range only, not that progress never goes back.
    for (int p : poller.progress) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
    }
    EXPECT_GT(poller.polls, 0u);
    const std::string dt = db->getProductInfo("S1B12").download_dt;
    EXPECT_TRUE(isDateTime(dt)) << dt;
    const std::string folder = engine::FileUtils::getInstance()->getWritablePath() + "Season1/S1B12/";
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths().front(), folder);
    EXPECT_EQ(engine::FileUtils::getInstance()->fullPathForFilename("book.json"), folder + "book.json");
    EXPECT_FALSE(exists(folder + "zq-update-temp-package.zip"));
}

TEST_F(FacadeDownloadTest, SingleBookFailureShowsTheServiceErrorAndKeepsTheRowUndownloaded) {
    struct Case { const char* name; std::string url; const char* key; };
    const Case cases[] = {
        {"refused connection", refusedUrl("S2B01.zip"), "cdn_access"},
        {"not a zip", testPackageUrl("notzip.zip"), "inapp"},
        {"hostile entry", testPackageUrl("dotdot.zip"), "inapp"},
    };
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->putProductInfo(book("S2B01", 13, 2, c.url)));
        const int doneBefore = facade->getStepDone();
        facade->downloadSingleProductResource(db->getProductInfo("S2B01"));
        ASSERT_TRUE(waitUntil([] { return !state().error.empty(); }));
        EXPECT_EQ(state().error, serviceErrorFor(c.key));
        // Guards the check above: if both keys gave the same text, equality would not tell the two
        // failures apart.
        EXPECT_NE(state().error, serviceErrorFor(std::string(c.key) == "inapp" ? "cdn_access" : "inapp"));
        EXPECT_FALSE(state().complete);
        EXPECT_TRUE(waitUntil([&] { return facade->getStepDone() == doneBefore + 1; }));
        // The count has already reached one step; the pause gives a late second report time to
        // arrive and make it two.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(facade->getStepDone(), doneBefore + 1) << "no complete report after an error";
        EXPECT_EQ(db->getProductInfo("S2B01").download_dt, "");
        // Without this the next round's wait for a non-empty error would end at once on this
        // round's text.
        facade->clearErrorMessage();
    }
}

TEST_F(FacadeDownloadTest, StoreFailureAfterTheTransferShowsInappAndNoFinishedDownload) {
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    ASSERT_TRUE(db->putProductInfo(book("S2B09", 21, 2, packageUrl("S2B09"))));
    SQLite::Database own(db->getPath(), SQLite::OPEN_READWRITE);
    // The trigger is part of the database file, so it also acts on the facade's connection.
    // Updates of product_info rows abort while reads still work, which is why the row is put in
    // beforehand.
    own.exec("create trigger test_fail before update on product_info "
             "begin select raise(abort, 'disk on fire'); end");
    const int doneBefore = facade->getStepDone();
    facade->downloadSingleProductResource(db->getProductInfo("S2B09"));
    // Waits for two steps, where a failed transfer gives one: here the package arrives and the
    // failure comes only at the store.
    ASSERT_TRUE(waitUntil([&] { return facade->getStepDone() >= doneBefore + 2; }));
    // Left in place, the trigger would make later updates of the table fail as well.
    own.exec("drop trigger test_fail");
    EXPECT_EQ(state().error, serviceErrorFor("inapp"));
    EXPECT_FALSE(state().complete) << "the download is not reported finished";
    EXPECT_EQ(db->getProductInfo("S2B09").download_dt, "");
    facade->clearErrorMessage();
}

TEST_F(FacadeDownloadTest, ListEqualToTheStoreDownloadsNothingAndEmptiesProducts) {
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    std::vector<ProductInfo> books = {book("S2B02", 14, 2, packageUrl("S2B02")),
                                      book("S2B03", 15, 2, packageUrl("S2B03"))};
    for (const ProductInfo& p : books) ASSERT_TRUE(db->putProductInfo(p));
    // Reading the list back from the store makes it match row for row, including rows that were
    // there before this test.
    facade->setProducts(db->getProductInfoList());
    const int doneBefore = facade->getStepDone();
    facade->downloadProductResource();
    // Nothing selected: completes at once, on this thread.
    EXPECT_EQ(facade->getStepDone(), doneBefore + 1);
    EXPECT_TRUE(facade->getProducts().empty());
    // Gives a request started on another thread time to be recorded before the records are
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sandbox().records().empty());
}

TEST_F(FacadeDownloadTest, ListWithOneChangedBookDownloadsExactlyThatBook) {
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    for (const ProductInfo& p : {book("S2B04", 16, 2, packageUrl("S2B04")), book("S2B05", 17, 2, packageUrl("S2B05"))})
        ASSERT_TRUE(db->putProductInfo(p));
    std::vector<ProductInfo> current = db->getProductInfoList();
    for (ProductInfo& p : current)
        if (p.product_code == "S2B05") p.update_dt = "2026-03-01 00:00:00";
    facade->setProducts(current);
    const int doneBefore = facade->getStepDone();
    Poller poller;
    facade->downloadProductResource();
    ASSERT_TRUE(waitUntil([&] { return facade->getStepDone() == doneBefore + 1; }));
    poller.stop();
    EXPECT_TRUE(state().error.empty()) << state().error;
    EXPECT_TRUE(facade->getProducts().empty());
    const auto packages = sandbox().records("CONTENT_PACKAGE");
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].target, "/content/DRM_PARENT/S2B05.zip");
    const ProductInfo row = db->getProductInfo("S2B05");
    // If the store kept the old date, the book would count as changed again on the next run.
    EXPECT_EQ(row.update_dt, "2026-03-01 00:00:00");
    EXPECT_TRUE(isDateTime(row.download_dt)) << "the stored row shows the download";
    // This book has no download date either, yet it is not fetched: the choice rests on differing
    // from the stored row, not on a missing download.
    EXPECT_EQ(db->getProductInfo("S2B04").download_dt, "");
    EXPECT_TRUE(exists(engine::FileUtils::getInstance()->getWritablePath() + "Season2/S2B05/book.json"));
}

TEST_F(FacadeDownloadTest, ListFailureOfTheSecondStopsWithItsTextAndNoCompleteReport) {
    struct Case { const char* name; std::string url; const char* key; const char* updated; };
    const Case cases[] = {
        {"refused connection", refusedUrl("S2B07.zip"), "cdn_access", "2026-04-01 00:00:00"},
        {"not a zip", testPackageUrl("notzip.zip"), "inapp", "2026-04-02 00:00:00"},
    };
    DBInterface* db = DBInterface::getInstance();
    DataInterface* facade = DataInterface::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox().reset();
        // New dates each time, so that every book counts as changed.
        const std::vector<ProductInfo> current = {book("S2B06", 18, 2, packageUrl("S2B06"), c.updated),
                                                  book("S2B07", 19, 2, c.url, c.updated),
                                                  book("S2B08", 20, 2, packageUrl("S2B08"), c.updated)};
        // These books are not put in the store first, so in the first round they count as new. By
        // the second round S2B06 is stored, and only its new date selects it again.
        facade->setProducts(current);
        const int doneBefore = facade->getStepDone();
        facade->downloadProductResource();
        ASSERT_TRUE(waitUntil([] { return !state().error.empty(); }));
        EXPECT_EQ(state().error, serviceErrorFor(c.key));
        // Time for a flow that wrongly went on to fetch the third book or report completion; the
        // single step expected next is the error's.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(facade->getStepDone(), doneBefore + 1);
        EXPECT_EQ(facade->getProducts().size(), 3u) << "no complete report: the list stays";
        // A book finished before the failure keeps its recorded download.
        EXPECT_TRUE(isDateTime(db->getProductInfo("S2B06").download_dt));
        EXPECT_EQ(db->getProductInfo("S2B07").download_dt, "");
        // Looking up a code the store does not hold gives a record with an empty product_code.
        EXPECT_EQ(db->getProductInfo("S2B08").product_code, "") << "the third book was not fetched";
        for (const auto& rec : sandbox().records())
            EXPECT_EQ(rec.target.find("S2B08"), std::string::npos);
        facade->clearErrorMessage();
    }
}

}  // namespace
