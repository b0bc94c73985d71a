// parents-cli: a command-line host of the core, for running it end to end on a
// workstation. `sync` points the core at three servers, runs the version check
// and the sign-in through the facade exactly as the screens do (start, then
// poll the process state), draws the progress, and prints a summary of what
// the store then holds, read back through the facade.
//
//   parents-cli sync --procedure URL --api URL --web URL --home DIR
//                    --id ID --password PASSWORD [--production]
//                    [--download BOOK_CODE|all]
//
// Exit status 0 when both processes finished, 1 with the error text on a
// failure, 2 on a usage error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"
#include "tools/cli_analysis.h"
#include "tools/cli_download.h"

namespace {

struct Options {
    std::string procedure, api, web, home, id, password;
    std::string download;  // a product code or "all"; empty: no download
    bool production = false;
};

int usage() {
    std::fprintf(stderr,
                 "usage: parents-cli sync --procedure URL --api URL --web URL --home DIR\n"
                 "                        --id ID --password PASSWORD [--production]\n"
                 "                        [--download BOOK_CODE|all]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2 || std::strcmp(argv[1], "sync") != 0) return false;
    std::map<std::string, std::string*> valued = {
        {"--procedure", &o.procedure}, {"--api", &o.api},   {"--web", &o.web},
        {"--home", &o.home},           {"--id", &o.id},     {"--password", &o.password},
        {"--download", &o.download}};
    for (int i = 2; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--production") {
            o.production = true;
            continue;
        }
        auto it = valued.find(flag);
        if (it == valued.end() || i + 1 >= argc) return false;
        *it->second = argv[++i];
    }
    return !o.procedure.empty() && !o.api.empty() && !o.web.empty() && !o.home.empty() &&
           !o.id.empty();
}

// Polls the process state as the screens do, drawing a progress bar, until
// the process finished or failed. Every request of the library ends at its
// own deadline, so no wait of this host's own is needed, and what the user
// sees is the library's failure text. Returns the error text; empty on
// success.
std::string follow(const char* title) {
    DataInterface* facade = DataInterface::getInstance();
    const bool terminal = isatty(fileno(stdout));
    int lastPercent = -1;
    for (;;) {
        int done = 0, total = 0;
        std::string error;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) {
            if (lastPercent >= 0) std::printf("\n");
            facade->clearErrorMessage();
            return error;
        }
        const int percent = total > 0 ? static_cast<int>(static_cast<float>(done) /
                                                         static_cast<float>(total) * 100) : 0;
        if (percent != lastPercent) {
            const int filled = percent > 100 ? 20 : percent / 5;
            std::printf("%s%-14s [%s%s] %3d%% (%d/%d)%s", terminal ? "\r" : "", title,
                        std::string(filled, '#').c_str(), std::string(20 - filled, ' ').c_str(),
                        percent, done, total, terminal ? "" : "\n");
            std::fflush(stdout);
            lastPercent = percent;
        }
        if (total > 0 && done >= total) {
            if (terminal) std::printf("\n");
            return std::string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string duration(int seconds) { return IFHelper::getDuration(seconds); }

// Pads a UTF-8 text to a column width, counting a Hangul syllable (or any
// other character of three or more bytes) as two columns.
std::string pad(const std::string& text, size_t width) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return columns >= width ? text + " " : text + std::string(width - columns, ' ');
}

// The first day of the six-week grid that shows this month: the Sunday on or
// before the 1st.
std::vector<MonthlyScheduleList> monthGrid(int& year, int& month) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    std::tm first{};
    first.tm_year = local.tm_year;
    first.tm_mon = local.tm_mon;
    first.tm_mday = 1;
    first.tm_hour = 12;
    first.tm_isdst = -1;
    std::mktime(&first);
    std::vector<MonthlyScheduleList> days;
    for (int i = 0; i < 42; ++i) {
        std::tm day = first;
        day.tm_mday = 1 - first.tm_wday + i;
        day.tm_isdst = -1;
        std::mktime(&day);
        MonthlyScheduleList entry;
        entry.date = IFHelper::format("%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1,
                                      day.tm_mday);
        days.push_back(entry);
    }
    return days;
}

void printSummary() {
    DataInterface* facade = DataInterface::getInstance();
    const std::string now = IFHelper::getCurrentDate(true);

    std::printf("\nParent %s (no. %d), teacher %s (no. %d)\n", facade->getParentName().c_str(),
                facade->getParentNo(), facade->getTeacherName().c_str(), facade->getTeacherNo());

    std::vector<Customer> children = facade->getActiveCustomerList();
    std::printf("\nChildren (%zu)\n", children.size());
    for (const Customer& child : children) {
        std::string parents;
        for (const UserInfo& parent : child.user_info_arr)
            parents += (parents.empty() ? "" : ", ") + parent.p_name;
        std::printf("  %s no. %-6d age %-2d parents: %s\n", pad(child.name, 10).c_str(),
                    child.customer_no, child.age, parents.c_str());
    }

    std::vector<ProductInfo> books = facade->getProductInfoList();
    std::printf("\nBooks (%zu)\n", books.size());
    for (const ProductInfo& book : books) {
        std::printf("  %-10s %-28s season %d  %s\n", book.product_code.c_str(),
                    book.product_name.c_str(), book.season_code,
                    book.download_dt.empty() ? "not downloaded"
                                             : ("downloaded " + book.download_dt).c_str());
    }

    std::printf("\nLatest study\n");
    for (const Customer& child : children) {
        ResultStudy recent = facade->getRecentResultStudy(child.customer_no, "");
        if (recent.product_code.empty()) {
            std::printf("  %s no study yet\n", pad(child.name, 10).c_str());
            continue;
        }
        // The latest result carries the sums over all results of its book.
        ResultCountTime last = facade->getLastResultInfo(child.customer_no, recent.product_code);
        std::printf("  %s %s day %d \"%s\" ended %s; took %s, book total %s in %d runs\n",
                    pad(child.name, 10).c_str(), recent.product_code.c_str(), recent.day_order,
                    recent.study_title.c_str(), recent.end_dt.c_str(),
                    duration(last.lastStudyTime).c_str(),
                    duration(recent.total_study_time).c_str(), recent.total_study_count);
    }

    std::printf("\nPortfolios\n");
    for (const Customer& child : children) {
        std::vector<Portfolio> portfolios = facade->getCustomerPortfolioList(child.customer_no);
        size_t media = 0;
        int hearts = 0;
        for (const Portfolio& p : portfolios) {
            media += p.arrResource.size();
            hearts += p.share_heart_count;
        }
        std::printf("  %s %zu portfolios, %zu media, %d hearts\n", pad(child.name, 10).c_str(),
                    portfolios.size(), media, hearts);
    }

    std::printf("\nUnread chats\n");
    for (const Customer& child : children) {
        size_t unread = facade->getUnreadChatList(child.customer_no, facade->getParentNo()).size();
        std::printf("  %s %zu unread\n", pad(child.name, 10).c_str(), unread);
    }

    std::vector<Notice> notices = DBInterface::getInstance()->getNoticeList();
    std::printf("\nNotices (%zu)\n", notices.size());
    for (const Notice& notice : notices)
        std::printf("  #%-4d %s  %s\n", notice.notice_seq, notice.create_dt.c_str(),
                    notice.title.c_str());

    std::printf("\nNext visits\n");
    for (const Customer& child : children) {
        std::string next;
        for (const VisitReport& visit : facade->getCustomerVisitReportList(child.customer_no, ""))
            if (visit.regist_dt > now && (next.empty() || visit.regist_dt < next))
                next = visit.regist_dt;
        std::printf("  %s %s\n", pad(child.name, 10).c_str(), next.empty() ? "none planned" : next.c_str());
    }

    int year = 0, month = 0;
    std::vector<MonthlyScheduleList> days = monthGrid(year, month);
    facade->getMonthlySchedule(days);
    std::printf("\nSchedule %04d-%02d (visits per day)\n", year, month);
    std::printf("   Sun   Mon   Tue   Wed   Thu   Fri   Sat\n");
    for (int week = 0; week < 6; ++week) {
        std::string line;
        for (int d = 0; d < 7; ++d) {
            const MonthlyScheduleList& day = days[week * 7 + d];
            const int dayNo = std::atoi(day.date.c_str() + 8);
            const bool inMonth = std::atoi(day.date.c_str() + 5) == month;
            std::string cell = inMonth ? IFHelper::format("%2d", dayNo) : " .";
            cell += day.schedules.empty() ? "   " : IFHelper::format("(%zu)", day.schedules.size());
            line += IFHelper::format(" %-5s", cell.c_str());
        }
        std::printf("%s\n", line.c_str());
    }
    size_t listed = 0;
    for (const MonthlyScheduleList& day : days)
        for (const ScheduleDayInfo& visit : day.schedules) {
            std::printf("  %s %s %s\n", visit.regist_dt.c_str(), pad(visit.customer_name, 10).c_str(),
                        visit.message.c_str());
            ++listed;
        }
    if (listed == 0) std::printf("  (no visit with a schedule note in these six weeks)\n");
    printThisWeek();
}

int sync(const Options& o) {
    if (!prepareFacade(o.home, o.procedure, o.api, o.web, o.production)) return 1;
    DataInterface* facade = DataInterface::getInstance();
    std::printf("servers: %s (%s)\nworking database: %s\n",
                o.production ? "production" : "development", o.api.c_str(),
                (settings::writableDir() + "wrenny.sqlite").c_str());

    facade->checkAppVersion();
    std::string error = follow("version check");
    if (!error.empty()) {
        std::fprintf(stderr, "version check failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("newest app version %s (%s)\n", facade->getAppVersion().c_str(),
                facade->getAppUrl().c_str());

    facade->startLogin(o.id, o.password);
    error = follow("sign-in");
    if (!error.empty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", error.c_str());
        return 1;
    }
    printSummary();
    if (!o.download.empty()) return downloadBooks(o.download);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "analysis") == 0) {
        const int status = runAnalysisCommand(argc, argv);
        std::fflush(stdout);
        std::_Exit(status);
    }
    Options options;
    if (!parse(argc, argv, options)) return usage();
    try {
        return sync(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
