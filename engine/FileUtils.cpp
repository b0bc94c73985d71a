/*
 * Finds files by trying a relative name against an ordered list of folders, reads them whole, and
 * creates folder chains. The list is the only mutable state: the constructor fills it from the
 * settings, and each access takes the mutex. Look-ups work on a copy of it, so no lock is held
 * while the file system is queried.
 */
#include "engine/FileUtils.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/Settings.h"

namespace engine {
namespace {

// "assets" becomes "assets/", but an empty entry stays empty: turned into "/" it would make the
// look-up search the root folder.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// stat() follows symbolic links, so a link to a regular file counts as a regular file.
bool statIs(const std::string& path, mode_t type) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileUtils* FileUtils::getInstance() {
    // Never destroyed: other threads may still use it while the process exits.
    static FileUtils* const instance = new FileUtils();
    return instance;
}

FileUtils::FileUtils() { resetSearchPaths(); }

std::string FileUtils::getWritablePath() const {
    std::string dir = settings::writableDir();
    // Without a configured folder, paths are relative to the process's working directory.
    return dir.empty() ? std::string("./") : withSlash(dir);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    if (isAbsolute(filename)) return exists(filename) ? filename : "";
    for (const std::string& dir : getSearchPaths()) {
        if (dir.empty()) continue;
        std::string candidate = dir + filename;
        // The first folder holding the name wins, so order decides between duplicates. A folder of
        // that name is a hit too, which is why getDataFromFile() checks the type afterwards.
        if (exists(candidate)) return candidate;
    }
    return "";
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename, const char* mode) const {
    std::vector<unsigned char> data;
    const std::string path = fullPathForFilename(filename);
    if (!statIs(path, S_IFREG)) return data;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), mode != nullptr ? mode : "rb"));
    if (file == nullptr) return data;
    unsigned char buffer[64 * 1024];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        data.insert(data.end(), buffer, buffer + n);
        // A short count means the end or an error. A file of 150000 bytes is read as 65536, 65536
        // and 18928; an exact multiple of the buffer takes one more read that returns 0.
        if (n < sizeof buffer) break;
    }
    // A read that failed midway yields nothing rather than a truncated file.
    if (std::ferror(file.get())) data.clear();
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    const std::vector<unsigned char> data = getDataFromFile(filename, "rb");
    return std::string(data.begin(), data.end());
}

long long FileUtils::getFileSize(const std::string& path) const {
    const std::string full = fullPathForFilename(path);
    struct stat st {};
    if (full.empty() || ::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

bool FileUtils::isFileExist(const std::string& path) const {
    return statIs(fullPathForFilename(path), S_IFREG);
}

bool FileUtils::isDirectoryExist(const std::string& path) const { return statIs(path, S_IFDIR); }

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    if (isDirectoryExist(path)) return true;
    // Every missing folder from the top down; mkdir applies the process's
    // normal creation mask, which is left as it is.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // For "/a/b/" the prefixes are "/a", "/a/b" and "/a/b/"; the last is skipped because it
        // ends with a slash.
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) break;
    }
    // EEXIST is also reported when a regular file has the name, so only this test proves that a
    // folder is there.
    return isDirectoryExist(path);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return searchPaths_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> normalised;
    normalised.reserve(paths.size());
    for (const std::string& p : paths) normalised.push_back(withSlash(p));
    std::lock_guard<std::mutex> guard(mutex_);
    searchPaths_ = std::move(normalised);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string entry = withSlash(path);
    std::lock_guard<std::mutex> guard(mutex_);
    searchPaths_.insert(front ? searchPaths_.begin() : searchPaths_.end(), std::move(entry));
}

// Replaces the whole list, so folders added earlier are dropped.
void FileUtils::resetSearchPaths() { setSearchPaths({settings::assetDir()}); }

}  // namespace engine
