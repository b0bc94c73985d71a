// fault-host: runs one server exchange of the core the way a screen does
// (start it, then poll the process state until it finished or failed) and
// reports how it ended, for the fault matrix.
//
//   fault-host OP --procedure URL --api URL --web URL --home DIR
//              [--id ID --password PASSWORD] [--file PATH] [--deadline SECONDS]
//              [--test-sleep-forever 1]
//   OP: version | signin | chat | visit | settings | upload
//
// Prints "ok" and exits 0 when the exchange finished; prints
// "error<TAB><text>" and "cause<TAB><the failure cause>" and exits 1 when it
// failed with an error text; exits 3
// when neither happened within the host's own limit (a hang), 2 on bad
// arguments. chat, visit, settings and upload act for the first stored child
// of a synced home. --test-sleep-forever makes the host stand still before
// it does anything (a stuck host, for the test of the matrix's deadline).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "engine/FileUtils.h"
#include "store/DBInterface.h"

namespace {

struct Options {
    std::string op, procedure, api, web, home, id = "demo", password = "demo1234", file, deadline, sleepForever;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.op = argv[1];
    std::map<std::string, std::string*> valued = {
        {"--procedure", &o.procedure}, {"--api", &o.api}, {"--web", &o.web}, {"--home", &o.home},
        {"--id", &o.id}, {"--password", &o.password}, {"--file", &o.file},
        {"--deadline", &o.deadline}, {"--test-sleep-forever", &o.sleepForever}};
    for (int i = 2; i < argc; i += 2) {
        auto it = valued.find(argv[i]);
        if (it == valued.end() || i + 1 >= argc) return false;
        *it->second = argv[i + 1];
    }
    static const char* ops[] = {"version", "signin", "chat", "visit", "settings", "upload"};
    bool known = false;
    for (const char* op : ops) known |= o.op == op;
    return known && !o.procedure.empty() && !o.api.empty() && !o.web.empty() && !o.home.empty();
}

enum class Outcome { Finished, Failed, Hung };

// Polls like a screen until the process finished or failed. The limit is far
// above every deadline of the library, so running into it means a hang.
Outcome follow(std::string& error) {
    DataInterface* facade = DataInterface::getInstance();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
        int done = 0, total = 0;
        facade->backgroundProcessState(done, total, error);
        if (!error.empty()) return Outcome::Failed;
        if (total > 0 && done >= total) return Outcome::Finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Outcome::Hung;
}

int firstStoredChild(const std::string& home) {
    sqlite3* db = nullptr;
    int number = 0;
    const std::string path = home + (home.back() == '/' ? "" : "/") + "wrenny.sqlite";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select min(customer_no) from customer", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            number = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return number;
}

// With FAULT_HOST_SETTLE_MS set, the host stays that long after the exchange
// ended before it reports and exits, so that the requests the exchange had
// queued are all sent: the request records of two builds then hold no race
// between the worker's last requests and the end of the process
// (scripts/request-records.sh).
void settle() {
    const char* ms = std::getenv("FAULT_HOST_SETTLE_MS");
    if (ms != nullptr && std::atol(ms) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms)));
}

int run(const Options& o) {
    if (!o.sleepForever.empty()) {
        std::fprintf(stderr, "fault-host: sleeping forever (test switch)\n");
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    settings::setServerUrls(o.procedure, o.api, o.web);
    engine::FileUtils::getInstance()->createDirectory(o.home);
    settings::setWritableDir(o.home);
    if (!o.deadline.empty()) settings::setRequestDeadlineSeconds(std::atol(o.deadline.c_str()));
    DataInterface* facade = DataInterface::getInstance();
    facade->versionSetting(true);

    if (o.op == "version") {
        facade->checkAppVersion();
    } else if (o.op == "signin") {
        facade->startLogin(o.id, o.password);
    } else {
        // Sign-in state is not kept across processes: the child is the first
        // one stored in this home.
        Customer child = DBInterface::getInstance()->getCustomer(firstStoredChild(o.home));
        if (child.customer_no == 0) {
            std::printf("error\tno child stored in this home\n");
            return 1;
        }
        if (o.op == "chat") {
            MessageChat chat;
            chat.customer_no = child.customer_no;
            chat.user_no = child.user_no;
            chat.teacher_no = child.teacher_no;
            chat.message = "a chat from the fault matrix";
            chat.regist_dt = IFHelper::getCurrentDate(true);
            facade->uploadChatMessage(chat);
        } else if (o.op == "visit") {
            std::vector<VisitReport> visits = facade->getCustomerVisitReportList(child.customer_no, "");
            if (visits.empty()) {
                std::printf("error\tno visit report stored for the child\n");
                return 1;
            }
            facade->putVisitResultAndUpload(visits.front(), {"A01", "A02"}, {"1", "2"});
        } else if (o.op == "settings") {
            facade->uploadStudyConfigInfo(child.customer_no, STUDY_CONFIG_TYPE_DEFAULT);
        } else {
            facade->fileUpload(child.customer_no, o.file);
        }
    }
    std::string error;
    const Outcome outcome = follow(error);
    settle();
    switch (outcome) {
    case Outcome::Finished:
        std::printf("ok\n");
        return 0;
    case Outcome::Failed:
        std::printf("error\t%s\ncause\t%s\n", error.c_str(), facade->getFailureCause().c_str());
        return 1;
    case Outcome::Hung:
        std::printf("hung\n");
        return 3;
    }
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: fault-host version|signin|chat|visit|settings|upload --procedure URL "
                             "--api URL --web URL --home DIR [--id ID --password PW] [--file PATH]\n");
        return 2;
    }
    const int status = run(options);
    std::fflush(stdout);
    return status;
}
