// Faults of the device's own storage, each in a host process of its own
// (fault-host), as a screen runs a sign-in: a home on a read-only volume, a
// home without permission, a full volume, "wrenny.sqlite" a folder. The
// screens see the request's service-error text; the failure cause says that
// the local storage failed and why. And a start after interrupted work (a
// skeleton copy, a package being unpacked) leaves no temporary file behind.
//
// The small volumes are tmpfs mounts in a mount namespace of this test's own
// (they vanish with the process); the test skips with a reason where the
// machine refuses the namespace or the mount, or where no unprivileged user
// can be taken for the permission case.
#include <gtest/gtest.h>

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/JsonParser.h"
#include "base/ServiceError.h"
#include "base/Settings.h"
#include "net/Endpoints.h"
#include "tests/faults/HostRunner.h"
#include "tests/support/SandboxProcess.h"

using sandbox_support::SandboxProcess;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string kHost = FAULT_HOST_EXE;

struct Outcome {
    int status = -1;
    std::string text, cause, err;
};

Outcome signIn(SandboxProcess& sandbox, const std::string& home, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {kHost, "signin", "--procedure", sandbox.procedureUrl(), "--api", sandbox.apiUrl(),
                             "--web", sandbox.webUrl(), "--home", home});
    const auto run = faulttest::runProgram(argv, std::chrono::steady_clock::now() + std::chrono::seconds(120),
                                           home + ".stderr");
    Outcome o;
    o.status = run.status;
    o.err = run.err;
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const size_t cause = out.rfind("\ncause\t");
    if (out.compare(0, 6, "error\t") == 0) {
        o.text = out.substr(6, cause == std::string::npos ? std::string::npos : cause - 6);
        if (cause != std::string::npos) o.cause = out.substr(cause + 7);
    } else {
        o.text = out;
    }
    return o;
}

// The folders a test made, removed when the suite ends.
std::vector<std::string>& madeFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::string freshFolder(const std::string& name) {
    const std::string path = "/tmp/local-storage-" + std::to_string(getpid()) + "-" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    madeFolders().push_back(path);
    return path;
}

// Mounts a tmpfs of `options` on `folder` inside this process's own mount
// namespace (made on first use); "" when done, else why not.
std::string mountSmallVolume(const std::string& folder, const std::string& options) {
    static std::string refused = [] {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return std::string();
    }();
    if (!refused.empty()) return refused;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return "mount -t tmpfs -o " + options + " refused: " + std::strerror(errno);
    return "";
}

class LocalStorage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        settings::setAssetDir(ASSET_DIR);
        sandbox = new SandboxProcess("demo");
    }
    static void TearDownTestSuite() {
        delete sandbox;
        sandbox = nullptr;
        std::error_code ignored;
        for (const std::string& folder : madeFolders()) {
            ::umount(folder.c_str());
            fs::remove_all(folder, ignored);
            fs::remove(folder + ".stderr", ignored);
        }
    }
    static SandboxProcess* sandbox;
};
SandboxProcess* LocalStorage::sandbox = nullptr;

// Whether the text is the service-error text of a request of the sign-in.
bool isServiceErrorOfTheSignIn(const std::string& text) {
    for (const char* tag : {endpoints::kAuthenticate, endpoints::kMemberInfo, endpoints::kBookInfo,
                            endpoints::kStudyInfo, endpoints::kStudyResource, endpoints::kNoticeList,
                            endpoints::kStudyConfigList, endpoints::kPortfolioList, endpoints::kHeartMultiList,
                            endpoints::kResultStudyList, endpoints::kVisitReportList})
        if (text == serviceErrorMessage(JsonParser::getInstance()->getErrorCodeFromJson(tag))) return true;
    return false;
}

// Every storage fault shows the service-error text of a request that met it
// (the screens show nothing else), and a cause that names the local storage
// and what is wrong with it.
void expectLocalCause(const Outcome& o, const std::string& reason) {
    EXPECT_EQ(o.status, 1) << o.text << o.err;
    EXPECT_TRUE(isServiceErrorOfTheSignIn(o.text)) << o.text;
    EXPECT_EQ(o.cause.rfind("local storage: ", 0), 0u) << o.cause;
    EXPECT_NE(o.cause.find(reason), std::string::npos) << o.cause;
}

TEST_F(LocalStorage, DatabaseThatIsAFolder) {
    const std::string home = freshFolder("folder");
    fs::create_directories(home + "/wrenny.sqlite");
    expectLocalCause(signIn(*sandbox, home), "wrenny.sqlite is a folder, not a database file");
}

TEST_F(LocalStorage, ReadOnlyHome) {
    const std::string home = freshFolder("readonly");
    const std::string refused = mountSmallVolume(home, "ro,size=1m");
    if (!refused.empty()) GTEST_SKIP() << refused;
    expectLocalCause(signIn(*sandbox, home), "cannot be written: Read-only file system");
    ::umount(home.c_str());
}

TEST_F(LocalStorage, FullVolume) {
    // Too small for the skeleton copy, then too small for the sign-in's data.
    const struct {
        const char* size;
        const char* reason;
    } volumes[] = {{"size=64k", "is full"}, {"size=512k", "database or disk is full"}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.size);
        const std::string home = freshFolder(std::string("full-") + v.size);
        const std::string refused = mountSmallVolume(home, v.size);
        if (!refused.empty()) GTEST_SKIP() << refused;
        const Outcome o = signIn(*sandbox, home);
        expectLocalCause(o, v.reason);
        ::umount(home.c_str());
    }
}

TEST_F(LocalStorage, HomeWithoutPermission) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the host as another user";
    // The host runs as nobody: where the build's folders are closed to other
    // users (a checkout in a private temporary folder), it cannot even read
    // its program or the error texts, and the case says nothing.
    const std::string errors = std::string(ASSET_DIR) + "/json/error_codes.json";
    const std::string reach = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- /bin/sh -c 'test -x \"" +
                              kHost + "\" && test -r \"" + errors + "\"'";
    if (std::system(reach.c_str()) != 0)
        GTEST_SKIP() << "the user nobody cannot reach the host program or the assets in this checkout";
    const std::string home = freshFolder("denied");
    ::chmod(home.c_str(), 0555);  // root's, and not writable for the user the host runs as
    // The host must still reach its program, the assets and its standard error file.
    std::ofstream(home + ".stderr").close();
    ::chmod((home + ".stderr").c_str(), 0666);
    const Outcome o =
        signIn(*sandbox, home, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    if (o.err.find("ermission denied") != std::string::npos && o.status != 1)
        GTEST_SKIP() << "the host cannot run as nobody here: " << o.err;
    expectLocalCause(o, "cannot be written: Permission denied");
}

pid_t deadPid() {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

void writeFile(const std::string& path, size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST_F(LocalStorage, AStartAfterInterruptedWorkLeavesNoTemporaryFile) {
    const std::string home = freshFolder("tidy");
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(getpid());
    // What a start killed during the skeleton copy, and a download killed
    // while unpacking or replacing a book, leave behind; one copy belongs to
    // a process that still runs (this one) and stays.
    const std::vector<std::string> left = {
        home + "/wrenny.sqlite.tmp-" + dead + "-0",
        home + "/Season1/.S1B01.unpack-" + dead + "-0/sound/a.mp3",
        home + "/Season1/.S1B02.old-" + dead + "-1/b.mp3",
        home + "/Season2/S2B01/zq-update-temp-package.zip",
    };
    for (const std::string& path : left) writeFile(path, 256 << 10);
    writeFile(home + "/Season2/S2B01/kept.mp3", 10);
    writeFile(home + "/wrenny.sqlite.tmp-" + alive + "-0", 10);
    const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    ::utime(left.back().c_str(), &old);

    const Outcome o = signIn(*sandbox, home);
    EXPECT_EQ(o.status, 0) << o.text << " " << o.cause;
    for (const std::string& path : left) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(home + "/Season1/.S1B01.unpack-" + dead + "-0"));
    EXPECT_TRUE(fs::exists(home + "/Season2/S2B01/kept.mp3"));
    EXPECT_TRUE(fs::exists(home + "/wrenny.sqlite.tmp-" + alive + "-0"));
    EXPECT_TRUE(fs::exists(home + "/wrenny.sqlite"));
    fs::remove_all(home);
}

}  // namespace
