// A start checks the working database in full (quick_check, which reads
// every page) only when its files are not as the store last left them: after
// a clean close and after a process that ended between writes it trusts
// them; after a process that ended while its transaction had written pages,
// a write by anyone else, a replaced file or a missing or torn record it
// checks as before.
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "StoreTestSupport.h"
#include "tests/store/DamageFile.h"

using namespace storetest;

namespace {

std::atomic<int> gFullChecks{0};

int countFullChecks(unsigned, void*, void* statement, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr && std::string(sql).find("quick_check") != std::string::npos) ++gFullChecks;
    return 0;
}

int traceFullChecks(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countFullChecks, nullptr);
    return SQLITE_OK;
}

// Full checks made while the store at `path` opens.
int fullChecksAtOpen(const std::string& path) {
    gFullChecks = 0;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceFullChecks));
    {
        DBInterface store(skeletonPath(), path, 1);
        EXPECT_FALSE(store.isCreate());
    }
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceFullChecks));
    return gFullChecks.load();
}

void putNotices(DBInterface& store, int first, int count, size_t titleBytes = 50) {
    Notice n;
    n.title = std::string(titleBytes, 'n');
    for (int i = first; i < first + count; ++i) {
        n.notice_seq = i;
        ASSERT_TRUE(store.putNotice(n));
    }
}

// Runs `body` in a child process that then ends at once, as a killed app
// does: no destructor runs, the store is never closed.
void inProcessThatEnds(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A database with some rows, closed by the store.
void fill(const std::string& path) {
    DBInterface store(skeletonPath(), path, 1);
    putNotices(store, 1, 200);
}

}  // namespace

TEST(OpenCheck, FilesAsTheStoreLeftThemAreNotCheckedInFull) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> ends = {
        {"a clean close", [](const std::string&) {}},
        {"a process ended after its last commit",
         [](const std::string& path) {
             inProcessThatEnds([&] {
                 DBInterface store(skeletonPath(), path, 1);
                 putNotices(store, 1000, 30);
                 ::_exit(0);
             });
         }},
        {"a process ended during a transaction that wrote nothing yet",
         [](const std::string& path) {
             inProcessThatEnds([&] {
                 DBInterface store(skeletonPath(), path, 1);
                 SQLBase::AnswerBatch batch(store);
                 putNotices(store, 2000, 3);
                 ::_exit(0);
             });
         }},
        {"another connection only read",
         [](const std::string& path) {
             SQLite::Database reader(path, SQLite::OPEN_READONLY);
             EXPECT_GT(reader.execAndGet("select count(*) from notice").getInt(), 0);
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("wrenny.sqlite");
        fill(path);
        end(path);
        EXPECT_EQ(fullChecksAtOpen(path), 0);
        // And the next start after that one too.
        EXPECT_EQ(fullChecksAtOpen(path), 0);
    }
}

TEST(OpenCheck, AnyOtherChangeOfTheFilesBringsTheFullCheckBack) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"a process ended while its transaction had written pages to the log",
         [](const std::string& path) {
             inProcessThatEnds([&] {
                 DBInterface store(skeletonPath(), path, 1);
                 SQLBase::AnswerBatch batch(store);
                 putNotices(store, 5000, 12000, 400);  // more than the page cache holds
                 ::_exit(0);
             });
         }},
        {"another connection wrote after the close",
         [](const std::string& path) {
             SQLite::Database(path, SQLite::OPEN_READWRITE).exec("update notice set title = 'x' where notice_seq = 3");
         }},
        {"another connection wrote while the store was open",
         [](const std::string& path) {
             DBInterface store(skeletonPath(), path, 1);
             {
                 SQLite::Database peer(path, SQLite::OPEN_READWRITE);
                 peer.exec("update notice set title = 'x' where notice_seq = 3");
                 peer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
             }
             putNotices(store, 3000, 2);  // the store's own commit comes after
         }},
        {"bytes overwritten in the middle at once after the close",
         [](const std::string& path) { damage::overwrite(path, 4096 * 3 + 100, "same size, same second"); }},
        {"the file replaced by a copy of itself",
         [](const std::string& path) {
             std::filesystem::copy_file(path, path + ".copy");
             std::filesystem::rename(path + ".copy", path);
         }},
        {"no record", [](const std::string& path) { std::filesystem::remove(path + ".last-state"); }},
        {"a record that was changed",
         [](const std::string& path) {
             std::fstream record(path + ".last-state", std::ios::in | std::ios::out | std::ios::binary);
             record.seekp(20);
             record.put('9');
         }},
        {"a record cut short",
         [](const std::string& path) {
             std::filesystem::resize_file(path + ".last-state", std::filesystem::file_size(path + ".last-state") / 2);
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string path = dir.file("wrenny.sqlite");
        fill(path);
        change(path);
        EXPECT_EQ(fullChecksAtOpen(path), 1);
        // The check passed: the start after it trusts the files again.
        EXPECT_EQ(fullChecksAtOpen(path), 0);
    }
}

// Writes right after the store left the files, repeated so that some of
// them fall into the same clock tick as the store's last write: the file's
// time says so all the same. (This machine's kernel keeps fine-grained file
// times; on one with coarse times, as many phones have, only the time the
// store chose tells such a write apart, hence the check on it.)
TEST(OpenCheck, AWriteInTheSameClockTickIsSeen) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    for (int round = 0; round < 30; ++round) {
        {
            DBInterface store(skeletonPath(), path, 1);
            putNotices(store, 1 + round * 10, 10);
        }
        const auto left = std::filesystem::last_write_time(path);
        ASSERT_LT(left, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1));
        damage::overwrite(path, 4096 * 2 + 17, std::string(1, static_cast<char>('a' + round % 26)));
        ASSERT_EQ(fullChecksAtOpen(path), 1) << "round " << round;
    }
}

namespace {

// Sets how old the last full check may be for the length of a test.
class FullCheckInterval {
public:
    explicit FullCheckInterval(long seconds) { OpenCheck::setFullCheckInterval(seconds); }
    ~FullCheckInterval() { OpenCheck::setFullCheckInterval(7L * 24 * 3600); }
};

// Full checks made while the store at `path` opens and in the background
// after it, and whether the next start rebuilds.
int fullChecksAtOpenAndAfter(const std::string& path) {
    gFullChecks = 0;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceFullChecks));
    {
        DBInterface store(skeletonPath(), path, 1);
        EXPECT_FALSE(store.isCreate());
        store.finishBackgroundCheck();
    }
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(traceFullChecks));
    return gFullChecks.load();
}

}  // namespace

// Damage that leaves the files' size and time as they were (a flash block
// gone bad) passes the open; the full check in the background finds it once
// the last one is old enough, and the next start rebuilds.
TEST(OpenCheck, DamageWithoutATraceIsFoundInTheBackground) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    {
        DBInterface store(skeletonPath(), path, 1);
        putNotices(store, 1, 400, 200);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Among the last pages, which hold the notices' rows: nothing a start
    // reads (unlike the schema's pages).
    damage::overwrite(path, static_cast<long>(std::filesystem::file_size(path)) - 2 * 4096, std::string(4096, '\xA5'));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    {
        // A check that passed recently: nothing runs in the background.
        EXPECT_EQ(fullChecksAtOpenAndAfter(path), 0);
    }
    FullCheckInterval always(0);
    EXPECT_EQ(fullChecksAtOpenAndAfter(path), 1);  // in the background only
    DBInterface again(skeletonPath(), path, 1);
    EXPECT_TRUE(again.isCreate());
    EXPECT_FALSE(again.damagedCopy().empty());
}

// A background check that passed is kept in the record: the next starts
// run none until the interval has passed again.
TEST(OpenCheck, ABackgroundCheckThatPassedIsRecorded) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    fill(path);  // a fresh copy counts as checked
    const long long created = OpenCheck::lastFullCheck(path);
    ASSERT_GT(created, 0);
    ::usleep(1100 * 1000);  // a later second
    {
        FullCheckInterval always(0);
        EXPECT_EQ(fullChecksAtOpenAndAfter(path), 1);
    }
    EXPECT_GT(OpenCheck::lastFullCheck(path), created);
    FullCheckInterval hour(3600);
    EXPECT_EQ(fullChecksAtOpenAndAfter(path), 0);
}
