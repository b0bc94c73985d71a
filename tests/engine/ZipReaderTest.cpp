/*
 * Builds small archives with minizip in a temporary folder and reads them back through ZipReader.
 * One helper turns a list of items into an archive, another supplies large contents that a test
 * can compare byte for byte. The tests walk the entries in order, read one in chunks or whole
 * under a size limit, and expect failure for files that are absent, damaged or no archive.
 */
#include "engine/ZipReader.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

using engine::ZipReader;

struct Item {
    std::string name;
    std::string content;
};

// Writes a zip holding `items` in order; `stored` keeps the data uncompressed.
bool writeZip(const std::string& path, const std::vector<Item>& items, bool stored = false) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return false;
    bool ok = true;
    for (const Item& item : items) {
        zip_fileinfo info{};
        // After the first failure the leading ok skips the minizip calls for the remaining items.
        ok = ok && zipOpenNewFileInZip64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        if (ok && !item.content.empty()) {
            ok = zipWriteInFileInZip(zf, item.content.data(), static_cast<unsigned>(item.content.size())) == ZIP_OK;
        }
        ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
    }
    // zipClose() stands first in the condition so that the archive is closed even when an entry
    // failed.
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

std::string pattern(size_t size) {
    std::string s(size, '\0');
    // i * 131 alone would repeat every 256 bytes; i / 7 shifts it, so byte 0 is 0 but byte 256 is
    // 36.
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

class ZipReaderTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_FALSE(tmp.path().empty()); }
    TempDir tmp;
};

TEST_F(ZipReaderTest, EntriesAreListedAndReadBackInOrder) {
    const std::vector<Item> items = {
        {"sounds/", ""},
        {"sounds/소리.mp3", "짧은 소리"},
        {"deep/x/y.bin", pattern(200000)},
        {"empty.txt", ""},
    };
    const std::string path = tmp.path() + "package.zip";
    ASSERT_TRUE(writeZip(path, items));

    ZipReader zip(path);
    ASSERT_TRUE(zip.isOpen());
    EXPECT_EQ(zip.entryCount(), 4);
    size_t index = 0;
    for (bool more = zip.goToFirstEntry(); more; more = zip.goToNextEntry(), ++index) {
        // Stops before items[index] is read out of range if the archive lists too many entries.
        ASSERT_LT(index, items.size());
        SCOPED_TRACE(items[index].name);
        ZipReader::Entry entry;
        ASSERT_TRUE(zip.currentEntry(entry));
        EXPECT_EQ(entry.name, items[index].name);
        EXPECT_EQ(entry.uncompressedSize, items[index].content.size());
        EXPECT_EQ(entry.isDirectory, items[index].name.back() == '/');
        std::vector<unsigned char> data;
        ASSERT_TRUE(zip.readCurrentEntryFully(data));
        EXPECT_EQ(std::string(data.begin(), data.end()), items[index].content);
    }
    EXPECT_EQ(index, items.size());
}

TEST_F(ZipReaderTest, ChunkedReadingReassemblesTheEntry) {
    const std::string big = pattern(100000);
    const std::string path = tmp.path() + "chunks.zip";
    ASSERT_TRUE(writeZip(path, {{"big.bin", big}}));
    ZipReader zip(path);
    ASSERT_TRUE(zip.isOpen());
    // The new reader already stands on its first entry, so nothing moves it there.
    ASSERT_TRUE(zip.openCurrentEntry());
    std::string out;
    char chunk[8192];
    int n = 0;
    int reads = 0;
    // Full chunks need 13 reads for 100000 bytes; the cap of 1000 ends the loop if the reader
    // never reports the end.
    while ((n = zip.readCurrentEntry(chunk, sizeof chunk)) > 0 && reads < 1000) {
        EXPECT_LE(n, static_cast<int>(sizeof chunk));
        out.append(chunk, static_cast<size_t>(n));
        ++reads;
    }
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(zip.closeCurrentEntry());
    EXPECT_EQ(out, big);
    EXPECT_FALSE(zip.goToNextEntry());

    // A limit below the entry's size refuses it.
    std::vector<unsigned char> data;
    ASSERT_TRUE(zip.goToFirstEntry());
    EXPECT_FALSE(zip.readCurrentEntryFully(data, big.size() - 1));
    EXPECT_TRUE(data.empty());
    // The limit is inclusive: 99999 refuses the entry, 100000 accepts it, and the refusal leaves
    // the entry readable.
    EXPECT_TRUE(zip.readCurrentEntryFully(data, big.size()));
    EXPECT_EQ(data.size(), big.size());
}

TEST_F(ZipReaderTest, DamagedOrMissingArchivesFail) {
    EXPECT_FALSE(ZipReader(tmp.path() + "absent.zip").isOpen());
    const std::string notZip = tmp.path() + "text.zip";
    std::ofstream(notZip) << "this is not a zip archive";
    ZipReader bad(notZip);
    EXPECT_FALSE(bad.isOpen());
    EXPECT_EQ(bad.entryCount(), -1);
    EXPECT_FALSE(bad.goToFirstEntry());
    ZipReader::Entry entry;
    EXPECT_FALSE(bad.currentEntry(entry));

    // One flipped byte of stored data fails the checksum.
    const std::string content = "the quick brown fox jumps over the lazy dog";
    const std::string path = tmp.path() + "flipped.zip";
    ASSERT_TRUE(writeZip(path, {{"fox.txt", content}}, /*stored=*/true));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The word can be found in the file only because the entry is stored uncompressed.
    const size_t at = bytes.find("brown");
    ASSERT_NE(at, std::string::npos);
    // Replacing one byte keeps every length and offset, so the archive still opens and only
    // reading the entry fails.
    bytes[at] = 'B';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    ZipReader zip(path);
    ASSERT_TRUE(zip.isOpen());
    std::vector<unsigned char> data;
    EXPECT_FALSE(zip.readCurrentEntryFully(data));
    EXPECT_TRUE(data.empty());
}

}  // namespace
