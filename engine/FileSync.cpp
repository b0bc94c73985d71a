// The durability helpers of the file utilities: fsync of files, folders and
// whole unpacked trees.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/FileUtils.h"

namespace engine {
namespace {

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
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
    bool ok = collect(root, files, folders);
#ifdef __linux__
    for (const std::string& file : files) startWriteBack(file);
#endif
    for (const std::string& file : files) ok = syncFile(file) && ok;
    for (const std::string& dir : folders) ok = syncDirectory(dir) && ok;
    // The entries that lead to the folder: each parent up to `top`.
    const std::string stop = withoutSlash(top);
    const bool inside = !stop.empty() && root.size() > stop.size() && root.compare(0, stop.size(), stop) == 0 &&
                        (stop == "/" || root[stop.size()] == '/');
    std::string dir = parentOf(root);
    ok = syncDirectory(dir) && ok;
    while (inside && dir.size() > stop.size()) {
        dir = parentOf(dir);
        ok = syncDirectory(dir) && ok;
    }
    return ok;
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
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && syncDirectory(parentOf(path));
}

}  // namespace engine
