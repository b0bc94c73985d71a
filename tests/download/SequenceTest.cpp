// ZQMultiFileDownloader and ProductDownloadHelper: the selection of new and
// changed books, the folder layout, sequences of three books with and
// without a failure, the empty list, and the release of a finished sequence.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/IFHelper.h"
#include "content/download/ProductDownloadHelper.h"
#include "content/download/ZQMultiFileDownloader.h"
#include "engine/FileUtils.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace dltest;

namespace {

// Only the selection test passes its own dates. The download tests keep the default, because a
// helper built from one list has nothing stored to compare it with.
ProductInfo book(const std::string& code, int order, int season, const std::string& url,
                 const std::string& updated = "2026-01-01 00:00:00") {
    ProductInfo p;
    p.product_code = code;
    p.product_order = order;
    p.season_code = season;
    p.product_url = url;
    p.update_dt = updated;
    return p;
}

// Turns each callback into one line of text, so that a test can compare a whole run with a plain
// list, such as "progress S1B05 40" or "error S1B10 2". The callbacks hold the recorder by
// reference, so it must outlive the helper. They hold no pointer to the helper and so do not keep
// it alive.
void record(ProductDownloadHelper& h, Recorder& r) {
    h.setProgressCallback([&r](ProductInfo p, int percent) {
        r.add("progress " + p.product_code + " " + std::to_string(percent));
    });
    h.setSuccessCallback([&r](ProductInfo p) { r.add("success " + p.product_code); });
    h.setErrorCallback([&r](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        r.add("error " + p.product_code + " " + std::to_string(code));
    });
    h.setCompleteCallback([&r](bool all) { r.add(std::string("complete ") + (all ? "true" : "false")); });
}

// Starts downloading the books into `r` and lets go of the helper: only the
// download keeps it alive, and the returned pointer tells when it is released.
std::weak_ptr<ProductDownloadHelper> startReleased(const std::vector<ProductInfo>& books, Recorder& r) {
    auto helper = ProductDownloadHelper::create(books);
    record(*helper, r);
    // The callbacks are set before this call because events can arrive while it runs: an empty
    // list reports its completion from inside download().
    helper->download();
    // The result turns into a weak pointer here and the local strong one ends with the function.
    // From then on expired() becomes true as soon as the download lets go.
    return helper;
}

// Keeps the order of the list, so comparing codes checks the order of a selection as well as its
// content.
std::vector<std::string> codes(const std::vector<ProductInfo>& list) {
    std::vector<std::string> out;
    for (const ProductInfo& p : list) out.push_back(p.product_code);
    return out;
}

class SequenceTest : public ::testing::Test {
protected:
    // Search paths belong to the whole process and an unpacked book puts its folder in front of
    // them, so each test starts from the default paths. The reset of the sandbox lets a test count
    // just its own requests.
    void SetUp() override {
        engine::FileUtils::getInstance()->resetSearchPaths();
        sandbox().reset();
    }
};

TEST(ProductDownloadHelperNames, FileAndBookNamesAndFolders) {
    struct Case { const char* url; const char* file; const char* book; };
    // The query stays in the file name but not in the book name: "Book07.zip?v=2" gives the book
    // Book07. The ending .zip is dropped while .mp3 is kept, a bare name without a folder works as
    // it is, and a URL ending in a slash gives two empty names.
    const Case cases[] = {
        {"http://h/content/DRM_PARENT/Book01.zip", "Book01.zip", "Book01"},
        {"http://h/a/Book07.zip?v=2", "Book07.zip?v=2", "Book07"},
        {"http://h/a/word.mp3", "word.mp3", "word.mp3"},
        {"Book02.zip", "Book02.zip", "Book02"},
        {"http://h/a/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductDownloadHelper::getFileName(c.url), c.file) << c.url;
        EXPECT_EQ(ProductDownloadHelper::getBookFromFileName(c.url), c.book) << c.url;
    }
    // The folder comes from the season code and from the book name in the URL. The product code
    // "B" has no part in it.
    EXPECT_EQ(ProductDownloadHelper::storagePathFor(book("B", 7, 2, "http://h/x/Book07.zip")),
              engine::FileUtils::getInstance()->getWritablePath() + "Season2/Book07/");
}

TEST(ProductDownloadHelperNames, MkPathMakesEveryFolderUpToTheLastSlash) {
    const std::string base = freshFolder("mkpath");
    EXPECT_EQ(ProductDownloadHelper::mkPath(base + "a/b/c/", 0755), 0);
    struct stat st {};
    ASSERT_EQ(stat((base + "a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ProductDownloadHelper::mkPath(base + "a/b/c/", 0755), 0) << "existing folders are no failure";
    // What follows the last slash counts as a file name: the call succeeds for the folder part
    // a/d/, and "tail" is not made.
    EXPECT_EQ(ProductDownloadHelper::mkPath(base + "a/d/tail", 0755), 0);
    EXPECT_FALSE(exists(base + "a/d/tail"));
    // A plain file where a folder is needed: "sub" cannot be made beneath it, so the call below
    // must report -1.
    FILE* f = fopen((base + "file").c_str(), "w");
    fclose(f);
    EXPECT_EQ(ProductDownloadHelper::mkPath(base + "file/sub/", 0755), -1);
}

TEST(ProductDownloadHelperNames, SelectionComparesUpdateDatesByProductOrder) {
    // Orders 2 and 3 each occur twice, once per season, so one current book can meet two stored
    // ones. For order 2 both dates agree, for order 3 they differ.
    const std::vector<ProductInfo> stored = {
        book("S1B01", 1, 1, "u", "2026-01-01 00:00:00"),
        book("S1B02", 2, 1, "u", "2026-01-02 00:00:00"),
        book("S2B02", 2, 2, "u", "2026-01-02 00:00:00"),  // same order, other season
        book("S1B03", 3, 1, "u", "2026-01-03 00:00:00"),
        book("S2B03", 3, 2, "u", "2026-02-03 00:00:00"),
    };
    // S1B03 shows the rule best. Its date equals that of the stored S1B03, but the stored S2B03
    // shares order 3 and has 2026-02-03, so the book is selected although its own entry is
    // unchanged. Dates are compared as text, which is why the trailing space of X counts as a
    // change.
    const std::vector<ProductInfo> current = {
        book("S1B04", 4, 1, "u", "2026-01-04 00:00:00"),  // no stored match: selected
        book("S1B01", 1, 1, "u", "2026-01-01 00:00:00"),  // unchanged: left out
        book("S1B02", 2, 1, "u", "2026-01-02 00:00:00"),  // every match equal: left out
        book("S1B03", 3, 1, "u", "2026-01-03 00:00:00"),  // one match differs: selected
        book("X", 1, 9, "u", "2026-01-01 00:00:00 "),     // one byte more: selected
    };
    // The selection keeps the order of the current list, so S1B04 comes before S1B03.
    EXPECT_EQ(codes(ProductDownloadHelper::createDownloadInfos(stored, current)),
              (std::vector<std::string>{"S1B04", "S1B03", "X"}));
    EXPECT_EQ(codes(ProductDownloadHelper::createDownloadInfos({}, current)).size(), current.size());
    EXPECT_TRUE(ProductDownloadHelper::createDownloadInfos(stored, {}).empty());
    // The constructor with two lists must make the same selection as the static method. Nothing is
    // downloaded here, so a temporary object is enough.
    EXPECT_EQ(codes(ProductDownloadHelper(stored, current).getDownloadInfos()),
              (std::vector<std::string>{"S1B04", "S1B03", "X"}));
}

TEST_F(SequenceTest, EmptyListCompletesAtOnceOnTheCallersThread) {
    auto helper = ProductDownloadHelper::create(std::vector<ProductInfo>{});
    // A default thread id stands for no thread and the result starts as false, so both checks
    // below fail if the callback does not run.
    std::thread::id reportedOn;
    bool result = false;
    helper->setCompleteCallback([&](bool all) {
        reportedOn = std::this_thread::get_id();
        result = all;
    });
    // No wait follows, because the completion has to be reported before download() returns.
    helper->download();
    EXPECT_EQ(reportedOn, std::this_thread::get_id());
    EXPECT_TRUE(result);
    EXPECT_TRUE(sandbox().records().empty());
}

TEST_F(SequenceTest, ThreeBooksInSequence) {
    // The orders run 5, 7, 6 and the seasons 1, 2, 1, so the expected sequence can come only from
    // the place in the list, not from sorting by order or season.
    const std::vector<ProductInfo> books = {
        book("S1B05", 5, 1, packageUrl("S1B05")),
        book("S2B07", 7, 2, packageUrl("S2B07")),
        book("S1B06", 6, 1, packageUrl("S1B06")),
    };
    Recorder r;
    const std::weak_ptr<ProductDownloadHelper> weak = startReleased(books, r);
    ASSERT_TRUE(r.waitFor("complete"));
    EXPECT_EQ(r.without("progress"), (std::vector<std::string>{"success S1B05", "success S2B07", "success S1B06",
                                                               "complete true"}));
    // Progress of each book before its success, the books in turn.
    std::vector<std::string> order;
    for (const std::string& e : r.without("complete")) {
        // The codes here are five characters long, so taking five after the first space drops the
        // percentage: "progress S1B05 40" gives S1B05. Neighbouring repeats collapse into one
        // entry, and a book that reported again after the next one had begun would add a fourth.
        const std::string code = e.substr(e.find(' ') + 1, 5);
        if (order.empty() || order.back() != code) order.push_back(code);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"S1B05", "S2B07", "S1B06"}));
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    EXPECT_TRUE(exists(writable + "Season1/S1B05/book.json"));
    EXPECT_TRUE(exists(writable + "Season2/S2B07/book.json"));
    // Each unpacked book goes to the front of the search paths, so the last in the list, S1B06,
    // must stand there at the end.
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths().front(), writable + "Season1/S1B06/");
    // The release may come slightly after the completion callback, so it is polled for instead of
    // checked once.
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5000)) << "a finished sequence is released";
}

TEST_F(SequenceTest, MultiFileDownloaderReportsIndexes) {
    const std::string folder = freshFolder("multi");
    // A package with a folder of its own stands between two plain sounds, so the indexes have to
    // run on across both kinds of file.
    auto multi = ZQMultiFileDownloader::create({{soundUrl("a.mp3"), folder, false},
                                                {packageUrl("S1B08"), folder + "book/", true},
                                                {soundUrl("b.mp3"), folder, false}});
    Recorder r;
    multi->setProgressCallback([&r](int i, int) { r.add("progress " + std::to_string(i)); });
    multi->setSuccessCallback([&r](int i) { r.add("success " + std::to_string(i)); });
    multi->setErrorCallback([&r](int i, ZQFileDownloader::ErrorCode c) {
        r.add("error " + std::to_string(i) + " " + std::to_string(c));
    });
    multi->setDownloadCompleteCallback([&r] { r.add("complete"); });
    multi->update();
    multi->update();  // the first file is running: nothing more starts
    ASSERT_TRUE(r.waitFor("complete"));
    // The percentage is left out of these events, so repeated progress of one file gives equal
    // lines that collapse into one. Files running side by side could show as 0, 1, 0 and fail the
    // comparison.
    std::vector<std::string> progressIndexes;
    for (const std::string& e : r.events())
        if (e.compare(0, 9, "progress ") == 0 && (progressIndexes.empty() || progressIndexes.back() != e))
            progressIndexes.push_back(e);
    EXPECT_EQ(progressIndexes, (std::vector<std::string>{"progress 0", "progress 1", "progress 2"}));
    EXPECT_EQ(r.without("progress"), (std::vector<std::string>{"success 0", "success 1", "success 2", "complete"}));
    // Two sounds, two requests: had the second update() started a.mp3 again, there would be three.
    EXPECT_EQ(sandbox().records("CONTENT_SOUND").size(), 2u);
    EXPECT_EQ(sandbox().records("CONTENT_PACKAGE").size(), 1u);
}

TEST_F(SequenceTest, MultiFileDownloaderStopsAtTheFirstErrorAndIsReleased) {
    const std::string folder = freshFolder("multifail");
    Recorder r;
    // Declared outside the block so that it outlives the strong pointer. After the block only the
    // running download can keep the downloader alive.
    std::weak_ptr<ZQMultiFileDownloader> weak;
    {
        auto multi = ZQMultiFileDownloader::create({{soundUrl("c.mp3"), folder, false},
                                                    {testPackageUrl("truncated.zip"), folder + "t/", true},
                                                    {soundUrl("d.mp3"), folder, false}});
        multi->setSuccessCallback([&r](int i) { r.add("success " + std::to_string(i)); });
        multi->setErrorCallback([&r](int i, ZQFileDownloader::ErrorCode c) {
            r.add("error " + std::to_string(i) + " " + std::to_string(c));
        });
        multi->setDownloadCompleteCallback([&r] { r.add("complete"); });
        weak = multi;
        multi->update();
    }
    ASSERT_TRUE(r.waitFor("error"));
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5000)) << "released after the error";
    // Gives a third file that was started by mistake time to show up in the events or in the
    // folder before both are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // No progress callback is set, so the full event list can be compared. "error 1 2" is index 1,
    // the truncated package, with error code 2.
    EXPECT_EQ(r.events(), (std::vector<std::string>{"success 0", "error 1 2"}));
    EXPECT_FALSE(exists(folder + "d.mp3"));
}

struct SecondFails {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    // The URL is built when its case runs.
    std::string (*url)();
    const char* error;
};

TEST_F(SequenceTest, FailureOfTheSecondEndsTheSequence) {
    const SecondFails cases[] = {
        {"refused connection", [] { return refusedUrl("S1B10.zip"); }, "error S1B10 1"},
        {"not a zip", [] { return testPackageUrl("notzip.zip"); }, "error S1B10 2"},
    };
    for (const SecondFails& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that the search through the records at the end sees only the
        // requests of this round.
        sandbox().reset();
        const std::vector<ProductInfo> books = {
            book("S1B09", 9, 1, packageUrl("S1B09")),
            book("S1B10", 10, 1, c.url()),
            book("S1B11", 11, 1, packageUrl("S1B11")),
        };
        Recorder r;
        const std::weak_ptr<ProductDownloadHelper> weak = startReleased(books, r);
        ASSERT_TRUE(r.waitFor("error"));
        // The recorder ends with this round while the helper's callbacks still refer to it, so the
        // release is awaited before the round goes on.
        EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5000)) << "released after the error";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(r.without("progress"), (std::vector<std::string>{"success S1B09", c.error}));
        // The first book was really fetched, so the records are not empty. The check therefore
        // looks for the third book's code in each target.
        for (const auto& rec : sandbox().records())
            EXPECT_EQ(rec.target.find("S1B11"), std::string::npos) << "the third book was requested";
    }
}

}  // namespace
