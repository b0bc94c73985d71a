// Entry point of the download tests: one writable folder and one sandbox for
// the whole program, prepared before the store opens; helpers shared by the
// test files.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/Settings.h"
#include "store/DBInterface.h"
#include "tests/download/DownloadTestSupport.h"
#include "tests/support/SandboxProcess.h"
#include "tests/support/TestProgramHome.h"

using sandbox_support::SandboxProcess;
using sandbox_support::TestProgramHome;

namespace dltest {
namespace {

// Set by SetUp and emptied by TearDown. sandbox() and home() read through it, so both may be
// called only between those two, never while static objects are being built or destroyed.
std::unique_ptr<TestProgramHome> gProgram;

class DownloadEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // An exception from the constructor becomes a fatal failure here, which leaves SetUp
        // before the store is touched.
        ASSERT_NO_THROW(gProgram = std::make_unique<TestProgramHome>("download_tests"));
        DBInterface::getInstance();
    }
    void TearDown() override { gProgram.reset(); }
};

// `root` must end with "/" and `relative` must be empty or end with "/", because names are joined
// without a separator. For root "/r/" and file /r/a/b.txt, the first call finds "a", recurses with
// "a/" and records "a/b.txt". A folder without files leaves no trace in `out`.
void collect(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
    for (const std::string& name : listFolder(root + relative)) {
        const std::string path = relative + name;
        struct stat st {};
        // lstat does not follow links, so a link to a folder is listed as an entry and not
        // entered; the walk cannot leave `root` or run in a circle.
        if (lstat((root + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) collect(root, path + "/", out);
        else out.push_back(path);
    }
}

size_t countPrefix(const std::vector<std::string>& events, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
        // An event shorter than the prefix compares as unequal and does not throw; an empty prefix
        // matches every event.
        return e.compare(0, prefix.size(), prefix) == 0;
    }));
}

}  // namespace

SandboxProcess& sandbox() { return gProgram->sandbox(); }
const std::string& home() { return gProgram->path(); }

std::string packageUrl(const std::string& code) { return sandbox().webUrl() + "/content/DRM_PARENT/" + code + ".zip"; }
std::string testPackageUrl(const std::string& name) { return sandbox().webUrl() + "/content/test/" + name; }
std::string soundUrl(const std::string& name) { return sandbox().webUrl() + "/content/sound/" + name; }

// Binding with port 0 makes the kernel pick a free port, which getsockname reads back. The socket
// never listens and is closed again, so a connection to that port is refused. Port 1 stands in
// when one of the steps fails.
std::string refusedUrl(const std::string& file) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + "/content/DRM_PARENT/" + file;
}

std::string freshFolder(const std::string& name) {
    static int counter = 0;
    // The counter keeps folders apart even when a loop asks for the same name again:
    // "t1-failure/", then "t2-failure/".
    const std::string path = home() + "t" + std::to_string(++counter) + "-" + name + "/";
    mkdir(path.c_str(), 0755);
    return path;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> listFilesBelow(const std::string& path) {
    std::vector<std::string> out;
    collect(path, "", out);
    // Sorting per folder is not enough: collect yields "a/x" before "a.txt", since "a" is the
    // shorter name, but as whole paths "a.txt" comes first, '.' being below '/'.
    std::sort(out.begin(), out.end());
    return out;
}

bool exists(const std::string& path) {
    // lstat also finds a link whose target is missing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

unsigned long crcOf(const std::string& bytes) {
    return crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(zf, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        // Folder entries such as "images/" have no content and skip the write.
        if (ok && !e.second.empty())
            ok = zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())) == ZIP_OK;
        // The close stands before `ok` so that it runs even after a failed write; swapped, &&
        // would skip it. zipClose below is placed first for the same reason.
        ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
    }
    return zipClose(zf, nullptr) == ZIP_OK && ok;
}

void Recorder::add(const std::string& event) {
    // Notified under the lock: a waiter that sees the event may destroy the
    // recorder as soon as it has the lock back.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
}

// Hands out a copy, so callers can walk it while download threads go on adding.
std::vector<std::string> Recorder::events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// The caller must hold mutex_. It cannot be locked here, as waitForCount calls this with the lock
// already taken and std::mutex is not recursive.
size_t Recorder::countLocked(const std::string& prefix) const { return countPrefix(events_, prefix); }

bool Recorder::waitFor(const std::string& prefix, int timeoutMs) { return waitForCount(prefix, 1, timeoutMs); }

bool Recorder::waitForCount(const std::string& prefix, size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before the first wait, so an event recorded earlier counts at once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return countLocked(prefix) >= count; });
}

std::vector<int> Recorder::percents() {
    std::vector<int> out;
    for (const std::string& e : events()) {
        if (e.compare(0, 9, "progress ") != 0) continue;
        // Takes the text after the last space, so "progress 37" and "progress 0 37" both give 37.
        out.push_back(std::atoi(e.c_str() + e.rfind(' ') + 1));
    }
    return out;
}

std::vector<std::string> Recorder::without(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : events())
        if (e.compare(0, prefix.size(), prefix) != 0) out.push_back(e);
    return out;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // `done` is tested before the deadline, so it runs at least once even with a timeout of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace dltest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new dltest::DownloadEnvironment);
    return RUN_ALL_TESTS();
}
