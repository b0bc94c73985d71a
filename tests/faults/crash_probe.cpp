// crash-probe: the helper of the crash loop. It makes items on the device the
// way the screens do, and inspects a working database that a killed process
// left behind.
//
//   crash-probe offline --home DIR --tag TAG --count N --list FILE
//       Makes N praise messages and one free portfolio (with a small
//       picture) for every child stored in DIR, all marked with TAG, and
//       appends one line "kind<TAB>message" per item to FILE.
//   crash-probe check --home DIR [--list FILE]
//       Prints "integrity <result>" (PRAGMA integrity_check, or "ok" when no
//       database exists yet), then for every item of FILE one line
//       "offline|uploaded|lost<TAB>kind<TAB>message". Exit 0 when the
//       database is sound and no item is lost, 1 otherwise.
//   crash-probe counts --home DIR
//       Prints "table<TAB>rows" for every table but the key counters.
//   crash-probe digest --home DIR
//       Prints "table<TAB>rows<TAB>digest<TAB>bad" for the same tables: a
//       hash of every row in rowid order (equal digests: the same rows) and
//       the number of text values that are not valid UTF-8.
//
// The inspections open the file read-only with SQLite itself, so that they
// see exactly what is on disk and change nothing.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/IFHelper.h"
#include "base/Settings.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace {

struct Args {
    std::string command, home, tag, list;
    int count = 1;
};

bool parse(int argc, char** argv, Args& a) {
    if (argc < 2) return false;
    a.command = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--home") a.home = value;
        else if (flag == "--tag") a.tag = value;
        else if (flag == "--list") a.list = value;
        else if (flag == "--count") a.count = std::atoi(value.c_str());
        else return false;
    }
    if ((argc - 2) % 2 != 0 || a.home.empty()) return false;
    if (a.command == "offline") return !a.tag.empty() && !a.list.empty() && a.count > 0;
    return a.command == "check" || a.command == "counts" || a.command == "digest";
}

std::string databasePath(const std::string& home) {
    return home + (home.back() == '/' ? "" : "/") + "wrenny.sqlite";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A read-only connection that closes itself.
struct ReadOnly {
    sqlite3* db = nullptr;
    explicit ReadOnly(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~ReadOnly() { sqlite3_close(db); }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    // Runs a statement and returns its rows as texts.
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::string& bound = std::string(),
                                               bool* failed = nullptr) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            if (failed) *failed = true;
            return out;
        }
        if (!bound.empty()) sqlite3_bind_text(st, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(row);
        }
        if (rc != SQLITE_DONE && failed) *failed = true;
        sqlite3_finalize(st);
        return out;
    }
};

int offline(const Args& a) {
    settings::setWritableDir(a.home);
    DataInterface* facade = DataInterface::getInstance();
    DBInterface* store = DBInterface::getInstance();
    // Every child stored, whoever the parent is: the numbers are read from the
    // file, the records through the store as the screens get them.
    std::vector<Customer> all;
    {
        ReadOnly db(databasePath(settings::writableDir()));
        for (const auto& row : db.rows("select distinct customer_no from customer order by customer_no"))
            all.push_back(store->getCustomer(std::atoi(row[0].c_str())));
    }
    std::ofstream list(a.list, std::ios::app);
    const std::string folder = settings::writableDir() + "probe-files/";
    mkdir(folder.c_str(), 0755);
    // Items made by an earlier call may still be offline: start in a second
    // of our own, so that no two portfolios of a child share a creation second.
    const std::string started = IFHelper::getCurrentDate(true);
    while (IFHelper::getCurrentDate(true) == started)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int made = 0;
    for (const Customer& child : all) {
        for (int i = 0; i < a.count; ++i) {
            const std::string praise = IFHelper::format("%s praise %d/%d", a.tag.c_str(), child.customer_no, i);
            facade->putMessagePraise(child, praise, "Y");
            list << "praise\t" << praise << "\n";
            ++made;
        }
        // One portfolio per child and call: the upload answer finds its
        // portfolio by child, unit and creation second, so two made in the
        // same second cannot be told apart.
        {
            const int i = 0;
            const std::string name = IFHelper::format("%s-%d-%d.jpg", a.tag.c_str(), child.customer_no, i);
            {
                std::ofstream picture(folder + name, std::ios::binary);
                picture << "\xFF\xD8\xFF\xE0 picture of " << name << "\xFF\xD9";
            }
            const std::string message = IFHelper::format("%s portfolio %d/%d", a.tag.c_str(), child.customer_no, i);
            facade->putFreePortfolio(child, message, {name}, {folder + name}, RESOURCE_IMAGE);
            list << "portfolio\t" << message << "\n";
            ++made;
        }
    }
    std::printf("made %d items for %zu children\n", made, all.size());
    return made > 0 ? 0 : 1;
}

int check(const Args& a) {
    const std::string path = databasePath(a.home);
    if (!exists(path)) {
        std::printf("integrity ok (no database yet)\n");
        return 0;
    }
    ReadOnly db(path);
    bool failed = false;
    auto integrity = db.rows("PRAGMA integrity_check", std::string(), &failed);
    std::string verdict = failed || integrity.empty() ? "unreadable" : integrity[0][0];
    std::printf("integrity %s\n", verdict.c_str());
    int lost = 0;
    if (!a.list.empty()) {
        std::ifstream list(a.list);
        std::string line;
        while (std::getline(list, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            const std::string kind = line.substr(0, tab), message = line.substr(tab + 1);
            const char* table = kind == "praise" ? "message_praise" : "portfolio";
            auto found = db.rows(IFHelper::format("select upload_seq from %s where message = ?", table), message);
            std::string state = "lost";
            for (const auto& row : found) {
                if (std::atoi(row[0].c_str()) > 0) state = "uploaded";
                else if (state == "lost") state = "offline";
            }
            if (state == "lost") ++lost;
            std::printf("%s\t%s\t%s\n", state.c_str(), kind.c_str(), message.c_str());
        }
    }
    return verdict == "ok" && lost == 0 ? 0 : 1;
}

// The tables of the database but the key counters, by name.
std::vector<std::vector<std::string>> tablesOf(ReadOnly& db) {
    return db.rows("select name from sqlite_master where type = 'table' and "
                   "name <> 'sqlite_sequence' and name not like 'sqlite_stat%' order by name");
}

int counts(const Args& a) {
    ReadOnly db(databasePath(a.home));
    if (!db.db) {
        std::fprintf(stderr, "no database in %s\n", a.home.c_str());
        return 1;
    }
    for (const auto& t : tablesOf(db)) {
        auto n = db.rows("select count(*) from \"" + t[0] + "\"");
        std::printf("%s\t%s\n", t[0].c_str(), n.empty() ? "?" : n[0][0].c_str());
    }
    return 0;
}

bool validUtf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                   : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = s[i + k];
            unsigned char low = 0x80, high = 0xBF;
            if (k == 1 && c == 0xE0) low = 0xA0;
            if (k == 1 && c == 0xED) high = 0x9F;
            if (k == 1 && c == 0xF0) low = 0x90;
            if (k == 1 && c == 0xF4) high = 0x8F;
            if (d < low || d > high) return false;
        }
        i += len;
    }
    return true;
}

int digest(const Args& a) {
    ReadOnly db(databasePath(a.home));
    if (!db.db) {
        std::fprintf(stderr, "no database in %s\n", a.home.c_str());
        return 1;
    }
    for (const auto& t : tablesOf(db)) {
        sqlite3_stmt* st = nullptr;
        unsigned long long hash = 1469598103934665603ULL;
        long rows = 0, bad = 0;
        if (sqlite3_prepare_v2(db.db, ("select * from \"" + t[0] + "\" order by rowid").c_str(), -1, &st,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const unsigned char* text = sqlite3_column_text(st, c);
                    const int size = sqlite3_column_bytes(st, c);
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT && !validUtf8(text, size_t(size))) ++bad;
                    for (int i = 0; i < size; ++i) hash = (hash ^ text[i]) * 1099511628211ULL;
                    hash = (hash ^ 0x1F) * 1099511628211ULL;  // column separator
                }
                hash = (hash ^ 0x1E) * 1099511628211ULL;  // row separator
            }
        }
        sqlite3_finalize(st);
        std::printf("%s\t%ld\t%016llx\t%ld\n", t[0].c_str(), rows, hash, bad);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (!parse(argc, argv, a)) {
        std::fprintf(stderr,
                     "usage: crash-probe offline --home DIR --tag TAG --count N --list FILE\n"
                     "       crash-probe check --home DIR [--list FILE]\n"
                     "       crash-probe counts --home DIR\n"
                     "       crash-probe digest --home DIR\n");
        return 2;
    }
    if (a.command == "offline") return offline(a);
    if (a.command == "check") return check(a);
    if (a.command == "digest") return digest(a);
    return counts(a);
}
