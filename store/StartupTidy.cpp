/*
 * Clears what interrupted starts left in the writable folder and explains in words why local
 * storage may be unusable. The tidy pass walks the folder and its Season folders, deletes an entry
 * only when its owning process is gone or its timestamp predates this process, and returns the
 * deleted paths. The diagnosis changes nothing on disk and returns the first problem it meets.
 * Exceptions in either are swallowed, so neither can stop a start.
 */
#include "store/StartupTidy.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/TemporaryNames.h"
#include "engine/Log.h"

namespace store {

namespace {

constexpr const char* kLogTag = "SQLBase";
constexpr const char* kTemporaryPackage = "zq-update-temp-package.zip";
// Below this much free space the database cannot take a sign-in's data.
constexpr unsigned long long kLowSpaceBytes = 1ull << 20;

// When this process started: a temporary package older than that is not
// one of ours.
const std::time_t kProcessStart = std::time(nullptr);

// Signal 0 delivers nothing and only tests existence. Just ESRCH counts as gone: EPERM means the
// process lives under another user. Zero and negative pids are refused because kill() would
// address process groups.
bool gone(long pid) { return pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

bool removeTree(const std::string& path) {
    // FTW_DEPTH visits contents before their folder, which remove() needs to be empty; FTW_PHYS
    // keeps the walk from following links out of the tree. The first failed removal ends the walk.
    return ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Reads all names before returning, so callers can delete entries without disturbing an open
// directory scan. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

bool isFolder(const std::string& path) {
    // lstat makes a symbolic link to a folder count as no folder, so the tidy pass does not
    // descend through it.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string slashed(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// "/x/a.db" gives "/x", "/a.db" gives "/" and "a.db" gives ".".
std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::vector<std::string> tidyWritableFolder(const std::string& folder, const std::string& databaseName) {
    std::vector<std::string> removed;
    try {
        const std::string root = slashed(folder);
        const std::string copyPrefix = databaseName + tempnames::kCopyInfix;
        for (const std::string& name : namesIn(root)) {
            if (name.rfind(copyPrefix, 0) == 0 && gone(tempnames::ownerPid(name, tempnames::kCopyInfix)) &&
                ::unlink((root + name).c_str()) == 0)
                removed.push_back(root + name);
            // Content folders: "Season<n>/<book>/".
            if (name.rfind("Season", 0) != 0 || !isFolder(root + name)) continue;
            const std::string season = root + name + "/";
            for (const std::string& book : namesIn(season)) {
                const std::string path = season + book;
                if (book.front() == '.') {
                    // A name may carry either infix; the larger result is tested, and gone()
                    // refuses it unless it is positive.
                    const long owner = std::max(tempnames::ownerPid(book, tempnames::kUnpackInfix),
                                                tempnames::ownerPid(book, tempnames::kOldInfix));
                    if (gone(owner) && removeTree(path)) removed.push_back(path);
                    continue;
                }
                const std::string package = path + "/" + kTemporaryPackage;
                struct stat st {};
                // Times are whole seconds, so a package written in the second this process started
                // is kept.
                if (::lstat(package.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < kProcessStart &&
                    ::unlink(package.c_str()) == 0)
                    removed.push_back(package);
            }
        }
        for (const std::string& path : removed) engine::log(kLogTag, "removed what an interrupted start left: %s", path.c_str());
    } catch (...) {
        // Tidying is best effort; the store opens without it.
    }
    return removed;
}

std::string localStorageProblem(const std::string& databasePath) {
    try {
        const std::string folder = folderOf(databasePath);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return "the writable folder " + folder + " cannot be reached: " + std::strerror(errno);
        if (!S_ISDIR(st.st_mode)) return "the writable folder " + folder + " is not a folder";
        // A database file that does not exist yet is no problem; the folder checks below still
        // apply.
        if (::stat(databasePath.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return databasePath + " is a folder, not a database file";
            if (!S_ISREG(st.st_mode)) return databasePath + " is not a regular file";
            if (::access(databasePath.c_str(), R_OK | W_OK) != 0)
                return databasePath + " cannot be read and written: " + std::strerror(errno);
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "the writable folder " + folder + " cannot be written: " + std::strerror(errno);
        struct statvfs vfs {};
        if (::statvfs(folder.c_str(), &vfs) == 0) {
            if (vfs.f_flag & ST_RDONLY) return "the writable folder " + folder + " is on a read-only volume";
            // Widened before multiplying so that a 32-bit product cannot overflow. 200 free blocks
            // of 4096 bytes make 819200, below the limit of 1048576; 256 blocks reach it exactly
            // and pass.
            const unsigned long long available = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
            if (available < kLowSpaceBytes)
                return "the volume of " + folder + " is full (" + std::to_string(available) + " bytes free)";
        }
    } catch (...) {
    }
    return "";
}

bool isLocalStorageCode(int code) {
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_WRITE, 778, gives
    // 10, SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

}  // namespace store
