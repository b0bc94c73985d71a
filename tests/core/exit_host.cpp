// A host that starts a sign-in against a server failing every request and
// returns from main at once (or after the given number of microseconds),
// while the sign-in's failure is still being handled on the library's
// threads. It must end with status 0, never with a crash.
//
//   exit_host BASE_URL HOME [DELAY_US]
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/Settings.h"
#include "core/DataInterface.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string url = argv[1];
    settings::setServerUrls(url, url, url);
    settings::setWritableDir(argv[2]);
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);
    facade->startLogin("demo", "demo1234");
    if (argc > 3) std::this_thread::sleep_for(std::chrono::microseconds(std::atoi(argv[3])));
    return 0;
}
