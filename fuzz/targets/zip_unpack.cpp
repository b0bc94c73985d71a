// fuzz-needs: parents_download
//
// Zip packages and their entry names through the package downloader's
// unpacking. Byte 0 picks the form of the rest: odd, the rest is the package
// file as it stands (damaged archives); even, it lists entries (one byte name
// length, the name, one byte content length, the content), from which a real
// archive is written with minizip. Each run unpacks into a fresh storage
// folder inside a fresh scratch folder and checks:
// - nothing is created outside the storage folder, whatever the names;
// - a package with an unsafe name (empty, absolute, a ".." segment, a
//   backslash) fails, and leaves the storage folder empty;
// - a package that unpacks leaves every file entry as a regular file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <minizip/zip.h>

#include "content/download/ZQFileDownloader.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    std::string content;
};

bool unsafeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return true;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return true;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string segment = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

std::vector<Entry> entriesOf(const uint8_t* data, size_t size) {
    std::vector<Entry> entries;
    size_t at = 0;
    while (at < size && entries.size() < 16) {
        const size_t nameLength = data[at++];
        if (at + nameLength > size) break;
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        size_t contentLength = at < size ? data[at++] : 0;
        if (at + contentLength > size) contentLength = size - at;
        e.content.assign(reinterpret_cast<const char*>(data + at), contentLength);
        at += contentLength;
        entries.push_back(std::move(e));
    }
    return entries;
}

bool writeArchive(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const Entry& e : entries) {
        // The name as stored: minizip takes a C string, so it ends at a NUL.
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
            ok = false;
            break;
        }
        if (!e.content.empty() &&
            zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())) != ZIP_OK)
            ok = false;
        zipCloseFileInZip(zip);
        if (!ok) break;
    }
    zipClose(zip, nullptr);
    return ok;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::error_code ec;
    char pattern[] = "/tmp/fuzz_zip_XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("mkdtemp", pattern);
    const fs::path scratch(pattern);
    const fs::path storage = scratch / "store";
    const fs::path package = scratch / "package.zip";
    fs::create_directory(storage, ec);

    const bool raw = (data[0] & 1) != 0;
    std::vector<Entry> entries;
    if (raw) {
        std::FILE* f = std::fopen(package.c_str(), "wb");
        if (f == nullptr) fail("cannot write", package.string());
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        entries = entriesOf(data + 1, size - 1);
        for (Entry& e : entries) e.name = e.name.substr(0, e.name.find('\0'));
        if (!writeArchive(package.string(), entries)) {
            fs::remove_all(scratch, ec);
            return 0;
        }
    }

    ZQFileDownloader downloader("http://127.0.0.1:9/p.zip", storage.string(), true);
    const bool unpacked = downloader.uncompress(package.string());

    // Nothing outside the storage folder but the package itself.
    for (auto it = fs::recursive_directory_iterator(scratch, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        if (p == package || p == storage) continue;
        const fs::path relative = p.lexically_relative(storage);
        if (relative.empty() || *relative.begin() == "..") fail("written outside the storage folder", p.string());
        if (it->is_symlink()) it.disable_recursion_pending();
    }
    if (!raw) {
        bool anyUnsafe = false;
        for (const Entry& e : entries) anyUnsafe = anyUnsafe || unsafeName(e.name);
        if (anyUnsafe) {
            if (unpacked) fail("a package with an unsafe entry name unpacked", "");
            if (!fs::is_empty(storage, ec)) fail("an unsafe package left files behind", storage.string());
        }
        if (unpacked) {
            for (const Entry& e : entries) {
                if (e.name.back() == '/') continue;
                if (!fs::is_regular_file(storage / e.name, ec)) fail("entry missing after unpacking", e.name);
            }
        }
    }
    fs::remove_all(scratch, ec);
    return 0;
}
