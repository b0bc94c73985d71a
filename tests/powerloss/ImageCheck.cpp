// The checks of one image after a cut, in the order the device lives them:
//   1. unreadable: the working database of the image, opened as it lies
//      (a copy, so that the core still starts on the untouched image),
//      fails SQLite's integrity check;
//   2. the core starts on the image (the store opens and tidies up);
//   3. lost: a device write whose call had returned before the cut has no
//      effect in the store (its item neither offline nor uploaded);
//   4. damaged: a book the store marks downloaded whose files differ from
//      the package's (compared with a clean download in the reference home);
//   5. the next sign-in runs; then 3 and 4 again;
//   6. recovery: the sign-in must succeed and end with a clean sign-in's
//      rows: every table of the reference home (a clean sign-in into an
//      empty home, made after the scenario) holds the same rows, leaving out
//      local keys, download dates and the rows of the device writes.
// Prints one line per finding and last "summary U L B R" (R is 0 or 1).
#include "tests/powerloss/ImageCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/BookFolder.h"
#include "store/DBInterface.h"
#include "tests/powerloss/DeviceWrites.h"
#include "tests/powerloss/Host.h"

namespace fs = std::filesystem;

namespace powerloss {

namespace {

struct Connection {
    sqlite3* db = nullptr;
    Connection(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const unsigned char* text = sqlite3_column_text(statement, c);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "\x01null");
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return out;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// "" when the database at `path` passes the integrity check, or still
// holds the damage planted before the scenario (which the core must mend).
std::string unreadable(const std::string& home) {
    const std::string path = home + "wrenny.sqlite";
    if (!fs::exists(path)) return "";
    if (readAll(path).compare(0, sizeof kPlantedDamage - 1, kPlantedDamage) == 0) return "";
    const fs::path copy = home.substr(0, home.size() - 1) + ".integrity";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy_file(path, copy / "wrenny.sqlite");
    // The logs belong to the database: a hot rollback journal or a log
    // still to be checkpointed completes what the file alone holds.
    for (const char* log : {"-wal", "-journal"})
        if (fs::exists(path + log)) fs::copy_file(path + log, copy / (std::string("wrenny.sqlite") + log));
    std::string verdict;
    {
        Connection c((copy / "wrenny.sqlite").string(), SQLITE_OPEN_READWRITE);
        const auto result = c.db ? rows(c.db, "PRAGMA integrity_check") : decltype(rows(nullptr, "")){};
        verdict = result.empty() ? "cannot be read" : result[0][0] == "ok" ? "" : result[0][0];
        if (verdict.empty() && c.db && rows(c.db, "select name from sqlite_master where name = 'product_info'").empty())
            verdict = "holds no tables";
    }
    fs::remove_all(copy);
    return verdict;
}

struct Item {
    std::string kind, key;
};

std::vector<Item> returnedBefore(const std::string& journal, unsigned long long cut) {
    std::vector<Item> items;
    std::ifstream in(journal);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
        if (f.size() == 4 && f[0] == "item" && std::strtoull(f[3].c_str(), nullptr, 10) < cut)
            items.push_back({f[1], f[2]});
    }
    return items;
}

// Keys of the items that have no effect in the home's store.
std::set<std::string> lostItems(const std::string& home, const std::vector<Item>& items, bool afterSignIn,
                                const char* when) {
    std::set<std::string> lost;
    if (items.empty()) return lost;
    Connection c(home + "wrenny.sqlite", SQLITE_OPEN_READONLY);
    for (const Item& item : items) {
        const DeviceKind* kind = deviceKind(item.kind);
        if (afterSignIn && kind && !kind->afterSignIn) continue;
        if (c.db && kind && kind->present(c.db, item.key)) continue;
        lost.insert(item.key);
        std::printf("lost %s %s (%s)\n", item.kind.c_str(), item.key.c_str(), when);
    }
    return lost;
}

// Codes of the books marked downloaded whose files differ from the reference's.
std::set<std::string> damagedBooks(const std::string& home, const std::string& reference, const char* when) {
    std::set<std::string> damaged;
    Connection c(home + "wrenny.sqlite", SQLITE_OPEN_READONLY);
    if (!c.db) return damaged;
    for (const auto& row : rows(c.db, "select product_code, season_code, product_url from product_info "
                                      "where download_dt <> ''")) {
        const std::string folder = books::folderName(std::atoi(row[1].c_str()), row[2]);
        const fs::path expected = reference + folder, actual = home + folder;
        std::string what;
        if (!fs::is_directory(expected)) {
            what = "the reference holds no such book";
        } else {
            for (const auto& e : fs::recursive_directory_iterator(expected)) {
                if (!e.is_regular_file() || e.path().filename() == books::kCompleteMarker) continue;
                const fs::path mine = actual / fs::relative(e.path(), expected);
                if (!fs::is_regular_file(mine)) what = "missing " + mine.string();
                else if (readAll(mine) != readAll(e.path())) what = "differs: " + mine.string();
                if (!what.empty()) break;
            }
        }
        if (what.empty()) continue;
        damaged.insert(row[0]);
        std::printf("damaged %s %s (%s)\n", row[0].c_str(), what.c_str(), when);
    }
    return damaged;
}

// Rows of the device writes are left out of the comparison, as are the
// columns that hold local keys or local dates.
const std::map<std::string, std::string>& deviceRows() {
    static const std::map<std::string, std::string> where = {
        {"portfolio", "message like 'pl:%'"},
        {"portfolio_resource", "pf_seq in (select seq from portfolio where message like 'pl:%')"},
        {"message_praise", "message like 'pl:%'"},
        {"message_chat", "message like 'pl:%'"},
        {"memo", "message like 'pl:%'"},
        // Visits made on the device are for the product "PL" (the server's
        // copy of an uploaded one carries no message).
        {"visit_report", "message like 'pl:%' or product_code = 'PL'"},
        {"visit_result", "report_item_code like 'pl:%' or product_code = 'PL'"},
    };
    return where;
}

std::vector<std::string> tableRows(sqlite3* db, const std::string& table) {
    std::string columns;
    for (const auto& info : rows(db, "PRAGMA table_info(\"" + table + "\")")) {
        const std::string& name = info[1];
        if (name == "seq" || name == "pf_seq" || name == "vr_seq" || name == "download_dt") continue;
        columns += (columns.empty() ? "" : ", ") + ("\"" + name + "\"");
    }
    if (columns.empty()) return {};
    std::string sql = "select " + columns + " from \"" + table + "\"";
    auto excluded = deviceRows().find(table);
    if (excluded != deviceRows().end()) sql += " where not (" + excluded->second + ")";
    std::vector<std::string> out;
    for (const auto& row : rows(db, sql)) {
        std::string joined;
        for (const auto& v : row) joined += v + "\x1f";
        out.push_back(joined);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "" when the home holds the reference's rows.
std::string rowDifference(const std::string& home, const std::string& reference) {
    Connection mine(home + "wrenny.sqlite", SQLITE_OPEN_READONLY), clean(reference + "wrenny.sqlite", SQLITE_OPEN_READONLY);
    if (!mine.db || !clean.db) return "a database cannot be opened";
    std::string differences;
    for (const auto& t : rows(clean.db, "select name from sqlite_master where type = 'table' and name not like "
                                        "'sqlite_%' and name not like 'LOCAL_%' order by name")) {
        const auto a = tableRows(mine.db, t[0]), b = tableRows(clean.db, t[0]);
        if (a == b) continue;
        std::vector<std::string> extra, missing;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(extra));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(missing));
        std::string example = !missing.empty() ? "missing " + missing[0] : "extra " + extra[0];
        std::replace(example.begin(), example.end(), '\x1f', '|');
        differences += t[0] + ": " + std::to_string(a.size()) + " rows, a clean sign-in " +
                       std::to_string(b.size()) + " (" + example.substr(0, 160) + "); ";
    }
    return differences;
}

}  // namespace

int checkImage(const std::string& home, const std::string& reference, const std::string& journal,
            unsigned long long cut, const std::string& procedure, const std::string& api, const std::string& web) {
    std::string ref = reference;
    if (ref.back() != '/') ref += '/';
    const std::string damage = unreadable(home);
    if (!damage.empty()) std::printf("unreadable %s\n", damage.c_str());

    const std::vector<Item> items = returnedBefore(journal, cut);
    std::set<std::string> lost, damaged;
    std::string recovery;
    if (!prepareFacade(home, procedure, api, web)) recovery = "the home cannot be used";
    try {
        if (recovery.empty()) DBInterface::getInstance();
    } catch (const std::exception& e) {
        recovery = std::string("the store did not open: ") + e.what();
    }
    if (recovery.empty()) {
        lost = lostItems(home, items, false, "as the core starts");
        damaged = damagedBooks(home, ref, "as the core starts");
        recovery = signIn();
        const std::set<std::string> later = lostItems(home, items, true, "after the next sign-in");
        lost.insert(later.begin(), later.end());
        const std::set<std::string> laterBooks = damagedBooks(home, ref, "after the next sign-in");
        damaged.insert(laterBooks.begin(), laterBooks.end());
        if (recovery.empty()) recovery = rowDifference(home, ref);
    }
    if (!recovery.empty()) std::printf("recovery failed: %s\n", recovery.c_str());
    std::printf("summary %d %zu %zu %d\n", damage.empty() ? 0 : 1, lost.size(), damaged.size(),
                recovery.empty() ? 0 : 1);
    return 0;
}

}  // namespace powerloss
