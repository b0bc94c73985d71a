// ZQFileDownloader against the sandbox: a book package unpacked byte for
// byte, a plain sound file, the failures and their codes, hostile entry
// names, one transfer per update, and the downloader's lifetime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "base/BookFolder.h"
#include "content/download/ZQFileDownloader.h"
#include "engine/FileUtils.h"
#include "engine/ZipReader.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/SandboxProcess.h"

using namespace dltest;

namespace {

// Wires a downloader's three callbacks to a recorder.
void record(ZQFileDownloader& d, Recorder& r) {
    // The callbacks hold the recorder by reference and run on the download's thread, so the
    // recorder must outlive the transfer.
    d.setProgressCallback([&r](int percent) { r.add("progress " + std::to_string(percent)); });
    d.setSuccessCallback([&r] { r.add("success"); });
    d.setErrorCallback([&r](ZQFileDownloader::ErrorCode code) { r.add("error " + std::to_string(code)); });
}

// Runs one download to its end; returns "success" or "error N".
std::string runToEnd(const std::shared_ptr<ZQFileDownloader>& d, Recorder& r, int timeoutMs = 20000) {
    record(*d, r);
    d->update();
    // Waits for the end report and for the cleared flag. The report alone is not enough: its
    // callback may still be running, and the caller's recorder could go away under it.
    EXPECT_TRUE(waitUntil([&] { return !r.without("progress").empty() && !d->isDownloading(); }, timeoutMs));
    const std::vector<std::string> ends = r.without("progress");
    // Exactly one end is allowed, so a success followed by an error fails here. After a timeout
    // the list is empty and "" is returned, which matches no expected result.
    EXPECT_EQ(ends.size(), 1u);
    return ends.empty() ? "" : ends.front();
}

// Compares neighbours only: 37, 37 fails, while 37, 100, 0 passes, as a value may come back after
// another one.
void expectCleanPercents(const std::vector<int>& percents) {
    for (size_t i = 0; i < percents.size(); ++i) {
        EXPECT_GE(percents[i], 0);
        EXPECT_LE(percents[i], 100);
        if (i > 0) {
            EXPECT_NE(percents[i], percents[i - 1]) << "reported twice in a row at " << i;
        }
    }
}

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The search paths and the sandbox are shared by the whole program. Without the reset,
        // folders of earlier downloads would still be in the search paths, and the test that
        // counts requests would count those of earlier tests too.
        engine::FileUtils::getInstance()->resetSearchPaths();
        sandbox().reset();
    }
};

TEST_F(DownloaderTest, StoragePathAndOutputFileNames) {
    // A missing slash is added, an existing one is not doubled, and an empty path stays empty
    // instead of turning into "/".
    EXPECT_EQ(ZQFileDownloader("http://h/a/Book01.zip", "/x/y", true).getStoragePath(), "/x/y/");
    EXPECT_EQ(ZQFileDownloader("http://h/a/Book01.zip", "/x/y/", true).getStoragePath(), "/x/y/");
    EXPECT_EQ(ZQFileDownloader("http://h/a/Book01.zip", "", true).getStoragePath(), "");
    // A package to unpack gets a fixed temporary name whatever its address says; a plain file
    // keeps the last part of its address.
    EXPECT_EQ(ZQFileDownloader("http://h/a/Book01.zip", "/x", true).getOutFileName(),
              "/x/zq-update-temp-package.zip");
    EXPECT_EQ(ZQFileDownloader("http://h/a/apple.mp3", "/x", false).getOutFileName(), "/x/apple.mp3");
    ZQFileDownloader d("u", "/x", false);
    EXPECT_EQ(d.getTimeoutForConnect(), 30u);
    EXPECT_EQ(d.getTimeoutForRead(), 60u);
}

TEST_F(DownloaderTest, ProgressIsReportedOnlyWhenTheValueChanges) {
    auto d = ZQFileDownloader::create("u", "/x", false);
    std::vector<int> seen;
    d->setProgressCallback([&seen](int p) { seen.push_back(p); });
    // Sets the remembered value to a known 0, whatever was reported before. The two zeros in the
    // loop are then no change, and of 0, 0, 37, 37, 100 only 37 and 100 are reported.
    ZQFileDownloader::zqFileDownloaderProgressFunc(d.get(), 100, 0, 0, 0);  // last value now 0
    seen.clear();
    // The function is called the way libcurl calls it: total first, then the bytes so far. It must
    // return 0, since any other value makes libcurl abort the transfer.
    for (double now : {0.0, 0.0, 37.0, 37.0, 100.0})
        EXPECT_EQ(ZQFileDownloader::zqFileDownloaderProgressFunc(d.get(), 100, now, 0, 0), 0);
    EXPECT_EQ(seen, (std::vector<int>{37, 100}));
    // An unknown total counts as 0; more than the total stays at 100.
    ZQFileDownloader::zqFileDownloaderProgressFunc(d.get(), 0, 500, 0, 0);
    // 20 of 10 bytes would be 200 percent, so the value is capped.
    ZQFileDownloader::zqFileDownloaderProgressFunc(d.get(), 10, 20, 0, 0);
    EXPECT_EQ(seen, (std::vector<int>{37, 100, 0, 100}));
    EXPECT_EQ(ZQFileDownloader::lastReportedPercent(), 100);
}

TEST_F(DownloaderTest, BookPackageUnpacksByteForByteAndGoesFirstInTheSearchPaths) {
    // freshFolder makes only the outer folder; Season1/S1B01/ does not exist yet and has to be
    // created by the downloader.
    const std::string folder = freshFolder("book") + "Season1/S1B01/";
    auto d = ZQFileDownloader::create(packageUrl("S1B01"), folder, true);
    Recorder r;
    // A known mask makes the folder mode checked below predictable: 0777 without 022 is 0755. The
    // second umask call restores the old mask and returns the one in force, which must still be
    // 022.
    const mode_t mask = umask(022);
    EXPECT_EQ(runToEnd(d, r), "success");
    EXPECT_EQ(umask(mask), 022) << "the downloader changed the creation mask";
    expectCleanPercents(r.percents());
    ASSERT_FALSE(r.percents().empty());
    EXPECT_EQ(r.percents().back(), 100);

    // Every entry of the package as the sandbox serves it, CRC checked.
    const sandbox_support::SandboxProcess::Reply reply =
        sandbox().get(sandbox().webUrl(), "/content/DRM_PARENT/S1B01.zip");
    ASSERT_EQ(reply.status, 200);
    // The reference copy lies in a folder of its own, or it would show up in the listing of the
    // unpacked folder.
    const std::string zipPath = freshFolder("reference") + "p.zip";
    { FILE* f = fopen(zipPath.c_str(), "wb"); fwrite(reply.body.data(), 1, reply.body.size(), f); fclose(f); }
    engine::ZipReader zip(zipPath);
    ASSERT_TRUE(zip.isOpen());
    std::vector<std::string> expectedFiles;
    size_t twoDeep = 0;
    for (bool more = zip.goToFirstEntry(); more; more = zip.goToNextEntry()) {
        engine::ZipReader::Entry entry;
        ASSERT_TRUE(zip.currentEntry(entry));
        // listFilesBelow returns no folders, so folder entries must stay out of the expected list
        // as well.
        if (entry.isDirectory) continue;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(zip.readCurrentEntryFully(bytes));
        const std::string unpacked = readFile(folder + entry.name);
        // Comparing checksums and sizes keeps binary content out of the failure message.
        EXPECT_EQ(crcOf(unpacked), crcOf(std::string(bytes.begin(), bytes.end()))) << entry.name;
        EXPECT_EQ(unpacked.size(), bytes.size()) << entry.name;
        expectedFiles.push_back(entry.name);
        // Two slashes mean two folders deep, as in "sounds/words/x". The count proves that the
        // package really exercises nested folders.
        if (std::count(entry.name.begin(), entry.name.end(), '/') == 2) ++twoDeep;
    }
    // Beside the package's files only the completion marker, written last.
    expectedFiles.push_back(books::kCompleteMarker);
    // Needed twice: listFilesBelow returns sorted paths, and the last element is used below as a
    // file under sounds/.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_GT(twoDeep, 0u) << "the package should hold files two folders deep";
    EXPECT_EQ(listFilesBelow(folder), expectedFiles) << "temporary package gone, nothing else written";

    struct stat st {};
    ASSERT_EQ(stat((folder + "sounds/words").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    const std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), folder);
    const std::string word = expectedFiles.back();  // a file under sounds/
    // The lookup gets only the relative name, so it succeeds only if the new folder is really
    // searched.
    EXPECT_EQ(engine::FileUtils::getInstance()->fullPathForFilename(word), folder + word);
}

TEST_F(DownloaderTest, PlainSoundFileIsStoredUnderItsNameAndNotUnpacked) {
    const std::string folder = freshFolder("sound");
    auto d = ZQFileDownloader::create(soundUrl("apple.mp3"), folder, false);
    Recorder r;
    EXPECT_EQ(runToEnd(d, r), "success");
    // A plain file also gets the completion marker, which sorts before "apple.mp3". The exact list
    // shows that no temporary package was left.
    EXPECT_EQ(listFilesBelow(folder), (std::vector<std::string>{books::kCompleteMarker, "apple.mp3"}));
    EXPECT_EQ(readFile(folder + "apple.mp3"), sandbox().get(sandbox().webUrl(), "/content/sound/apple.mp3").body);
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths().front(), folder);
}

TEST_F(DownloaderTest, LargePackageProgressEndsAt100WithoutRepeats) {
    // How many values libcurl reports depends on how the bytes arrive; the
    // values must stay in range, never repeat in a row, and end at 100.
    const std::string folder = freshFolder("large");
    auto d = ZQFileDownloader::create(testPackageUrl("large.zip"), folder, true);
    Recorder r;
    EXPECT_EQ(runToEnd(d, r), "success");
    expectCleanPercents(r.percents());
    ASSERT_FALSE(r.percents().empty());
    EXPECT_EQ(r.percents().back(), 100);
    // 2 << 20 is 2,097,152 bytes. A missing file reads as "" and would fail with size 0.
    EXPECT_EQ(readFile(folder + "data/large.bin").size(), size_t(2) << 20);
}

TEST_F(DownloaderTest, FolderEntriesAndDeepFilesUnpackLocally) {
    const std::string folder = freshFolder("entries");
    const std::string zipPath = freshFolder("entrieszip") + "p.zip";
    // Covers the shapes an entry can take: folders with an entry of their own, a file whose
    // parents x/, x/y/ and x/y/z/ have none and must be made from its name, and a leading "./"
    // that must vanish from the path.
    ASSERT_TRUE(writeZip(zipPath, {{"images/", ""}, {"images/a.png", "A"}, {"x/y/z/deep.mp3", "D"},
                                   {"./dot.txt", "."}, {"empty/", ""}}));
    // update() is never called, so the address is not requested; uncompress works on the local
    // archive alone.
    auto d = ZQFileDownloader::create("http://unused/p.zip", folder, true);
    ASSERT_TRUE(d->uncompress(zipPath));
    EXPECT_EQ(listFilesBelow(folder), (std::vector<std::string>{"dot.txt", "images/a.png", "x/y/z/deep.mp3"}));
    EXPECT_EQ(readFile(folder + "x/y/z/deep.mp3"), "D");
    struct stat st {};
    // The listing above shows only files, so the empty folder has to be checked by itself.
    EXPECT_EQ(stat((folder + "empty").c_str(), &st), 0);
    // Unpacking again replaces the folder whole: files of an earlier
    // unpacking that the new package lacks are gone, and nothing is left
    // beside the folder.
    FILE* f = fopen((folder + "stale.txt").c_str(), "w");
    fclose(f);
    ASSERT_TRUE(writeZip(zipPath, {{"images/a.png", "B"}}));
    ASSERT_TRUE(d->uncompress(zipPath));
    EXPECT_EQ(listFilesBelow(folder), std::vector<std::string>{"images/a.png"});
    EXPECT_EQ(readFile(folder + "images/a.png"), "B");
    // `folder` lies directly in home(), so anything left beside it would be in this listing; no
    // name there may begin with a dot.
    for (const std::string& name : listFolder(home())) EXPECT_NE(name.front(), '.') << name;
}

// `url` is a function and not a text, so the address is made when its case runs; for the refused
// connection the port is then picked just before use.
struct FailureCase {
    const char* name;
    std::string (*url)();
    bool uncompress;
    ZQFileDownloader::ErrorCode code;
    bool packageKept;  // the temporary package stays after the failure (never: it is removed)
};

TEST_F(DownloaderTest, FailuresReportTheirCodeAndLeaveTheSearchPathsAlone) {
    // The error page arrives completely but still counts as a network error, not as a bad archive.
    // The three file name cases do not unpack, because only then is the output name taken from the
    // address: it would be empty, "." or "..", none of which names a file.
    const FailureCase cases[] = {
        {"refused connection", [] { return refusedUrl("S1B01.zip"); }, true, ZQFileDownloader::NETWORK_ERROR, false},
        {"not a zip", [] { return testPackageUrl("notzip.zip"); }, true, ZQFileDownloader::UNCOMPRESS_ERROR, false},
        {"truncated zip", [] { return testPackageUrl("truncated.zip"); }, true, ZQFileDownloader::UNCOMPRESS_ERROR,
         false},
        {"error page", [] { return packageUrl("NOSUCHBOOK"); }, true, ZQFileDownloader::NETWORK_ERROR, false},
        {"empty file name", [] { return soundUrl(""); }, false, ZQFileDownloader::CREATE_FILE_ERROR, false},
        {"dot file name", [] { return sandbox().webUrl() + "/content/sound/."; }, false,
         ZQFileDownloader::CREATE_FILE_ERROR, false},
        {"dot-dot file name", [] { return sandbox().webUrl() + "/content/sound/.."; }, false,
         ZQFileDownloader::CREATE_FILE_ERROR, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::FileUtils::getInstance()->resetSearchPaths();
        // Taken after the reset and before the download, so any folder added by a failing case
        // shows as a difference.
        const std::vector<std::string> before = engine::FileUtils::getInstance()->getSearchPaths();
        const std::string parent = freshFolder("failure");
        // store/ is not created here, and the listing starts one level higher, so a file that
        // lands beside store/ is found as well.
        const std::string folder = parent + "store/";
        auto d = ZQFileDownloader::create(c.url(), folder, c.uncompress);
        Recorder r;
        EXPECT_EQ(runToEnd(d, r), "error " + std::to_string(c.code));
        EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(), before);
        if (c.uncompress) {
            EXPECT_EQ(exists(folder + "zq-update-temp-package.zip"), c.packageKept);
        } else {
            // Only files count: an empty store/ folder may remain.
            EXPECT_EQ(listFilesBelow(parent), std::vector<std::string>{});
        }
    }
}

// A folder filled again is complete only when this download is: the marker
// of an earlier download goes before anything is written, and a failed
// download leaves none (the store's start-up check then fetches it again).
TEST_F(DownloaderTest, AFailedDownloadLeavesNoCompletionMarker) {
    // The two addresses fail at different points: the first after the package has arrived, when it
    // is unpacked, the second before a single byte comes. The old marker must be gone in both
    // cases.
    for (const std::string& url : {testPackageUrl("truncated.zip"), refusedUrl("S1B01.zip")}) {
        SCOPED_TRACE(url);
        const std::string folder = freshFolder("again");
        { FILE* f = fopen((folder + books::kCompleteMarker).c_str(), "wb"); fclose(f); }
        auto d = ZQFileDownloader::create(url, folder, true);
        Recorder r;
        EXPECT_NE(runToEnd(d, r), "success");
        EXPECT_FALSE(exists(folder + books::kCompleteMarker));
    }
}

TEST_F(DownloaderTest, StalledServerEndsTheTransfer) {
    // The answer is held back for 30 s, longer than the 20 s allowed below and the 25 s runToEnd
    // waits. An end in time can therefore only come from the client giving up.
    sandbox().faultDelay("CONTENT_PACKAGE", 30000);
    auto d = ZQFileDownloader::create(packageUrl("S1B02"), freshFolder("stalled"), true);
    Recorder r;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runToEnd(d, r, 25000), "error 1");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << "the low-speed abort should end the transfer well before the server answers";
}

TEST_F(DownloaderTest, HostileEntryNamesAreRefusedAndNothingIsWrittenOutside) {
    const char* packages[] = {"dotdot.zip", "inner-dotdot.zip", "absolute.zip", "backslash.zip",
                              "dotdot-folder.zip"};
    for (const char* package : packages) {
        SCOPED_TRACE(package);
        // root/inner/store/: an escape by one or two folders lands in root/.
        const std::string root = freshFolder("hostile");
        const std::string inner = root + "inner/";
        // freshFolder makes one level only. store/ is left to the downloader, and the listing of
        // inner/ below expects it to exist even though the package is refused.
        mkdir(inner.c_str(), 0755);
        const std::string folder = inner + "store/";
        auto d = ZQFileDownloader::create(testPackageUrl(package), folder, true);
        Recorder r;
        EXPECT_EQ(runToEnd(d, r), "error 2");
        EXPECT_EQ(listFolder(root), std::vector<std::string>{"inner"});
        EXPECT_EQ(listFolder(inner), std::vector<std::string>{"store"});
        // Not even the harmless first entry: names are checked before
        // writing; the temporary package is gone too.
        EXPECT_EQ(listFolder(folder), std::vector<std::string>{});
        // An absolute name would land outside root/, where the listings above could not show it.
        EXPECT_FALSE(exists("/abs/x"));
    }
}

TEST_F(DownloaderTest, SymbolicLinkInTheStorageFolderCannotLeadOut) {
    const std::string outside = freshFolder("outside");
    const std::string folder = freshFolder("linked");
    // The link in the storage folder points to `outside`, so writing link/x through it would
    // create outside/x.
    ASSERT_EQ(symlink(outside.c_str(), (folder + "link").c_str()), 0);
    const std::string zipPath = freshFolder("linkzip") + "p.zip";
    ASSERT_TRUE(writeZip(zipPath, {{"link/x", "escaped"}}));
    auto d = ZQFileDownloader::create("http://unused/p.zip", folder, true);
    // The package unpacks into a fresh folder of its own, where no link can
    // wait, and that folder replaces the one holding the link.
    EXPECT_TRUE(d->uncompress(zipPath));
    // Reading link/x back would succeed through the link too; only the empty outside folder proves
    // that the file did not go there.
    EXPECT_EQ(listFolder(outside), std::vector<std::string>{});
    EXPECT_EQ(readFile(folder + "link/x"), "escaped");
    // A symbolic link as the file itself is not followed either.
    ASSERT_EQ(symlink((outside + "target").c_str(), (folder + "file").c_str()), 0);
    // The link just made points to a file that does not exist yet. Opening "file" for writing
    // through it would create outside/target.
    ASSERT_TRUE(writeZip(zipPath + "2", {{"file", "escaped"}}));
    EXPECT_TRUE(d->uncompress(zipPath + "2"));
    EXPECT_EQ(listFolder(outside), std::vector<std::string>{});
    struct stat st {};
    // lstat looks at the entry itself, while stat would follow a link and report the type of its
    // target.
    ASSERT_EQ(lstat((folder + "file").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(DownloaderTest, SearchPathsKeepEveryFolderAddedFromManyThreads) {
    // Downloads finishing at once each put their folder first; none is lost.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const size_t before = files->getSearchPaths().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([files, t] {
            // Each path holds its thread and its index, so all 8 * 200 = 1600 differ and the final
            // count is short only if an addition was lost.
            for (int i = 0; i < 200; ++i)
                files->addSearchPath("/folder" + std::to_string(t) + "/" + std::to_string(i), true);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(files->getSearchPaths().size(), before + 8 * 200);

    // And through real downloads running side by side.
    files->resetSearchPaths();
    std::vector<std::shared_ptr<ZQFileDownloader>> downloads;
    // The callbacks keep references to the recorders. Held by pointer, a recorder stays at its
    // address while the vector grows.
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 6; ++i) {
        downloads.push_back(ZQFileDownloader::create(soundUrl("w" + std::to_string(i) + ".mp3"),
                                                     freshFolder("side"), false));
        recorders.push_back(std::make_unique<Recorder>());
        record(*downloads.back(), *recorders.back());
    }
    // Started in a loop of its own, after every callback is set, so that the downloads overlap.
    for (auto& d : downloads) d->update();
    for (auto& r : recorders) ASSERT_TRUE(r->waitFor("success"));
    const std::vector<std::string> paths = files->getSearchPaths();
    for (auto& d : downloads)
        EXPECT_EQ(std::count(paths.begin(), paths.end(), d->getStoragePath()), 1) << d->getStoragePath();
}

TEST_F(DownloaderTest, UpdateWhileDownloadingStartsOneTransfer) {
    const std::string folder = freshFolder("twice");
    auto d = ZQFileDownloader::create(packageUrl("S1B03"), folder, true);
    Recorder r;
    // Only the progress and error callbacks set here stay in use; the success callback is replaced
    // below.
    record(*d, r);
    // A callback that calls update again starts nothing either: the flag
    // clears only after the callbacks have returned.
    d->setSuccessCallback([&r, &d] {
        d->update();
        // Recorded after the inner update, so once the test sees the event, that call has already
        // been made.
        r.add("success");
    });
    d->update();
    d->update();
    ASSERT_TRUE(r.waitFor("success"));
    ASSERT_TRUE(waitUntil([&] { return !d->isDownloading(); }));
    // A second transfer, if one had been started, gets time to reach the sandbox; counting at once
    // could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Counted at the server, so a transfer that reports nothing would be noticed too.
    EXPECT_EQ(sandbox().records("CONTENT_PACKAGE").size(), 1u);
}

TEST_F(DownloaderTest, DownloaderLivesUntilItsThreadEndsAndIsThenReleased) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "after an error" : "after a success");
        // Declared outside the inner block because the callbacks still use it after the caller's
        // reference to the downloader is gone.
        Recorder r;
        std::weak_ptr<ZQFileDownloader> weak;
        {
            auto d = ZQFileDownloader::create(fail ? testPackageUrl("notzip.zip") : packageUrl("S1B04"),
                                              freshFolder("lifetime"), true);
            record(*d, r);
            // A weak reference observes the downloader without keeping it alive.
            weak = d;
            d->update();
        }  // the caller's reference is gone while the thread runs
        // The event arrives although nobody here holds the downloader any more, so it was kept
        // alive for its own thread.
        ASSERT_TRUE(r.waitFor(fail ? "error" : "success"));
        // The last reference goes only after the callback has returned, so this has to be waited
        // for. If anything still held the downloader, such as a reference to itself, the wait
        // would run out after 5 s.
        EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5000));
    }
}

}  // namespace
