// parents-upload-host: a sign-in or a file upload through the facade, the way
// the screens run them, for the slow-uplink runs (scripts/upload-net.sh),
// which start it inside a network namespace behind a shaped link. Prints
// what it saw, one line at a time, with wall-clock times in milliseconds so
// that the script can set them beside its own (the moment it cut the link):
//
//   parents-upload-host signin|upload --procedure URL --api URL --web URL
//       --home DIR [--id ID] [--password PASSWORD] [--file PATH]
//       [--message TEXT] [--low-speed-seconds N]
//
//   start MS                        the process was started
//   progress MS SENT TOTAL PERCENT  (upload) the facade's upload progress
//                                   changed
//   ok MS                           it finished
//   error MS TEXT                   it failed with TEXT (exit 1), then
//   cause TEXT                      what the failure keeps behind the text
//   expected TEXT                   the service-error text of the upload's tag
//   deadline SECONDS                the upload's deadline for this file
//   offline N                       portfolios with --message still offline
//
// `upload` first stores a portfolio of the first stored child with the file
// as its one picture and --message as its message (an item made on the
// device), then uploads the file. `signin` uploads what is offline on the
// way, as every sign-in does.
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "net/Endpoints.h"
#include "store/DBInterface.h"
#include "tests/support/StoreSql.h"

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int offlineWithMessage(const std::string& message) {
    int count = 0;
    for (const Portfolio& p : DBInterface::getInstance()->getOfflinePortfolioList())
        count += p.message == message ? 1 : 0;
    return count;
}

// Follows the process like a screen's wait: sleeps until the facade's state
// changes, prints every new upload progress, ends when the process finished
// or failed. The host's own limit lies far beyond every deadline.
bool follow(bool upload) {
    DataInterface* facade = DataInterface::getInstance();
    UploadProgress shown;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(30);
    while (std::chrono::steady_clock::now() < limit) {
        const std::uint64_t seen = facade->stateSignal().version();
        if (upload) {
            const UploadProgress p = facade->fileUploadProgress();
            if (p.sent != shown.sent || p.total != shown.total) {
                line("progress %lld %lld %lld %d", nowMs(), p.sent, p.total, p.percent());
                shown = p;
            }
        }
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) {
            line("error %lld %s", nowMs(), error.c_str());
            line("cause %s", facade->getFailureCause().c_str());
            return false;
        }
        if (total > 0 && done >= total) {
            line("ok %lld", nowMs());
            return true;
        }
        facade->stateSignal().waitForChange(seen, std::chrono::milliseconds(100));
    }
    line("error %lld no end within 30 minutes", nowMs());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> o{{"--id", "demo"}, {"--password", "demo1234"}};
    const std::string op = argc > 1 ? argv[1] : "";
    bool good = op == "signin" || op == "upload";
    for (int i = 2; good && i < argc; i += 2) {
        good = i + 1 < argc && std::string(argv[i]).compare(0, 2, "--") == 0;
        if (good) o[argv[i]] = argv[i + 1];
    }
    for (const char* needed : {"--procedure", "--api", "--web", "--home"}) good = good && !o[needed].empty();
    if (op == "upload") good = good && !o["--file"].empty();
    if (!good) {
        std::fprintf(stderr, "usage: parents-upload-host signin|upload --procedure URL --api URL --web URL "
                             "--home DIR [--id ID] [--password PASSWORD] [--file PATH] [--message TEXT] "
                             "[--low-speed-seconds N]\n");
        return 2;
    }
    settings::setServerUrls(o["--procedure"], o["--api"], o["--web"]);
    engine::FileUtils::getInstance()->createDirectory(o["--home"]);
    settings::setWritableDir(o["--home"]);
    if (!o["--low-speed-seconds"].empty()) {
        engine::TransferLimits limits = engine::transferLimits();
        limits.lowSpeedSeconds = std::atol(o["--low-speed-seconds"].c_str());
        engine::setTransferLimits(limits);
    }
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);
    const std::string& message = o["--message"];

    bool finished = false;
    if (op == "signin") {
        line("start %lld", nowMs());
        facade->startLogin(o["--id"], o["--password"]);
        finished = follow(false);
    } else {
        // The sign-in that stored the children ran in another process; the
        // store is open once the instance exists.
        DBInterface* store = DBInterface::getInstance();
        Customer child = store->getCustomer(store_support::queryInt("select min(customer_no) from customer"));
        if (child.customer_no == 0) {
            line("error %lld no child stored in this home", nowMs());
            return 1;
        }
        const std::string& file = o["--file"];
        const std::string name = file.substr(file.find_last_of('/') + 1);
        if (!message.empty()) facade->putFreePortfolio(child, message, {name}, {file}, RESOURCE_IMAGE);
        const long long size = engine::FileUtils::getInstance()->getFileSize(file);
        line("deadline %ld", settings::requestDeadlineSeconds() +
                                 static_cast<long>(size / settings::transferFloorBytesPerSecond()));
        line("start %lld", nowMs());
        facade->fileUpload(child.customer_no, file);
        finished = follow(true);
        if (!finished) {
            line("expected %s", facade->getErrorMessage(facade->getErrorCode(endpoints::kFileUpload)).c_str());
        }
    }
    if (!message.empty()) line("offline %d", offlineWithMessage(message));
    std::fflush(stdout);
    // A failed transfer's thread has ended; nothing queued needs to finish.
    std::_Exit(finished ? 0 : 1);
}
