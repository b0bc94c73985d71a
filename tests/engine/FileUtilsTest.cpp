/*
 * Tests the file layer on real files in a temporary folder: where the writable folder lies, how a
 * bare name is looked up, what a missing file gives and how folders are made. Tests point the
 * process-wide settings or the shared FileUtils instance at that folder, write what they need and
 * compare the answers, and teardown puts both back. Look-up and reading go along the search paths,
 * while size and existence checks take a path as given. The last test has one thread replace the
 * search paths while another reads them.
 */
#include "engine/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/Settings.h"
#include "TempDir.h"

namespace {

using engine::FileUtils;

// Replaces a file of the same name. The folder must exist already, which is why tests call
// createDirectory() first. The stream closes on return, so the content is written out before the
// caller looks at it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

class FileUtilsTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, which would otherwise build its paths on an empty
    // prefix.
    void SetUp() override { ASSERT_FALSE(tmp.path().empty()); }
    // The settings go back first, because resetSearchPaths() takes the asset folder from them; the
    // other way round a test's own folder would stay in the list.
    void TearDown() override {
        settings::resetToDefaults();
        files->resetSearchPaths();
    }
    TempDir tmp;
    FileUtils* files = FileUtils::getInstance();
};

TEST_F(FileUtilsTest, WritablePathComesFromTheSettingsAndEndsWithSlash) {
    settings::setWritableDir(tmp.path() + "home");
    EXPECT_EQ(files->getWritablePath(), tmp.path() + "home/");
}

// A relative writable folder is made absolute when it is set: a later change
// of the current folder does not move it, and a file beside the assets of
// the same name is not taken for a file in it.
TEST_F(FileUtilsTest, ARelativeWritablePathIsMadeAbsoluteOnceAndNamesItsOwnFiles) {
    // With a null buffer getcwd() allocates its result with malloc, hence the free() at the end.
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    char* was = ::getcwd(nullptr, 0);
    ASSERT_NE(was, nullptr);
    ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
    // Set while the current folder is the temporary one, so the name stands for relh/ below it.
    settings::setWritableDir("relh");
    ASSERT_TRUE(files->createDirectory(tmp.path() + "assets"));
    writeFile(tmp.path() + "assets/wrenny.sqlite", "asset");
    files->setSearchPaths({tmp.path() + "assets/"});
    EXPECT_EQ(files->getWritablePath(), tmp.path() + "relh/");
    // Only the asset look-up goes along the search paths.
    EXPECT_EQ(files->fullPathForFilename("wrenny.sqlite"), tmp.path() + "assets/wrenny.sqlite");
    EXPECT_FALSE(files->isFileExist("wrenny.sqlite"));
    EXPECT_EQ(files->getFileSize("wrenny.sqlite"), -1);
    EXPECT_FALSE(files->isFileExist(files->getWritablePath() + "wrenny.sqlite"));
    // Moving away shows that the path was fixed when it was set: resolved only now, it would read
    // /relh/.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(files->getWritablePath(), tmp.path() + "relh/");
    ASSERT_EQ(::chdir(was), 0);
    std::free(was);
}

TEST_F(FileUtilsTest, DefaultSearchPathIsTheAssetFolder) {
    settings::setAssetDir(tmp.path() + "assets/");
    files->resetSearchPaths();
    EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{tmp.path() + "assets/"});
}

TEST_F(FileUtilsTest, LookupFollowsTheSearchPathsInOrder) {
    const std::string first = tmp.path() + "first/";
    const std::string second = tmp.path() + "second";  // no slash: one is added
    ASSERT_TRUE(files->createDirectory(first + "sub"));
    ASSERT_TRUE(files->createDirectory(second));
    writeFile(first + "sub/both.txt", "from first");
    ASSERT_TRUE(files->createDirectory(second + "/sub"));
    writeFile(second + "/sub/both.txt", "from second");
    // The length is passed because the literal holds a NUL: without it the string would end after
    // the a, and the checks below expect 5 bytes.
    writeFile(second + "/only.bin", std::string("a\0b\r\n", 5));

    files->setSearchPaths({first, second});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{first, second + "/"}));
    EXPECT_EQ(files->fullPathForFilename("sub/both.txt"), first + "sub/both.txt");
    EXPECT_EQ(files->getStringFromFile("sub/both.txt"), "from first");
    EXPECT_EQ(files->fullPathForFilename("only.bin"), second + "/only.bin");
    // Binary-exact whatever the mode.
    EXPECT_EQ(files->getDataFromFile("only.bin", "r"),
              (std::vector<unsigned char>{'a', '\0', 'b', '\r', '\n'}));
    // Paths that name a file are never looked up among the asset folders.
    EXPECT_EQ(files->getFileSize("only.bin"), -1);
    EXPECT_FALSE(files->isFileExist("only.bin"));
    EXPECT_EQ(files->getFileSize(second + "/only.bin"), 5);
    EXPECT_TRUE(files->isFileExist(second + "/only.bin"));

    // The newest folder in front wins.
    files->setSearchPaths({second, first});
    EXPECT_EQ(files->getStringFromFile("sub/both.txt"), "from second");

    // Absolute paths are taken as they are.
    EXPECT_EQ(files->fullPathForFilename(first + "sub/both.txt"), first + "sub/both.txt");
    EXPECT_EQ(files->getStringFromFile(first + "sub/both.txt"), "from first");
}

TEST_F(FileUtilsTest, MissingFilesAndFoldersGiveNothing) {
    files->setSearchPaths({tmp.path()});
    ASSERT_TRUE(files->createDirectory(tmp.path() + "folder"));
    // The folder exists and can be reached both through the search path and by its absolute path,
    // yet neither form may pass for a file. The empty name must not resolve to the search folder
    // itself.
    for (const std::string& name : {std::string("absent.txt"), tmp.path() + "absent.txt", std::string(""),
                                   std::string("folder"), tmp.path() + "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files->getDataFromFile(name).empty());
        EXPECT_TRUE(files->getStringFromFile(name).empty());
        EXPECT_EQ(files->getFileSize(name), -1);
        EXPECT_FALSE(files->isFileExist(name));
    }
    EXPECT_EQ(files->fullPathForFilename("absent.txt"), "");
    writeFile(tmp.path() + "empty", "");
    // Size 0 against -1 tells an empty file from an absent one, which the empty result of a read
    // cannot do.
    EXPECT_EQ(files->getFileSize(tmp.path() + "empty"), 0);
    EXPECT_TRUE(files->isFileExist(tmp.path() + "empty"));
}

TEST_F(FileUtilsTest, CreateDirectoryMakesMissingParentsWithoutTouchingTheMask) {
    // umask() returns the old mask, kept here to be restored. Under 022 a folder requested with
    // 0777 comes out as 0755, the mode checked below on b, which is made only as a parent of c.
    const mode_t before = ::umask(022);
    const std::string deep = tmp.path() + "a/b/c/";
    EXPECT_FALSE(files->isDirectoryExist(tmp.path() + "a"));
    EXPECT_TRUE(files->createDirectory(deep));
    EXPECT_TRUE(files->isDirectoryExist(tmp.path() + "a/b"));
    EXPECT_TRUE(files->isDirectoryExist(deep));
    EXPECT_TRUE(files->createDirectory(deep));  // existing counts as success
    struct stat st {};
    ASSERT_EQ(::stat((tmp.path() + "a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The mask cannot be read without setting it, so this one call restores the old mask and
    // returns the one that was in force.
    EXPECT_EQ(::umask(before), 022u);  // still the mask set above

    // A file in the way fails, and nothing is made below it.
    writeFile(tmp.path() + "file", "x");
    EXPECT_FALSE(files->createDirectory(tmp.path() + "file/sub"));
    EXPECT_FALSE(files->isDirectoryExist(tmp.path() + "file"));
    EXPECT_FALSE(files->createDirectory(""));
}

TEST_F(FileUtilsTest, SearchPathsCanBeSetAndReadFromTwoThreads) {
    // The two lists differ in length and in their first entry, so a mixture equals neither. The
    // entries already end with a slash, since setSearchPaths() would add a missing one and upset
    // the comparison.
    const std::vector<std::string> one{"/one/", "/assets/"};
    const std::vector<std::string> two{"/two/a/", "/two/b/", "/assets/"};
    std::atomic<bool> torn{false};
    files->setSearchPaths(one);
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) files->setSearchPaths(i % 2 ? one : two);
    });
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            // Compared as a copy, because the writer may replace the list again at once. The
            // look-up that follows uses the list during replacement too; its result does not
            // matter.
            const std::vector<std::string> got = files->getSearchPaths();
            if (got != one && got != two) torn = true;
            (void)files->fullPathForFilename("x");
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(torn.load());
}

}  // namespace
