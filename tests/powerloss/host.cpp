// powerloss-host: the host process of the power-loss scenarios. It runs the
// core as the app does (through the facade, against the sandbox) and, under
// the preloaded simulator, leaves the disk images of its cuts; then it
// starts the core on each image and checks what survived.
//
//   powerloss-host run --home DIR SERVERS [--journal FILE] [--files DIR] [--tag TAG] STEP...
//       STEP: open (the store's first use), signin, download:CODE,
//       download:all, device:KIND (one of the device-made writes). Appends
//       to the journal "step<TAB>STEP<TAB>first<TAB>last" (the simulator's
//       steps around it) and, for a device write, "item<TAB>KIND<TAB>KEY<TAB>steps"
//       once its call has returned.
//   powerloss-host check-image --home IMAGE --reference DIR --journal FILE --cut N SERVERS
//       See ImageCheck.cpp. Last line "summary U L B R".
//   powerloss-host damage --home DIR
//       Overwrites the working database's header, as a broken flash page would.
//   powerloss-host time-download --home DIR SERVERS --book CODE|all [--rounds N]
//       Times the download of one book (or all) in a signed-in home, N times
//       (default 21), each after removing the book's folder and mark; prints
//       the median and the quartiles in milliseconds.
//
// SERVERS: --procedure URL --api URL --web URL. Exit status 0, 1 on a failed
// step, 2 on a usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/BookFolder.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "store/DBInterface.h"
#include "tests/powerloss/DeviceWrites.h"
#include "tests/powerloss/Host.h"
#include "tests/powerloss/ImageCheck.h"
#include "tools/cli_download.h"

extern "C" unsigned long long powerloss_steps() __attribute__((weak));

namespace powerloss {

unsigned long long simulatorSteps() { return powerloss_steps ? powerloss_steps() : 0; }

std::string waitForProcess() {
    DataInterface* facade = DataInterface::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) {
            const std::string cause = facade->getFailureCause();
            facade->clearErrorMessage();
            return error + (cause.empty() ? "" : " (" + cause + ")");
        }
        if (total > 0 && done >= total) return std::string();
        if (std::chrono::steady_clock::now() > deadline) return "no answer within 120 seconds";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool prepareFacade(const std::string& home, const std::string& procedure, const std::string& api,
                   const std::string& web) {
    if (!engine::FileUtils::getInstance()->createDirectory(home)) {
        std::fprintf(stderr, "powerloss-host: cannot create the home folder %s\n", home.c_str());
        return false;
    }
    settings::setServerUrls(procedure, api, web);
    settings::setWritableDir(home);
    DataInterface::getInstance()->versionSetting(true);
    return true;
}

std::string signIn() {
    DataInterface* facade = DataInterface::getInstance();
    facade->checkAppVersion();
    std::string error = waitForProcess();
    if (!error.empty()) return "version check: " + error;
    facade->startLogin("demo", "demo1234");
    error = waitForProcess();
    return error.empty() ? error : "sign-in: " + error;
}

}  // namespace powerloss

namespace {

using namespace powerloss;

struct Options {
    std::string command, home, procedure, api, web, journal, files, tag = "t", reference, book;
    unsigned long long cut = 0;
    int rounds = 21;
    std::vector<std::string> steps;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.command = argv[1];
    std::map<std::string, std::string*> valued = {
        {"--home", &o.home},       {"--procedure", &o.procedure}, {"--api", &o.api},
        {"--web", &o.web},         {"--journal", &o.journal},     {"--files", &o.files},
        {"--tag", &o.tag},         {"--reference", &o.reference}, {"--book", &o.book}};
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cut" && i + 1 < argc) {
            o.cut = std::strtoull(argv[++i], nullptr, 10);
            continue;
        }
        if (arg == "--rounds" && i + 1 < argc) {
            o.rounds = std::atoi(argv[++i]);
            continue;
        }
        auto found = valued.find(arg);
        if (found != valued.end() && i + 1 < argc) {
            *found->second = argv[++i];
            continue;
        }
        if (arg.rfind("--", 0) == 0) return false;
        o.steps.push_back(arg);
    }
    if (o.home.empty()) return false;
    if (!o.home.empty() && o.home.back() != '/') o.home += '/';
    if (!o.files.empty() && o.files.back() != '/') o.files += '/';
    if (o.command == "damage") return true;
    if (o.procedure.empty() || o.api.empty() || o.web.empty()) return false;
    if (o.command == "run") return !o.steps.empty();
    if (o.command == "time-download") return !o.book.empty() && o.rounds > 0;
    return o.command == "check-image" && !o.reference.empty() && !o.journal.empty();
}

int damage(const Options& o) {
    const std::string path = o.home + "wrenny.sqlite";
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        std::fprintf(stderr, "no working database in %s\n", o.home.c_str());
        return 1;
    }
    char garbage[100] = {};
    std::memcpy(garbage, kPlantedDamage, sizeof kPlantedDamage);
    const bool ok = ::pwrite(fd, garbage, sizeof garbage, 0) == static_cast<ssize_t>(sizeof garbage);
    ::close(fd);
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    return ok ? 0 : 1;
}

int firstChild(const std::string& home) {
    DBInterface::getInstance();
    sqlite3* db = nullptr;
    int child = 0;
    if (sqlite3_open_v2((home + "wrenny.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        child = static_cast<int>(scalar(db, "select ifnull(min(customer_no), 0) from customer"));
    sqlite3_close(db);
    return child;
}

int runSteps(const Options& o) {
    if (!prepareFacade(o.home, o.procedure, o.api, o.web)) return 1;
    std::ofstream journal;
    if (!o.journal.empty()) journal.open(o.journal, std::ios::app);
    DeviceContext context;
    context.files = o.files.empty() ? o.home : o.files;
    context.tag = o.tag;
    ::mkdir(context.files.c_str(), 0755);
    for (const std::string& step : o.steps) {
        const unsigned long long first = simulatorSteps();
        std::string error;
        if (step == "open") {
            DBInterface::getInstance();
        } else if (step == "signin") {
            error = signIn();
        } else if (step.rfind("download:", 0) == 0) {
            if (downloadBooks(step.substr(9)) != 0) error = "the download failed";
        } else if (step.rfind("device:", 0) == 0) {
            const DeviceKind* kind = deviceKind(step.substr(7));
            if (kind == nullptr) {
                std::fprintf(stderr, "unknown device write %s\n", step.c_str());
                return 2;
            }
            // The first child stored, whether or not this process signed in.
            const int first = firstChild(o.home);
            if (first == 0) {
                error = "no child stored";
            } else {
                context.child = DBInterface::getInstance()->getCustomer(first);
                context.teacherNo = context.child.teacher_no;
                const std::string key = kind->make(context);
                if (key.empty()) error = std::string("the write ") + kind->name + " failed";
                else if (journal) journal << "item\t" << kind->name << "\t" << key << "\t" << simulatorSteps() << std::endl;
            }
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
        if (journal) journal << "step\t" << step << "\t" << first << "\t" << simulatorSteps() << std::endl;
        if (!error.empty()) {
            std::fprintf(stderr, "%s failed: %s\n", step.c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}

int timeDownload(const Options& o) {
    if (!prepareFacade(o.home, o.procedure, o.api, o.web)) return 1;
    DBInterface* store = DBInterface::getInstance();
    std::vector<double> ms;
    for (int round = 0; round < o.rounds; ++round) {
        for (ProductInfo book : store->getProductInfoList()) {
            if (o.book != "all" && book.product_code != o.book) continue;
            std::filesystem::remove_all(o.home + books::folderName(book.season_code, book.product_url));
            book.download_dt.clear();
            store->putProductInfo(book);
        }
        const auto start = std::chrono::steady_clock::now();
        if (downloadBooks("all") != 0) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::fprintf(stderr, "download %s: median %.1f ms, quartiles %.1f-%.1f ms, %d rounds\n", o.book.c_str(),
                 ms[ms.size() / 2], ms[ms.size() / 4], ms[ms.size() * 3 / 4], o.rounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: powerloss-host run --home DIR SERVERS [--journal FILE] [--files DIR] [--tag TAG] STEP...\n"
                     "       powerloss-host check-image --home IMAGE --reference DIR --journal FILE --cut N SERVERS\n"
                     "       powerloss-host damage --home DIR\n"
                     "       powerloss-host time-download --home DIR SERVERS --book CODE|all [--rounds N]\n");
        return 2;
    }
    int status = 1;
    try {
        if (o.command == "damage") status = damage(o);
        else if (o.command == "run") status = runSteps(o);
        else if (o.command == "time-download") status = timeDownload(o);
        else status = checkImage(o.home, o.reference, o.journal, o.cut, o.procedure, o.api, o.web);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The HTTP worker and the download threads may still run: end here,
    // with the simulator's count written (exit, not _exit).
    std::exit(status);
}
