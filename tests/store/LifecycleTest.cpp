// Opening the store: the generated skeleton, first and later starts, a missing
// skeleton, an interrupted copy, the version row and the shared instance.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "StoreTestSupport.h"
#include "base/Settings.h"
#include "engine/FileUtils.h"

using namespace storetest;

namespace {

// Returns an empty list both for an empty directory and for one that cannot be opened. Names come
// in readdir order, unsorted, so callers should test only for emptiness or sort first.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    return names;
}

using Columns = std::vector<std::string>;

// Order matters at both levels: the skeleton test compares tables by position and each column list
// as a whole vector, so moving an entry fails it just as dropping one would. The lists are built
// once and handed out by reference.
const std::vector<std::pair<std::string, Columns>>& expectedTables() {
    // One list serves both portfolio and LOCAL_PORTFOLIO, so the two tables must keep identical
    // columns; the same holds for media and the two resource tables.
    static const Columns portfolio = {"seq", "portfolio_type", "customer_no", "user_no", "teacher_no", "study_code",
                                      "product_code", "thumb_file_name", "thumb_path", "message", "user_share_yn",
                                      "share_yn", "share_heart_count", "regist_dt", "upload_seq", "upload_dt"};
    static const Columns media = {"seq", "pf_seq", "resource_code", "resource_type", "file_name",
                                  "org_file_name", "file_path", "regist_dt", "upload_seq", "upload_dt"};
    static const std::vector<std::pair<std::string, Columns>> tables = {
        {"portfolio", portfolio},
        {"portfolio_resource", media},
        {"LOCAL_PORTFOLIO", portfolio},
        {"LOCAL_PORTFOLIO_RESOURCE", media},
        {"portfolio_scrap", {"seq", "customer_no", "teacher_no", "study_code", "product_code", "regist_dt",
                             "upload_seq", "scrap_dt"}},
        {"DELETE_STUDY_PORTFOLIO", {"pf_seq", "customer_no"}},
        {"customer", {"customer_no", "teacher_no", "name", "age", "contact", "gender", "remain_addr",
                      "profile_url", "p_name", "user_no"}},
        {"user_info", {"customer_no", "user_no", "p_name"}},
        {"delivery", {"customer_no", "product_no", "product_kind", "product_code", "product_name", "status"}},
        {"product_info", {"product_code", "product_name", "product_order", "thumb_path", "season_code",
                          "product_url", "update_dt", "download_dt", "season_code_name"}},
        {"study_info", {"study_code", "season_code", "product_code", "study_type", "goal_type", "activity_type",
                        "day_order", "study_order", "study_title"}},
        {"study_resource", {"resource_code", "study_code", "product_code", "content", "resource_image",
                            "resource_voice", "resource_movie"}},
        {"result_study", {"seq", "customer_no", "product_code", "study_code", "start_dt", "end_dt", "study_count",
                          "regist_dt", "upload_seq", "upload_dt"}},
        {"result_resource", {"seq", "rs_seq", "customer_no", "product_code", "study_code", "resource_code",
                             "study_result_code", "regist_dt", "upload_seq", "upload_dt"}},
        {"notice", {"notice_seq", "title", "content_url", "top_yn", "create_dt", "update_dt", "check_yn"}},
        {"memo", {"seq", "teacher_no", "customer_no", "message", "regist_dt", "memo_type"}},
        {"message_chat", {"seq", "customer_no", "user_no", "teacher_no", "message_type", "message", "regist_dt",
                          "upload_seq", "upload_dt", "read_yn"}},
        {"message_praise", {"seq", "customer_no", "user_no", "teacher_no", "study_code", "message_type", "message",
                            "image_file_name", "image_path", "voice_file_name", "voice_path", "heart_yn",
                            "check_yn", "regist_dt", "upload_seq", "upload_dt"}},
        {"visit_report", {"seq", "customer_no", "teacher_no", "schedule_type", "product_code", "week_order",
                          "season_code", "message", "result_message", "visit_dt", "regist_dt", "upload_seq",
                          "upload_dt"}},
        {"visit_result", {"seq", "vr_seq", "customer_no", "product_code", "week_order", "report_item_code",
                          "report_result_code", "regist_dt"}},
        {"study_config", {"seq", "customer_no", "study_config_type"}},
        {"WORD_GAME", {"customer_no", "high_score", "step1_high_score", "step2_high_score", "step3_high_score",
                       "step4_high_score", "step5_high_score", "step6_high_score", "create_dt", "update_dt"}},
        {"DB_VERSION", {"version"}},
    };
    return tables;
}

// Kinds of the columns that hold numbers (the rest hold texts).
bool isIntColumn(const std::string& table, const std::string& column) {
    // Matching is by column name alone, whatever the table. A name absent from this list counts as
    // a number, so a new text column has to be added here or the type check expects INTEGER for
    // it.
    static const std::vector<std::string> textColumns = {
        "study_code", "product_code", "thumb_file_name", "thumb_path", "message", "user_share_yn", "share_yn",
        "regist_dt", "upload_dt", "resource_code", "file_name", "org_file_name", "file_path", "scrap_dt", "name",
        "contact", "remain_addr", "profile_url", "p_name", "product_no", "product_kind", "product_name",
        "product_url", "update_dt", "download_dt", "season_code_name", "study_title", "content", "resource_image",
        "resource_voice", "resource_movie", "start_dt", "end_dt", "study_result_code", "title", "content_url",
        "top_yn", "create_dt", "check_yn", "read_yn", "image_file_name", "image_path", "voice_file_name",
        "voice_path", "heart_yn", "result_message", "visit_dt", "report_item_code", "report_result_code"};
    // This must be decided by table because the list below cannot tell two tables apart:
    // study_info.season_code is a text, product_info.season_code an int.
    if (column == "season_code") return table == "product_info";  // an int there, a text elsewhere
    for (const std::string& t : textColumns)
        if (t == column) return false;
    return true;
}

}  // namespace

// Walks the real tables and the expected ones in step with index i. The file is opened read-only,
// so the checks cannot alter the skeleton the other tests copy from.
TEST(Skeleton, HoldsExactlyTheTablesAndColumnsInOrder) {
    SQLite::Database db(skeletonPath(), SQLite::OPEN_READONLY);
    // The name filter leaves out SQLite's own tables, such as the sqlite_sequence that
    // AUTOINCREMENT brings with it. Sorting by rowid gives the order in which the schema rows were
    // added.
    SQLite::Statement tables(db, "select name, sql from sqlite_master where type = 'table' and name not like "
                                 "'sqlite_%' order by rowid");
    const auto& expected = expectedTables();
    size_t i = 0;
    while (tables.executeStep()) {
        std::string name = tables.getColumn(0).getString();
        // Has to be an ASSERT: with a surplus table, expected[i] on the next line would read past
        // the end.
        ASSERT_LT(i, expected.size()) << "unexpected table " << name;
        EXPECT_EQ(expected[i].first, name);
        std::string sql = tables.getColumn(1).getString();
        // The table info queried below does not report AUTOINCREMENT, so the stored CREATE text is
        // searched instead. The search is case-sensitive.
        bool autoIncrement = sql.find("AUTOINCREMENT") != std::string::npos;
        if (name == "portfolio" || name == "portfolio_resource") {
            EXPECT_TRUE(autoIncrement) << name;
        }

        SQLite::Statement info(db, "select name, type, pk from pragma_table_info(?) order by cid");
        info.bind(1, name);
        Columns columns;
        while (info.executeStep()) {
            std::string column = info.getColumn(0).getString();
            columns.push_back(column);
            EXPECT_EQ(isIntColumn(name, column) ? "INTEGER" : "TEXT", info.getColumn(1).getString())
                << name << "." << column;
            // pk is the column's 1-based place in the primary key and 0 outside it. The check
            // works both ways: a seq column must be the key, and no other column may be, so pf_seq
            // or notice_seq as a key would fail.
            bool key = info.getColumn(2).getInt() == 1;
            EXPECT_EQ(column == "seq", key) << name << "." << column;
        }
        EXPECT_EQ(expected[i].second, columns) << name;
        // An identifier cannot be bound as a parameter, so the name is quoted into the text. Only
        // DB_VERSION ships with a row.
        int rows = db.execAndGet("select count(*) from \"" + name + "\"").getInt();
        EXPECT_EQ(name == "DB_VERSION" ? 1 : 0, rows) << name;
        ++i;
    }
    // The loop can only notice surplus or differing tables; this catches ones missing from the
    // end.
    EXPECT_EQ(expected.size(), i);
    EXPECT_EQ(1, db.execAndGet("select version from DB_VERSION").getInt());
    // SQLite adds a row here on the first insert into an AUTOINCREMENT table, so zero rows means
    // no seq number has been used up yet.
    EXPECT_EQ(0, db.execAndGet("select count(*) from sqlite_sequence").getInt());
}

TEST(Lifecycle, FirstStartCopiesTheSkeletonAndLaterStartsKeepTheData) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    {
        // The copy is an ordinary new file: mode 0666 under the creation mask.
        const mode_t mask = ::umask(022);
        // The file is created inside this constructor, so the mask is set just before it and put
        // back right after; umask applies to the whole process and would otherwise leak into other
        // tests.
        DBInterface store(skeletonPath(), path, 1);
        ::umask(mask);
        struct stat info {};
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        // 0666 with the bits of 022 cleared gives 0644. The & 0777 drops the file type bits that
        // st_mode also carries.
        EXPECT_EQ(0644u, info.st_mode & 0777u);
        EXPECT_TRUE(store.isCreate());
        EXPECT_FALSE(store.isUpdate());
        Notice notice;
        notice.notice_seq = 7;
        notice.title = "공지";
        ASSERT_TRUE(store.putNotice(notice));
    }
    // The first store was destroyed at the end of the block, so the notice read below must come
    // from the file. A second copy of the skeleton would have wiped it.
    DBInterface again(skeletonPath(), path, 1);
    EXPECT_FALSE(again.isCreate());
    EXPECT_EQ(7, again.getLastNotice().notice_seq);
    EXPECT_EQ("공지", again.getLastNotice().title);

    // WAL mode is recorded in the database file itself, so a separate connection can see what the
    // store chose.
    SQLite::Database peer(path, SQLite::OPEN_READONLY);
    EXPECT_EQ("wal", peer.execAndGet("PRAGMA journal_mode").getString());
}

TEST(Lifecycle, MissingSkeletonThrowsAndWritesNoFile) {
    TempDir dir;
    // Both paths lie in the same directory, so the emptiness check below also catches a partial
    // copy or an empty database created under the skeleton's name.
    EXPECT_THROW(DBInterface(dir.file("absent.sqlite"), dir.file("wrenny.sqlite"), 1), SQLite::Exception);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(Lifecycle, VersionRowIsBroughtUpAndCreatedWhenMissing) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    { DBInterface store(skeletonPath(), path, 1); }
    // The temporary connection closes at the end of the statement, so the edit is finished before
    // the store opens the file again.
    SQLite::Database(path, SQLite::OPEN_READWRITE).exec("update DB_VERSION set version = 0");
    {
        DBInterface store(skeletonPath(), path, 1);
        // The stored 0 is below the requested 1, so this start counts as an update, and the row
        // must read 1 afterwards.
        EXPECT_TRUE(store.isUpdate());
    }
    EXPECT_EQ(1, SQLite::Database(path, SQLite::OPEN_READONLY).execAndGet("select version from DB_VERSION").getInt());

    // A newer stored version is left alone.
    SQLite::Database(path, SQLite::OPEN_READWRITE).exec("update DB_VERSION set version = 3");
    {
        DBInterface store(skeletonPath(), path, 1);
        // Stored 3 against requested 1: no update is reported and the row stays at 3.
        EXPECT_FALSE(store.isUpdate());
    }
    EXPECT_EQ(3, SQLite::Database(path, SQLite::OPEN_READONLY).execAndGet("select version from DB_VERSION").getInt());

    // A database without the version table gets one holding 1.
    SQLite::Database(path, SQLite::OPEN_READWRITE).exec("drop table DB_VERSION");
    { DBInterface store(skeletonPath(), path, 1); }
    EXPECT_EQ(1, SQLite::Database(path, SQLite::OPEN_READONLY).execAndGet("select version from DB_VERSION").getInt());
}

// A start killed while it copies the skeleton must not leave a file under the
// working name that later starts cannot open.
TEST(Lifecycle, CopyKilledMidwayLeavesNoBrokenWorkingFile) {
    // The big skeleton gets a directory of its own. In home it would make the polling loop below
    // see a file before the copy had begun.
    TempDir dir;
    // A skeleton large enough that its copy takes a while.
    const std::string bigSkeleton = dir.file("big.sqlite");
    {
        std::filesystem::copy_file(skeletonPath(), bigSkeleton);
        SQLite::Database db(bigSkeleton, SQLite::OPEN_READWRITE);
        db.exec("create table filler (data BLOB)");
        // 96 * 1024 * 1024 is 100,663,296 bytes, written out as real pages, which gives the parent
        // time to strike during the copy.
        db.exec("insert into filler values (zeroblob(96 * 1024 * 1024))");
    }
    TempDir home;
    const std::string path = home.file("wrenny.sqlite");

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves through _exit, so it runs no destructors and does not delete the
        // temporary directories the parent still uses.
        SQLBase::copySkeletonDB(bigSkeleton, path);
        ::_exit(0);
    }
    // Kill the copy as soon as it starts writing anything (bounded wait).
    bool writing = false;
    // At most 20000 sleeps of 250 microseconds, so at least 5 seconds pass before giving up. Any
    // file name counts, whether the copy writes to the working name or to another one first.
    for (int i = 0; i < 20000 && !writing; ++i) {
        writing = !filesIn(home.path()).empty();
        if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the kill and the wait, so a failure here leaves no child process behind.
    ASSERT_TRUE(writing);
    // A child that had already exited keeps its normal exit status despite the kill, which would
    // mean nothing was interrupted and the test proved nothing.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the copy finished before it could be interrupted";

    // Whatever the moment of the kill, the next start opens a usable store.
    DBInterface store(skeletonPath(), path, 1);
    // A read and then a write are tried, since a damaged file may open and fail only when used.
    EXPECT_NO_THROW(store.getNoticeList());
    MessageChat chat;
    chat.customer_no = 1;
    EXPECT_TRUE(store.putChat(chat));
}

// A process killed before its last checkpoint leaves a write-ahead log; when
// the working file itself is then removed, the fresh copy must not take the
// old log's pages.
TEST(Lifecycle, FreshCopyIgnoresTheLogOfARemovedDatabase) {
    TempDir dir;
    const std::string path = dir.file("wrenny.sqlite");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The store lives in a child because closing the last connection normally would checkpoint
        // and delete the log; _exit skips the destructor and so keeps it.
        DBInterface store(skeletonPath(), path, 1);
        Notice notice;
        notice.notice_seq = 42;
        store.putNotice(notice);
        ::_exit(0);  // no checkpoint, the log stays
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // These two checks make sure the leftover log really exists and holds data; without it the
    // rest would pass trivially.
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    // Only the main file goes; the -wal file stays beside it under the name SQLite will look for.
    std::filesystem::remove(path);

    DBInterface store(skeletonPath(), path, 1);
    EXPECT_TRUE(store.isCreate());
    // Notice 42 exists only through the old log, so seeing it here would mean its pages had been
    // replayed into the fresh copy.
    EXPECT_TRUE(store.getNoticeList().empty());
    SQLite::Database peer(path, SQLite::OPEN_READONLY);
    EXPECT_EQ("ok", peer.execAndGet("PRAGMA integrity_check").getString());
}

// The first call needs a process in which no instance exists yet, since an existing one is
// returned again, as the end of the test shows. A failed call must leave nothing behind that
// blocks the next attempt.
TEST(Lifecycle, GetInstanceThrowsWithoutSkeletonAndRetriesLater) {
    TempDir assets, home;
    settings::setAssetDir(assets.path());
    settings::setWritableDir(home.path());
    engine::FileUtils::getInstance()->resetSearchPaths();
    EXPECT_THROW(DBInterface::getInstance(), SQLite::Exception);
    EXPECT_TRUE(filesIn(home.path()).empty());

    std::string skeleton = skeletonPath();
    // Cuts the file name off the skeleton's path, so /a/b/x.sqlite becomes /a/b. The search paths
    // are reset after each change of the asset directory, before getInstance is called.
    settings::setAssetDir(skeleton.substr(0, skeleton.rfind('/')));
    engine::FileUtils::getInstance()->resetSearchPaths();
    DBInterface* store = DBInterface::getInstance();
    ASSERT_NE(nullptr, store);
    EXPECT_TRUE(store->isCreate());
    EXPECT_EQ(store, DBInterface::getInstance());
    EXPECT_EQ(home.file("wrenny.sqlite"), store->getPath());
}
