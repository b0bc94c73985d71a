#pragma once
// The holder of the store's one SQLite connection: finds or creates the working
// database file from the skeleton shipped with the app, opens it (read-write,
// never creating an empty file), keeps the schema version row and says whether
// this start copied the skeleton or must bring the version up.
//
// Threads: the connection is shared by the screens' threads and the thread that
// runs server completions. Every public operation of the store (DBInterface)
// holds `mutex_` for its whole run, so a multi-statement transaction of one
// thread can never take in, or roll back, a statement of another thread.
#include <mutex>
#include <string>

#include <SQLiteCpp/Database.h>

class SQLBase {
public:
    // Opens `databasePath`; when that file does not exist yet, the skeleton at
    // `skeletonPath` is copied there first. A file that is damaged (SQLite
    // cannot read it as a database, PRAGMA quick_check fails, or a table of
    // the schema is missing) is moved aside as "<name>.damaged-<date>" (only
    // the newest such copy is kept) and the skeleton takes its place; the log
    // says so. Throws SQLite::Exception when the working file cannot be opened
    // (a missing skeleton leaves no file, so the open fails) or when checking
    // it fails for another reason than damage (such a file is left alone).
    // `version` is the schema version this build expects.
    SQLBase(const std::string& skeletonPath, const std::string& databasePath, int version);
    ~SQLBase() = default;

    SQLBase(const SQLBase&) = delete;
    SQLBase& operator=(const SQLBase&) = delete;

    bool isCreate() const { return created; }   // this start copied the skeleton
    bool isUpdate() const { return updating; }  // stored version < expected version
    // Where this start moved a damaged working database ("" when it did not).
    const std::string& damagedCopy() const { return damagedCopy_; }

    // Writes the expected version into the DB_VERSION row (no table is altered).
    void doUpdate();

    // Copies the skeleton file to `destination` through a temporary file in
    // the destination's folder that is flushed to disk and then renamed into
    // place, so an interrupted copy never leaves a truncated database under
    // the destination's name. Reports nothing: on any failure no destination
    // file is written (and a temporary file is removed).
    static void copySkeletonDB(const std::string& source, const std::string& destination);

    const std::string& getPath() const { return path; }

    // A unit of work on the store's connection that nests: SAVEPOINT when
    // made (which begins a transaction when none is open and nests inside one
    // that is), RELEASE on release(), ROLLBACK TO and RELEASE when destroyed
    // unreleased. It holds the store lock for its whole life, so no statement
    // of another thread joins it. release() throws SQLite::Exception; the
    // destructor never throws. Use on one thread only.
    class Savepoint {
    public:
        explicit Savepoint(SQLBase& store);
        // On the connection alone, for the store's own operations, which
        // already hold the store lock.
        explicit Savepoint(SQLite::Database& database);
        ~Savepoint();
        Savepoint(const Savepoint&) = delete;
        Savepoint& operator=(const Savepoint&) = delete;
        void release();

    private:
        std::unique_lock<std::recursive_mutex> guard_;
        SQLite::Database& database_;
        bool open_;
    };

    // While one of these lives, every commit on the connection syncs the
    // write-ahead log before it returns (synchronous=FULL): the writes of
    // items made on the device survive a power loss once their operation has
    // returned. Bulk writes of server data, which the next sign-in fetches
    // again, run without it (synchronous=NORMAL). Holds the store lock;
    // nests; the destructor never throws.
    class DurableWrites {
    public:
        explicit DurableWrites(SQLBase& store);
        ~DurableWrites();
        DurableWrites(const DurableWrites&) = delete;
        DurableWrites& operator=(const DurableWrites&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> guard_;
        SQLBase& store_;
    };

protected:
    // Held by every public store operation for its whole run (recursive: an
    // operation may call another one).
    std::unique_lock<std::recursive_mutex> lockStore() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

private:
    // Moves a damaged working file aside, copies the skeleton when there is
    // no working file (then sets `create`), and opens it read-write (no
    // create flag) in WAL mode with synchronous=NORMAL.
    static SQLite::Database openDatabase(const std::string& skeletonPath, const std::string& databasePath,
                                         bool& create, std::string& damagedCopy);

    // Declared before `database`: the constructor sets them before it opens.
    mutable std::recursive_mutex mutex_;
    std::string path;
    int version;
    bool created;
    bool updating;
    int durableDepth_ = 0;  // guarded by mutex_
    std::string damagedCopy_;

protected:
    SQLite::Database database;  // guarded by mutex_
};
