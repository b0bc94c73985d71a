// parents-net-signin: one sign-in through the facade, as the screens run it,
// for the network benchmark and the shaped-link test (which run it inside a
// network namespace behind a shaped link). Prints what it measured:
//
//   parents-net-signin --procedure URL --api URL --web URL --home DIR
//                      --id ID [--password PASSWORD] [--production]
//
//   ok SECONDS PEAK_KIB        the sign-in finished (seconds from its start
//                              to its last step; peak resident memory)
//   error TEXT                 it failed (exit 1); the cause on the next line
//
// With PARENTS_LOG=1 the library's log goes to standard error, among it the
// line of the streamed results list (the time from its last byte to its
// completion's return).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "store/DBInterface.h"

namespace {

long peakKiB() {
    long kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f)) {
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
        }
        std::fclose(f);
    }
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> o{{"--password", "demo1234"}};
    bool production = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--production") {
            production = true;
        } else if (i + 1 < argc && flag.compare(0, 2, "--") == 0) {
            o[flag] = argv[++i];
        } else {
            std::fprintf(stderr, "usage: parents-net-signin --procedure URL --api URL --web URL --home DIR --id ID "
                                 "[--password PASSWORD] [--production]\n");
            return 2;
        }
    }
    for (const char* needed : {"--procedure", "--api", "--web", "--home", "--id"}) {
        if (o[needed].empty()) {
            std::fprintf(stderr, "parents-net-signin: %s is missing\n", needed);
            return 2;
        }
    }
    settings::setServerUrls(o["--procedure"], o["--api"], o["--web"]);
    engine::FileUtils::getInstance()->createDirectory(o["--home"]);
    settings::setWritableDir(o["--home"]);
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(!production);
    facade->getStepDone();  // the store opens before the clock starts
    DBInterface* store = DBInterface::getInstance();
    (void)store;

    const auto start = std::chrono::steady_clock::now();
    facade->startLogin(o["--id"], o["--password"]);
    std::string error;
    int done = 0, total = 0;
    const auto limit = start + std::chrono::minutes(30);
    while (std::chrono::steady_clock::now() < limit) {
        facade->backgroundProcessState(done, total, error);
        if (!error.empty() || (total > 0 && done >= total)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!error.empty() || total == 0 || done < total) {
        std::printf("error %s\n%s\n", error.empty() ? "no end within 30 minutes" : error.c_str(),
                    facade->getFailureCause().c_str());
        std::fflush(stdout);
        std::_Exit(1);
    }
    std::printf("ok %.3f %ld\n", seconds, peakKiB());
    std::fflush(stdout);
    std::fflush(stderr);
    // Requests still queued (none after a finished sign-in) need not end.
    std::_Exit(0);
}
