// parents-cli analysis: runs the weekly analysis of one child after a quiet
// sign-in and prints its texts, one `name<TAB>text` line each.
//
//   parents-cli analysis --procedure URL --api URL --web URL --home DIR
//                        --id ID --password PASSWORD [--production]
//                        --child CUSTOMER_NO [--book-index N] [--season 1|2]
//                        [--week OFFSET] [--initialize]
//
// Without --book-index, --season and --initialize the book is the one the
// first analysis selects itself (the book of the child's latest study);
// with any of them the analysis is run again with index N (default 0),
// season (default 1) and the initialize flag as given. Without --week the
// week is the analysis' own start week (the previous one on a Sunday).
#include "tools/cli_analysis.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "content/AndroidAnalysisHelper.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"

namespace {

struct AnalysisOptions {
    std::string procedure, api, web, home, id, password;
    bool production = false;
    int child = 0;
    bool hasChild = false;
    int bookIndex = 0;
    std::string season = "1";
    bool reselect = false;  // --book-index, --season or --initialize given
    bool initialize = false;
    int week = 0;
    bool hasWeek = false;
};

int usage() {
    std::fprintf(stderr,
                 "usage: parents-cli analysis --procedure URL --api URL --web URL --home DIR\n"
                 "                            --id ID --password PASSWORD [--production]\n"
                 "                            --child CUSTOMER_NO [--book-index N] [--season 1|2]\n"
                 "                            [--week OFFSET] [--initialize]\n");
    return 2;
}

// A whole decimal number that fits an int; nothing else.
bool toInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < -2147483647L - 1 || parsed > 2147483647L) return false;
    value = static_cast<int>(parsed);
    return true;
}

bool parse(int argc, char** argv, AnalysisOptions& o) {
    std::map<std::string, std::string*> texts = {
        {"--procedure", &o.procedure}, {"--api", &o.api}, {"--web", &o.web},
        {"--home", &o.home},           {"--id", &o.id},   {"--password", &o.password}};
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--production") {
            o.production = true;
            continue;
        }
        if (flag == "--initialize") {
            o.initialize = o.reselect = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        auto text = texts.find(flag);
        if (text != texts.end()) {
            *text->second = value;
        } else if (flag == "--child") {
            if (!toInt(value, o.child)) return false;
            o.hasChild = true;
        } else if (flag == "--book-index") {
            if (!toInt(value, o.bookIndex)) return false;
            o.reselect = true;
        } else if (flag == "--season") {
            if (value != "1" && value != "2") return false;
            o.season = value;
            o.reselect = true;
        } else if (flag == "--week") {
            if (!toInt(value, o.week)) return false;
            o.hasWeek = true;
        } else {
            return false;
        }
    }
    return !o.procedure.empty() && !o.api.empty() && !o.web.empty() && !o.home.empty() &&
           !o.id.empty() && o.hasChild;
}

// Waits without drawing anything until the facade's process finished or
// failed. Returns the error text; empty on success.
std::string waitQuietly() {
    DataInterface* facade = DataInterface::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) {
            facade->clearErrorMessage();
            return error;
        }
        if (total > 0 && done >= total) return std::string();
        if (std::chrono::steady_clock::now() > deadline) return "no answer within 60 seconds";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool isChildOfFamily(int customerNo) {
    for (const Customer& child : DataInterface::getInstance()->getActiveCustomerList())
        if (child.customer_no == customerNo) return true;
    return false;
}

// Pads a UTF-8 text to a column width, counting a Hangul syllable (or any
// other character of three or more bytes) as two columns.
std::string padColumns(const std::string& text, size_t width) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return columns >= width ? text + " " : text + std::string(width - columns, ' ');
}

void printLine(const char* name, const std::string& text) { std::printf("%s\t%s\n", name, text.c_str()); }

int analyse(const AnalysisOptions& o);

}  // namespace

int runAnalysisCommand(int argc, char** argv) {
    AnalysisOptions o;
    if (!parse(argc, argv, o)) return usage();
    try {
        return analyse(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

namespace {

int analyse(const AnalysisOptions& o) {
    if (!prepareFacade(o.home, o.procedure, o.api, o.web, o.production)) return 1;
    DataInterface* facade = DataInterface::getInstance();
    facade->checkAppVersion();
    std::string error = waitQuietly();
    if (!error.empty()) {
        std::fprintf(stderr, "version check failed: %s\n", error.c_str());
        return 1;
    }
    facade->startLogin(o.id, o.password);
    error = waitQuietly();
    if (!error.empty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", error.c_str());
        return 1;
    }
    if (!isChildOfFamily(o.child)) {
        std::fprintf(stderr, "unknown child: customer no. %d is not a child of this family\n", o.child);
        return 1;
    }
    facade->setCurrentCustomerInfo(o.child);

    // The first use runs the analysis as the screens' first call does.
    AndroidAnalysisHelper* analysis = AndroidAnalysisHelper::getInstance();
    if (o.reselect) {
        analysis->setHelperInitialize(o.initialize);
        analysis->setCurrentSeasonCode(o.season);
        analysis->setCurrentIndex(o.bookIndex);
        analysis->setAnalysisData();
    }
    if (o.hasWeek) {
        analysis->setWeekOffset(o.week);
        analysis->setWeekData();
    }

    printLine("thumb", analysis->getThumbPathJson());
    printLine("recent", analysis->getRecentActivityJson());
    printLine("word", analysis->getWordJson());
    printLine("sentence", analysis->getSentenceJson());
    printLine("result", analysis->getResultJson());
    printLine("activity", analysis->getActivityResultJson());
    printLine("activity_graph", analysis->getActivityGraphJson());
    printLine("goal_graph", analysis->getGoalGraphJson());
    printLine("day_of_week", analysis->getDayOfWeekJson());
    printLine("title", analysis->getTitle());
    return 0;
}

}  // namespace

void printThisWeek() {
    DataInterface* facade = DataInterface::getInstance();
    const std::vector<Customer> children = facade->getActiveCustomerList();
    const Customer selected = facade->getCurrentCustomerInfo();
    if (children.empty()) {
        std::printf("\nThis week\n  (no child)\n");
        return;
    }
    facade->setCurrentCustomerInfo(children.front().customer_no);
    AndroidAnalysisHelper* analysis = AndroidAnalysisHelper::getInstance();
    analysis->setWeekOffset(0);
    bool titled = false;
    for (const Customer& child : children) {
        facade->setCurrentCustomerInfo(child.customer_no);
        analysis->setWeekData();
        if (!titled) {
            std::printf("\nThis week %s (minutes per day, both seasons)\n", analysis->getTitle().c_str());
            std::printf("  %s Mon  Tue  Wed  Thu  Fri  Sat  Sun  total\n", padColumns("", 18).c_str());
            titled = true;
        }
        int minutes[7] = {0, 0, 0, 0, 0, 0, 0};  // by weekday, 0 = Sunday
        for (const auto* season : {&analysis->getWeekStudySeason1(), &analysis->getWeekStudySeason2()})
            for (const ResultStudy& day : *season)
                if (day.dayOfWeek >= 0 && day.dayOfWeek <= 6) minutes[day.dayOfWeek] += day.current_study_time;
        std::string row;
        int total = 0;
        for (int i = 0; i < 7; ++i) {
            const int weekday = (i + 1) % 7;
            char cell[16];
            std::snprintf(cell, sizeof cell, " %4d", minutes[weekday]);
            row += cell;
            total += minutes[weekday];
        }
        std::printf("  %s%s  %5d\n",
                    padColumns(child.name + " (" + std::to_string(child.customer_no) + ")", 16).c_str(),
                    row.c_str(), total);
    }
    if (selected.customer_no != 0) facade->setCurrentCustomerInfo(selected.customer_no);
}

bool prepareFacade(const std::string& home, const std::string& procedure, const std::string& api,
                   const std::string& web, bool production) {
    if (!engine::FileUtils::getInstance()->createDirectory(home)) {
        std::fprintf(stderr, "cannot create the home folder %s\n", home.c_str());
        return false;
    }
    settings::setServerUrls(procedure, api, web);
    settings::setWritableDir(home);
    DataInterface::getInstance()->versionSetting(!production);
    return true;
}
