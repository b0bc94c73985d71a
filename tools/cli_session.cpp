/*
 * Points the facade at its servers and folder, drives its background work and reports what went
 * wrong. signIn starts a step on the facade and hands over to followProcess, which polls the
 * process state until it shows an error or completion and returns that as a Failure, with an empty
 * message for success. printFailure puts such a Failure into words. prepareFacade belongs before
 * the sign-in, since it sets the servers and the home folder the session works with.
 */
#include "tools/cli_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "tools/cli_json.h"

namespace cli {

bool prepareFacade(const ParsedOptions& options) {
    const std::string home = options.text("--home");
    // The folder comes first, so that a failure here leaves the settings and the facade unchanged.
    if (!engine::FileUtils::getInstance()->createDirectory(home)) {
        std::fprintf(stderr, "parents-cli: cannot create the home folder %s\n", home.c_str());
        return false;
    }
    settings::setServerUrls(options.text("--procedure"), options.text("--api"), options.text("--web"));
    settings::setWritableDir(home);
    DataInterface::getInstance()->versionSetting(!options.has("--production"));
    return true;
}

Failure followProcess(const char* title, bool quiet) {
    DataInterface* facade = DataInterface::getInstance();
    const bool terminal = isatty(fileno(stdout));
    // Starts below 0 so that the first pass draws even 0%; the error path also reads it to tell
    // whether a progress line stands open.
    int lastPercent = -1;
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) {
            if (!quiet && lastPercent >= 0 && terminal) std::printf("\n");
            // The cause is cleared with the text: read it first.
            Failure failure{title, error, facade->getFailureCause()};
            facade->clearErrorMessage();
            return failure;
        }
        // A total of 0 counts as 0%, which avoids dividing by zero; the loop then goes on, since
        // finishing needs a total above 0.
        const int percent = total > 0 ? static_cast<int>(static_cast<float>(done) /
                                                         static_cast<float>(total) * 100) : 0;
        if (!quiet && percent != lastPercent) {
            // Twenty cells of 5% each: 47% gives 9 marks and 11 blanks. Above 100% the bar stays
            // at 20, because a negative 20 - filled would become a huge string length.
            const int filled = percent > 100 ? 20 : percent / 5;
            std::printf("%s%-14s [%s%s] %3d%% (%d/%d)%s", terminal ? "\r" : "", title,
                        std::string(static_cast<size_t>(filled), '#').c_str(),
                        std::string(static_cast<size_t>(20 - filled), ' ').c_str(), percent, done, total,
                        terminal ? "" : "\n");
            std::fflush(stdout);
            lastPercent = percent;
        }
        // Tested after the drawing, so that the final state is still shown.
        if (total > 0 && done >= total) {
            if (!quiet && terminal) std::printf("\n");
            return Failure{title, std::string(), std::string()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Failure signIn(const ParsedOptions& options, const std::string& password, bool quiet) {
    DataInterface* facade = DataInterface::getInstance();
    facade->checkAppVersion();
    Failure failure = followProcess("version check", quiet);
    if (failure.failed()) return failure;
    if (!quiet)
        std::printf("newest app version %s (%s)\n", facade->getAppVersion().c_str(), facade->getAppUrl().c_str());
    facade->startLogin(options.text("--id"), password);
    return followProcess("sign-in", quiet);
}

void printFailure(const Failure& failure, bool json) {
    std::fprintf(stderr, "%s failed: %s\n", failure.stage.c_str(), failure.message.c_str());
    if (!failure.cause.empty()) std::fprintf(stderr, "  cause: %s\n", failure.cause.c_str());
    if (!json) return;
    JsonOut out;
    out.w.StartObject();
    out.key("error");
    out.w.StartObject();
    out.text("stage", failure.stage);
    out.text("message", failure.message);
    out.text("cause", failure.cause);
    out.w.EndObject();
    out.w.EndObject();
    out.print();
}

}  // namespace cli
