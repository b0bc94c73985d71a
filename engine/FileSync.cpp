// The durability helpers of the file utilities: fsync of files, folders and
// whole unpacked trees.
//
// A tree's syncs are issued several at a time. On a journaling file system
// (ext4) each sync waits for a journal commit and a flush of the disk's
// cache; syncs that wait at once share them, where one after the other each
// pays its own. Every file is still synced on its own: that is what every
// file system promises to make durable, it reports each file's write error,
// and it waits only for this tree's data, never for other writers' (as a
// sync of the whole file system, syncfs, would).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"

namespace engine {
namespace {

// Syncs at once at most: enough for the commits to be shared, few enough
// for a phone's threads.
constexpr size_t kSyncThreads = 8;

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// A file's data and size (its times are not needed to read it back).
bool syncData(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

struct SyncTarget {
    std::string path;
    bool folder;
};

// Syncs every target, up to kSyncThreads at once; false when any failed.
// Without threads to spare the calling thread syncs the rest alone.
bool syncAll(const std::vector<SyncTarget>& targets) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (size_t i = next++; i < targets.size(); i = next++) {
            const SyncTarget& t = targets[i];
            if (!(t.folder ? syncPath(t.path, O_RDONLY | O_DIRECTORY) : syncData(t.path))) ok = false;
        }
    };
    const size_t wanted = std::min(kSyncThreads, targets.size());
    std::vector<std::thread> helpers;
    helpers.reserve(wanted);
    try {
        while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads now: the ones started (or none) do all the work.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    return ok;
}

std::string withoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Every regular file and folder below `folder`, folders after what they hold.
bool collect(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) ok = collect(path, files, folders) && ok;
        else if (S_ISREG(st.st_mode)) files.push_back(path);
    }
    ::closedir(dir);
    folders.push_back(folder);
    return ok;
}

#ifdef __linux__
// Starts the write-back of a file without waiting for it.
void startWriteBack(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}
#endif

}  // namespace

bool syncFile(const std::string& path) { return syncPath(path, O_RDONLY); }

bool syncDirectory(const std::string& path) { return syncPath(path, O_RDONLY | O_DIRECTORY); }

bool syncTree(const std::string& folder, const std::string& top) {
    const std::string root = withoutSlash(folder);
    std::vector<std::string> files, folders;
    const bool listed = collect(root, files, folders);
#ifdef __linux__
    for (const std::string& file : files) startWriteBack(file);
#endif
    std::vector<SyncTarget> targets;
    targets.reserve(files.size() + folders.size() + 4);
    for (std::string& file : files) targets.push_back({std::move(file), false});
    for (std::string& dir : folders) targets.push_back({std::move(dir), true});
    // The entries that lead to the folder: each parent up to `top`.
    const std::string stop = withoutSlash(top);
    const bool inside = !stop.empty() && root.size() > stop.size() && root.compare(0, stop.size(), stop) == 0 &&
                        (stop == "/" || root[stop.size()] == '/');
    std::string dir = parentOf(root);
    targets.push_back({dir, true});
    while (inside && dir.size() > stop.size()) {
        dir = parentOf(dir);
        targets.push_back({dir, true});
    }
    return syncAll(targets) && listed;
}

bool writeFileSynced(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    const char* data = content.data();
    size_t left = content.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    // The file and its entry at once: neither needs the other first.
    bool entry = false;
    std::thread folder;
    try {
        folder = std::thread([&entry, &path] { entry = syncDirectory(parentOf(path)); });
    } catch (const std::system_error&) {
        entry = syncDirectory(parentOf(path));
    }
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (folder.joinable()) folder.join();
    return ok && entry;
}

}  // namespace engine
