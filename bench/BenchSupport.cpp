/*
 * Provides the measuring parts of the benchmarks: process-wide counts of commits and disk syncs, a
 * timed sign-in through the facade, and a floor that does bare fetching, parsing and inserting for
 * comparison. The sign-in starts the work, polls its progress and then waits for the HTTP worker's
 * queued completions, so that they do not spill into the next measurement. The floor takes its
 * server addresses from env().sandbox, which must be set first.
 */
#include "bench/BenchSupport.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bench/Replay.h"
#include "core/DataInterface.h"
#include "net/HTTPInterface.h"
#include "net/ResponseData.h"
#include "store/DBInterface.h"

namespace {

std::atomic<uint64_t> gCommits{0};
std::atomic<uint64_t> gSyncs{0};

int onCommit(void*) {
    gCommits.fetch_add(1, std::memory_order_relaxed);
    return 0;  // let the commit proceed
}

// SQLite calls this for each connection as it opens. A connection holds one commit hook, so code
// that sets another on it would end the counting there.
int registerHook(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, onCommit, nullptr);
    return SQLITE_OK;
}

// RTLD_NEXT searches the libraries after this executable; a default lookup would find the
// definitions below and make them call themselves.
template <class Fn>
Fn nextSymbol(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The process's own fsync and fdatasync: counted, then passed on. SQLite's
// library resolves them to these definitions of the executable.
extern "C" int fdatasync(int fd) {
    static auto real = nextSymbol<int (*)(int)>("fdatasync");
    gSyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}
extern "C" int fsync(int fd) {
    static auto real = nextSymbol<int (*)(int)>("fsync");
    gSyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}

namespace bench {

Environment& env() {
    static Environment e;
    return e;
}

uint64_t commitCount() { return gCommits.load(); }
uint64_t syncCount() { return gSyncs.load(); }

void installCounters() {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerHook));
}

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::atomic<bool> gSentinelDone{false};
void sentinel(ResponseData&) { gSentinelDone.store(true); }

// Waits until every completion queued before this call has run: a harmless
// request queued behind them has had its completion.
void drainWorker() {
    // Cleared before the request is queued; otherwise a fast completion could be wiped out and the
    // wait would run its full 60 seconds.
    gSentinelDone.store(false);
    HTTPInterface::getInstance()->getWordGameList(0, sentinel);
    const double deadline = nowSeconds() + 60;
    while (!gSentinelDone.load() && nowSeconds() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

double signInThroughFacade(const std::string& id, std::string& error) {
    DataInterface* facade = DataInterface::getInstance();
    facade->clearErrorMessage();
    const double start = nowSeconds();
    facade->startLogin(id, "demo1234");
    double end = start;
    for (;;) {
        int done = 0, total = 0;
        error.clear();
        facade->backgroundProcessState(done, total, error);
        end = nowSeconds();
        // The test for total > 0 keeps the loop going while no step is registered yet: 0 of 0
        // continues, 5 of 5 ends.
        if (!error.empty() || (total > 0 && done >= total)) break;
        if (end - start > 120) {
            error = "no end within 120 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Runs after the end time was taken, so this wait is not part of the result. It also runs
    // after an error or a timeout.
    drainWorker();
    return end - start;
}

void clearWorkingStore() {
    SQLite::Database db(DBInterface::getInstance()->getPath(), SQLite::OPEN_READWRITE);
    std::vector<std::string> tables;
    // The names are gathered first and the rows deleted afterwards in one transaction, so either
    // all these tables are emptied or none.
    SQLite::Statement query(db, "select name from sqlite_master where type='table' and "
                                "name not like 'sqlite_%' and name <> 'DB_VERSION'");
    while (query.executeStep()) tables.push_back(query.getColumn(0).getString());
    SQLite::Transaction t(db);
    for (const std::string& name : tables) db.exec("delete from \"" + name + "\"");
    // SQLite creates this table only with the first AUTOINCREMENT table; emptying it makes those
    // ids start from 1 again.
    if (db.tableExists("sqlite_sequence")) db.exec("delete from sqlite_sequence");
    t.commit();
    // Comes after the commit, as a checkpoint cannot run inside a transaction. It moves the log
    // into the database and cuts the log file to zero bytes, so the next run does not pay for
    // these deletes.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

int countStoredRows() {
    SQLite::Database db(DBInterface::getInstance()->getPath(), SQLite::OPEN_READONLY);
    std::vector<std::string> tables;
    SQLite::Statement query(db, "select name from sqlite_master where type='table' and "
                                "name not like 'sqlite_%' and name <> 'DB_VERSION'");
    while (query.executeStep()) tables.push_back(query.getColumn(0).getString());
    int rows = 0;
    for (const std::string& name : tables)
        rows += db.execAndGet("select count(*) from \"" + name + "\"").getInt();
    return rows;
}

namespace {

size_t appendBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

const std::string& baseUrl(const std::string& server) {
    auto& sb = *env().sandbox;
    if (server == "procedure") return sb.procedureUrl();
    if (server == "web") return sb.webUrl();
    return sb.apiUrl();
}

// Inserts every object found in an array, nested arrays included.
void insertObjects(const rapidjson::Value& value, SQLite::Statement& insert, int& rows) {
    if (value.IsArray()) {
        for (const auto& element : value.GetArray()) {
            if (element.IsObject()) {
                // Strings and 64-bit integers take the next free column; other values take none.
                // {"a":"x","b":null,"c":7} puts x in column 1 and 7 in column 2. Columns 3 to 10
                // are then bound to NULL, because a reset keeps the previous row's bindings.
                int column = 1;
                for (const auto& m : element.GetObject()) {
                    if (column > 10) break;
                    // Strings are bound without a copy, so the parsed document must live until
                    // exec() below has run.
                    if (m.value.IsString())
                        insert.bindNoCopy(column++, m.value.GetString(), static_cast<int>(m.value.GetStringLength()));
                    else if (m.value.IsInt64())
                        insert.bind(column++, static_cast<int64_t>(m.value.GetInt64()));
                }
                while (column <= 10) insert.bind(column++);
                insert.exec();
                insert.reset();
                ++rows;
            }
            // The row is finished before the same statement is reused for its nested arrays:
            // [{"a":1,"b":[{"c":2},{"c":3}]}] gives three rows.
            insertObjects(element, insert, rows);
        }
    } else if (value.IsObject()) {
        for (const auto& m : value.GetObject())
            if (m.value.IsArray() || m.value.IsObject()) insertObjects(m.value, insert, rows);
    }
}

}  // namespace

FloorTimes runSignInFloor(const std::vector<sandbox_support::RecordedRequest>& requests,
                          const std::string& floorDb) {
    FloorTimes times;
    std::vector<std::string> bodies;
    double t0 = nowSeconds();
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    for (const auto& r : requests) {
        std::string body;
        const std::string url = baseUrl(r.server) + r.target;
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_slist* headers = setUpReplay(curl, r, url);
        curl_easy_perform(curl);
        // The handle keeps only a pointer to the list, so it is detached before the list is freed.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        times.bytes += body.size();
        bodies.push_back(std::move(body));
    }
    curl_easy_cleanup(curl);
    double t1 = nowSeconds();
    times.fetch = t1 - t0;

    std::vector<rapidjson::Document> documents(bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i)
        documents[i].Parse<rapidjson::kParseIterativeFlag>(bodies[i].data(), bodies[i].size());
    double t2 = nowSeconds();
    times.parse = t2 - t1;

    SQLite::Database db(floorDb, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    db.exec("create table if not exists floor_rows (seq integer primary key autoincrement, "
            "c1, c2, c3, c4, c5, c6, c7, c8, c9, c10)");
    // Emptied before the clock starts: opening the database and this delete count in none of the
    // three times.
    db.exec("delete from floor_rows");
    double t3 = nowSeconds();
    {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "insert into floor_rows values(null, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& d : documents)
            if (!d.HasParseError()) insertObjects(d, insert, times.rows);
        // Without this the transaction's destructor would roll the rows back. The commit is part
        // of the measured time.
        transaction.commit();
    }
    times.insert = nowSeconds() - t3;
    return times;
}

}  // namespace bench
