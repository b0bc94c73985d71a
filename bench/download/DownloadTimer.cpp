// download-timer: times book downloads as the app makes them (a download
// sequence whose success report stores the book's download date), in a
// signed-in home against the sandbox. Built from the same source against two
// trees, so that scripts/bench-download.sh can time one against the other
// in alternating runs.
//
//   download-timer signin --home DIR SERVERS
//   download-timer flush --home DIR [--rounds N]
//   download-timer time --home DIR SERVERS --book CODE|all [--rounds N] [--dirty MB]
//                       [--package-base URL]
//
// `time` removes the books' folders and download dates, syncs the file
// system (so that no round starts with the previous one's writes still in
// the page cache), optionally leaves MB megabytes of another file unsynced
// on the same file system (what other apps' writes do to a sync), then
// times the sequence from its start to its complete report. It prints one
// line per round: the milliseconds. `flush` prints, per round, the time of
// an fdatasync of a file with nothing to write: the flush of the disk's
// cache alone, the least that anything made durable costs. --package-base replaces the scheme, host
// and port of the packages' addresses (the sandbox names its own loopback
// address, which a client across a shaped link cannot reach). SERVERS: --procedure URL --api URL
// --web URL. Exit status 0, 1 on a failed step, 2 on a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "content/download/ProductDownloadHelper.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "store/DBInterface.h"

namespace {

struct Options {
    std::string command, home, procedure, api, web, book, packageBase;
    int rounds = 1;
    long dirtyMegabytes = 0;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    std::map<std::string, std::string*> valued = {
        {"--home", &o.home}, {"--procedure", &o.procedure}, {"--api", &o.api}, {"--web", &o.web}, {"--book", &o.book},
        {"--package-base", &o.packageBase}};
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds") {
            o.rounds = std::atoi(argv[i + 1]);
        } else if (arg == "--dirty") {
            o.dirtyMegabytes = std::atol(argv[i + 1]);
        } else {
            auto found = valued.find(arg);
            if (found == valued.end()) return false;
            *found->second = argv[i + 1];
        }
    }
    if (argc % 2 != 0) return false;
    if (o.home.empty()) return false;
    if (o.home.back() != '/') o.home += '/';
    if (o.command == "flush") return o.rounds > 0;
    if (o.procedure.empty() || o.api.empty() || o.web.empty()) return false;
    if (o.command == "signin") return true;
    return o.command == "time" && !o.book.empty() && o.rounds > 0 && o.dirtyMegabytes >= 0;
}

std::string waitForProcess() {
    DataInterface* facade = DataInterface::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) return error;
        if (total > 0 && done >= total) return std::string();
        if (std::chrono::steady_clock::now() > deadline) return "no answer within 120 seconds";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int signIn() {
    DataInterface* facade = DataInterface::getInstance();
    facade->checkAppVersion();
    std::string error = waitForProcess();
    if (error.empty()) {
        facade->startLogin("demo", "demo1234");
        error = waitForProcess();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "download-timer: sign-in failed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Writes `megabytes` of a file beside the home and leaves them unsynced.
void leaveDirty(const std::string& home, long megabytes) {
    if (megabytes == 0) return;
    const std::string path = home + "other-app.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::vector<char> block(1 << 20, 'x');
    for (long i = 0; i < megabytes; ++i) {
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    ::close(fd);
}

// One sequence over `books`; the milliseconds from its start to its
// complete report, or a negative number when a book failed.
double timeSequence(const std::vector<ProductInfo>& books) {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false, failed = false;
    };
    auto state = std::make_shared<State>();
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(books);
    helper->setSuccessCallback([](ProductInfo p) { DBInterface::getInstance()->updateProductInfo(p); });
    helper->setErrorCallback([state](ProductInfo, ZQFileDownloader::ErrorCode) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->failed = state->ended = true;
        state->changed.notify_all();
    });
    helper->setCompleteCallback([state](bool) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
        state->changed.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    helper->download();
    helper.reset();
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->changed.wait_for(lock, std::chrono::seconds(300), [&] { return state->ended; })) return -1;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return state->failed ? -1 : ms;
}

int timeDownloads(const Options& o) {
    DBInterface* store = DBInterface::getInstance();
    for (int round = 0; round < o.rounds; ++round) {
        std::vector<ProductInfo> books;
        for (ProductInfo book : store->getProductInfoList()) {
            if (o.book != "all" && book.product_code != o.book) continue;
            std::filesystem::remove_all(ProductDownloadHelper::storagePathFor(book));
            book.download_dt.clear();
            store->putProductInfo(book);
            books.push_back(book);
            std::string& url = books.back().product_url;
            const size_t host = url.find("://");
            const size_t path = host == std::string::npos ? host : url.find('/', host + 3);
            if (!o.packageBase.empty() && path != std::string::npos) url = o.packageBase + url.substr(path);
        }
        if (books.empty()) {
            std::fprintf(stderr, "download-timer: no book %s\n", o.book.c_str());
            return 1;
        }
        const int home = ::open(o.home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(home);
        ::close(home);
        leaveDirty(o.home, o.dirtyMegabytes);
        const double ms = timeSequence(books);
        if (ms < 0) {
            std::fprintf(stderr, "download-timer: the download of %s failed\n", o.book.c_str());
            return 1;
        }
        std::printf("%.3f\n", ms);
        std::fflush(stdout);
    }
    std::remove((o.home + "other-app.bin").c_str());
    return 0;
}

int timeFlushes(const Options& o) {
    const std::string path = o.home + "flush-probe.bin";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1 || ::fsync(fd) != 0) {
        std::fprintf(stderr, "download-timer: cannot write %s\n", path.c_str());
        return 1;
    }
    for (int round = 0; round < o.rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ::fdatasync(fd);
        std::printf("%.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::remove(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: download-timer signin --home DIR SERVERS\n"
                     "       download-timer flush --home DIR [--rounds N]\n"
                     "       download-timer time --home DIR SERVERS --book CODE|all [--rounds N] [--dirty MB]\n"
                     "                           [--package-base URL]\n"
                     "SERVERS: --procedure URL --api URL --web URL\n");
        return 2;
    }
    if (o.command == "flush") return timeFlushes(o);
    if (!engine::FileUtils::getInstance()->createDirectory(o.home)) {
        std::fprintf(stderr, "download-timer: cannot create %s\n", o.home.c_str());
        return 1;
    }
    settings::setServerUrls(o.procedure, o.api, o.web);
    settings::setWritableDir(o.home);
    DataInterface::getInstance()->versionSetting(true);
    const int status = o.command == "signin" ? signIn() : timeDownloads(o);
    std::fflush(stdout);
    std::exit(status);
}
