// parents-cli: a command-line host of the core, for running it end to end on
// a workstation. `sync` points the core at three servers, runs the version
// check and the sign-in through the facade exactly as the screens do (start,
// then poll the process state), draws the progress, and prints a summary of
// what the store then holds, read back through the facade. `analysis` and
// `report` show one child's weekly analysis, as texts or as a page.
// `parents-cli --help` lists every command and option (tools/cli_options.cpp).
//
// Exit status 0 when the command finished, 1 with the error text and its
// cause on a failure, 2 on a bad command line.
#include <curl/curl.h>
#include <limits.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "core/DataInterface.h"
#include "tools/cli_analysis.h"
#include "tools/cli_download.h"
#include "tools/cli_options.h"
#include "tools/cli_password.h"
#include "tools/cli_report.h"
#include "tools/cli_session.h"
#include "tools/cli_summary.h"

#ifndef PARENTS_VERSION
#define PARENTS_VERSION "unknown"
#endif

namespace {

// An installed parents-cli (bin/ beside share/parents/assets/) reads the
// installed assets, so that it does not depend on the build tree it came
// from; PARENTS_ASSET_DIR, when set, still names others.
void useInstalledAssets() {
    if (std::getenv("PARENTS_ASSET_DIR") != nullptr) return;
    const char* executed = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    char real[PATH_MAX];
    if (executed == nullptr || realpath(executed, real) == nullptr) return;
    std::string folder = real;
    folder.erase(folder.find_last_of('/') + 1);
    const std::string assets = folder + "../share/parents/assets/";
    if (access((assets + "json/error_codes.json").c_str(), R_OK) == 0) settings::setAssetDir(assets);
}

int badCommandLine(const std::string& reason) {
    std::fprintf(stderr, "parents-cli: %s\n(parents-cli --help lists the commands and their options)\n",
                 reason.c_str());
    return 2;
}

int sync(const cli::ParsedOptions& options, const std::string& password) {
    const bool json = options.has("--json");
    if (!cli::prepareFacade(options)) return 1;
    if (!json)
        std::printf("servers: %s (%s)\nworking database: %s\n", options.has("--production") ? "production" : "development",
                    options.text("--api").c_str(), (settings::writableDir() + "wrenny.sqlite").c_str());
    const cli::Failure failure = cli::signIn(options, password, json);
    if (failure.failed()) {
        cli::printFailure(failure, json);
        return 1;
    }
    cli::printSummary(options);
    if (options.has("--download")) return downloadBooks(options.text("--download"));
    return 0;
}

// Set by the analysis commands: their process ends without running the exit
// handlers, as it always has (the analysis' shared instances are made to
// live until the process ends).
bool gQuickExit = false;

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: parents-cli COMMAND OPTIONS (commands: sync, analysis, report)\n"
                             "parents-cli --help lists the commands and their options\n");
        return 2;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        std::fputs(cli::helpText().c_str(), stdout);
        return 0;
    }
    if (word == "--version") {
        std::printf("parents-cli %s (SQLite %s, libcurl %s)\n", PARENTS_VERSION, sqlite3_libversion(),
                    curl_version_info(CURLVERSION_NOW)->version);
        return 0;
    }
    cli::Command command;
    if (!cli::commandNamed(word, command))
        return badCommandLine(word.rfind("-", 0) == 0 ? "unknown option " + word + " (a command comes first)"
                                                      : "unknown command '" + word + "'");
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            std::fputs(cli::commandHelp(command).c_str(), stdout);
            return 0;
        }
    cli::ParsedOptions options;
    std::string reason;
    if (!cli::parse(command, arguments, options, reason)) return badCommandLine(reason);
    if (options.has("--json") && options.has("--download"))
        return badCommandLine("sync: --download draws progress and cannot be combined with --json");
    std::string password;
    if (!cli::readPassword(options, password, reason)) return badCommandLine(reason);

    switch (command) {
        case cli::kSync:
            return sync(options, password);
        case cli::kAnalysis:
            gQuickExit = true;
            return cli::runAnalysisCommand(options, password);
        case cli::kReport:
            gQuickExit = true;
            return cli::runReportCommand(options, password);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        useInstalledAssets();
        status = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parents-cli: error: %s\n", e.what());
        status = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (gQuickExit) std::_Exit(status);
    return status;
}
