#pragma once
// Shared helpers of the download tests: one sandbox and one writable folder
// for the whole program (the store and the file utilities are process-wide),
// a recorder of callback reports, and small file-system helpers.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "content/download/ZQFileDownloader.h"

namespace sandbox_support {
class SandboxProcess;
}

namespace dltest {

sandbox_support::SandboxProcess& sandbox();
// The writable folder of this program, ending with "/".
const std::string& home();

// Address of a book package as the client requests it (the rewritten folder).
std::string packageUrl(const std::string& productCode);
std::string testPackageUrl(const std::string& name);   // /content/test/<name>
std::string soundUrl(const std::string& name);         // /content/sound/<name>
// A URL on a loopback port where nothing listens.
std::string refusedUrl(const std::string& file);

// A new empty folder under the writable folder, ending with "/".
std::string freshFolder(const std::string& name);
// Names in a folder (not recursive), sorted; empty when it does not exist.
std::vector<std::string> listFolder(const std::string& path);
// Every regular file below a folder, as paths relative to it, sorted.
std::vector<std::string> listFilesBelow(const std::string& path);
bool exists(const std::string& path);
std::string readFile(const std::string& path);
unsigned long crcOf(const std::string& bytes);
// Writes a zip with these entries (name, content) at `path`.
bool writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);

// Collects callback reports from download threads; every method is
// thread-safe. Events are texts such as "progress 0 37", "success 1",
// "error 1 2", "complete 1".
class Recorder {
public:
    void add(const std::string& event);
    std::vector<std::string> events();
    // Waits until an event starting with `prefix` was recorded.
    bool waitFor(const std::string& prefix, int timeoutMs = 20000);
    // Waits until `prefix` was seen `count` times.
    bool waitForCount(const std::string& prefix, size_t count, int timeoutMs = 20000);
    std::vector<int> percents();                   // values of "progress ..." events, last field
    std::vector<std::string> without(const std::string& prefix);  // events not starting with it

private:
    size_t countLocked(const std::string& prefix) const;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;  // guarded by mutex_
};

// Waits until `done` holds, polling every 5 ms.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

}  // namespace dltest
