// Content packages within bounds: packages that would fill the device (one
// entry shared by hundreds of names, a hundred thousand tiny entries, a
// declared size smaller than the real one, a package larger than the free
// space of the volume) fail before or while unpacking, leave only what was
// on disk before (the book's earlier files, the other books), and leave the
// book not downloaded. Each case's result, time and bytes on disk are
// printed.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "content/download/ZQFileDownloader.h"
#include "engine/ZipReader.h"
#include "tests/download/DownloadTestSupport.h"

using namespace dltest;
namespace fs = std::filesystem;

namespace {

void put16(std::string& out, unsigned v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
}

// The fields a local header and a central directory entry share, from
// "flags" to the name's length (an extra field of none follows).
void putEntryFields(std::string& zip, unsigned method, uint32_t crc, uint32_t packedSize, uint32_t size,
                    size_t nameLength) {
    put16(zip, 0);  // flags
    put16(zip, method);
    put16(zip, 0);     // time
    put16(zip, 0x21);  // date
    put32(zip, crc);
    put32(zip, packedSize);
    put32(zip, size);
    put16(zip, static_cast<unsigned>(nameLength));
    put16(zip, 0);
}

std::string rawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip written by hand: `names` central directory entries that all point
// at one local entry holding `data` (deflated), each declaring
// `declaredSize` as its uncompressed size. With one name and the real size
// it is an ordinary one-entry package.
std::string handMadeZip(const std::vector<std::string>& names, const std::string& data, uint32_t declaredSize) {
    const std::string packed = rawDeflate(data);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                     static_cast<uInt>(data.size())));
    std::string zip;
    put32(zip, 0x04034b50);
    put16(zip, 20);
    putEntryFields(zip, 8, crc, static_cast<uint32_t>(packed.size()), declaredSize, names[0].size());
    zip += names[0] + packed;
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    for (const std::string& name : names) {
        put32(zip, 0x02014b50);
        put16(zip, 20);
        put16(zip, 20);
        putEntryFields(zip, 8, crc, static_cast<uint32_t>(packed.size()), declaredSize, name.size());
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, 0);
        put32(zip, 0);
        put32(zip, 0);  // every entry at the one local header
        zip += name;
    }
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directory;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<unsigned>(names.size()));
    put16(zip, static_cast<unsigned>(names.size()));
    put32(zip, directorySize);
    put32(zip, directory);
    put16(zip, 0);
    return zip;
}

unsigned long long bytesBelow(const std::string& folder) {
    unsigned long long total = 0;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_regular_file(ignored)) total += it->file_size(ignored);
    return total;
}

std::vector<std::string> entriesBelow(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A season folder with an earlier version of the book and another book.
struct Season {
    std::string root, book, other;
    explicit Season(const std::string& at) : root(at), book(at + "Book01/"), other(at + "Book02/") {
        writeFile(book + "old/word.mp3", std::string(1000, 'w'));
        writeFile(other + "a.mp3", std::string(500, 'a'));
    }
};

struct LimitCase {
    const char* name;
    std::function<std::string()> package;  // the zip's bytes
};

class PackageLimits : public ::testing::Test {
protected:
    void TearDown() override { settings::resetToDefaults(); }

    // Unpacks the package into Book01 of a season under `root`; checks that
    // the unpacking failed and changed nothing on disk, and prints its row.
    void expectRefused(const std::string& name, const std::string& root, const std::string& zip) {
        Season season(root);
        const std::vector<std::string> before = entriesBelow(season.root);
        const unsigned long long bytesBefore = bytesBelow(season.root);
        const std::string zipPath = freshFolder("limit-zip") + "p.zip";
        writeFile(zipPath, zip);
        auto d = ZQFileDownloader::create("http://unused/Book01.zip", season.book, true);
        const auto start = std::chrono::steady_clock::now();
        const bool unpacked = d->uncompress(zipPath);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const unsigned long long bytesAfter = bytesBelow(season.root);
        std::printf("package %-34s package %8zu B  unpacked: %-3s  %8.1f ms  bytes in the season folder %llu -> %llu\n",
                    name.c_str(), zip.size(), unpacked ? "yes" : "no", ms, bytesBefore, bytesAfter);
        EXPECT_FALSE(unpacked);
        EXPECT_EQ(entriesBelow(season.root), before);
        EXPECT_EQ(bytesAfter, bytesBefore);
        EXPECT_EQ(readFile(season.other + "a.mp3"), std::string(500, 'a'));
    }
};

TEST_F(PackageLimits, PackagesThatWouldFillTheDeviceAreRefusedAndChangeNothing) {
    std::vector<std::string> shared;
    for (int i = 0; i < 450; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.bin", i);
        shared.push_back(name);
    }
    const std::string tenMiB(10u << 20, '\0');
    const LimitCase cases[] = {
        // 450 names sharing one 10 MiB entry: 4.4 GiB from a package of tens of KiB.
        {"shared-entry bomb (450 x 10 MiB)", [&] { return handMadeZip(shared, tenMiB, 10u << 20); }},
        // An entry that declares 1 KiB and holds 10 MiB.
        {"declared 1 KiB, real 10 MiB", [&] { return handMadeZip({"big.bin"}, tenMiB, 1024); }},
        {"declared 1 MiB + 1, real 10 MiB", [&] { return handMadeZip({"big.bin"}, tenMiB, (1u << 20) + 1); }},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.name, freshFolder("limits"), c.package());
    }
    // The same bomb within the ratio but beyond the total (the ratio lifted).
    settings::setPackageMaxEntryRatio(1u << 30);
    expectRefused("shared-entry bomb, ratio lifted", freshFolder("limits"), handMadeZip(shared, tenMiB, 10u << 20));
}

void put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xff);
}

// A package of `count` one-byte stored entries, with a zip64 end record so
// that counts beyond 65,535 are read whole.
bool writeTinyEntries(const std::string& path, int count) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("x"), 1));
    std::string zip, directory;
    for (int i = 0; i < count; ++i) {
        const std::string name = "e/" + std::to_string(i);
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        put32(zip, 0x04034b50);
        put16(zip, 20);
        putEntryFields(zip, 0, crc, 1, 1, name.size());  // stored
        zip += name + "x";
        put32(directory, 0x02014b50);
        put16(directory, 45);
        put16(directory, 20);
        putEntryFields(directory, 0, crc, 1, 1, name.size());
        for (int k = 0; k < 3; ++k) put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const uint64_t directoryAt = zip.size();
    zip += directory;
    const uint64_t end64At = zip.size();
    put32(zip, 0x06064b50);
    put64(zip, 44);
    put16(zip, 45);
    put16(zip, 45);
    put32(zip, 0);
    put32(zip, 0);
    put64(zip, uint64_t(count));
    put64(zip, uint64_t(count));
    put64(zip, directory.size());
    put64(zip, directoryAt);
    put32(zip, 0x07064b50);
    put32(zip, 0);
    put64(zip, end64At);
    put32(zip, 1);
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0xFFFF);
    put16(zip, 0xFFFF);
    put32(zip, 0xFFFFFFFF);
    put32(zip, 0xFFFFFFFF);
    put16(zip, 0);
    std::ofstream out(path, std::ios::binary);
    out << zip;
    return bool(out);
}

TEST_F(PackageLimits, AHundredThousandTinyEntriesAreRefusedBeforeAnyIsWritten) {
    const std::string zipPath = freshFolder("tiny-zip") + "tiny.zip";
    ASSERT_TRUE(writeTinyEntries(zipPath, 100000));
    ASSERT_EQ(engine::ZipReader(zipPath).entryCount(), 100000);
    expectRefused("100,000 tiny entries", freshFolder("tiny"), readFile(zipPath));

    // The limit is a setting: the same kind of package unpacks within it.
    const std::string small = freshFolder("few-zip") + "few.zip";
    ASSERT_TRUE(writeTinyEntries(small, 300));
    settings::setPackageMaxEntries(299);
    expectRefused("300 entries, limit 299", freshFolder("few"), readFile(small));
    settings::setPackageMaxEntries(300);
    Season season(freshFolder("few-allowed"));
    auto d = ZQFileDownloader::create("http://unused/Book01.zip", season.book, true);
    EXPECT_TRUE(d->uncompress(small));
    EXPECT_TRUE(exists(season.book + "e/299"));
    EXPECT_FALSE(exists(season.book + "old/word.mp3"));  // the earlier version is replaced whole
}

TEST_F(PackageLimits, APackageLargerThanTheFreeSpaceIsRefusedBeforeUnpacking) {
    const std::string volume = freshFolder("small-volume");
    static const std::string refused = [] {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return std::string();
    }();
    if (!refused.empty()) GTEST_SKIP() << refused;
    if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mount -t tmpfs -o size=4m refused: " << std::strerror(errno);
    // 6 MiB that do not compress (declared honestly, within every other limit).
    std::string noise(6u << 20, '\0');
    uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    expectRefused("6 MiB into a 4 MiB volume", volume + "/", handMadeZip({"noise.bin"}, noise, uint32_t(noise.size())));
    // With the margin the free space must also hold, a package that fits
    // the volume alone is refused as well.
    settings::setPackageFreeSpaceMarginBytes(3u << 20);
    const std::string two(2u << 20, 'z');
    expectRefused("2 MiB + 3 MiB margin into 4 MiB", volume + "/", handMadeZip({"two.bin"}, noise.substr(0, two.size()),
                                                                           uint32_t(two.size())));
    settings::setPackageFreeSpaceMarginBytes(0);
    Season season(volume + "/ok/");
    const std::string zipPath = freshFolder("fits-zip") + "fits.zip";
    writeFile(zipPath, handMadeZip({"two.bin"}, noise.substr(0, two.size()), uint32_t(two.size())));
    auto d = ZQFileDownloader::create("http://unused/Book01.zip", season.book, true);
    EXPECT_TRUE(d->uncompress(zipPath));
    ::umount(volume.c_str());
}

}  // namespace
