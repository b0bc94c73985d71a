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
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "store/OpenCheck.h"

class SQLBase {
public:
    // Tag of the constructor that opens a read connection beside a store.
    struct ReadConnection {};

    // Opens `databasePath`; when that file does not exist yet, the skeleton at
    // `skeletonPath` is copied there first. A file that is damaged (SQLite
    // cannot read it as a database, PRAGMA quick_check fails, or a table of
    // the schema is missing; the full check runs only when the files are
    // not as the store last left them, see store/OpenCheck.h) is moved aside
    // as "<name>.damaged-<date>" (only
    // the newest such copy is kept) and the skeleton takes its place; the log
    // says so. Throws SQLite::Exception when the working file cannot be opened
    // (a missing skeleton leaves no file, so the open fails) or when checking
    // it fails for another reason than damage (such a file is left alone).
    // `version` is the schema version this build expects.
    SQLBase(const std::string& skeletonPath, const std::string& databasePath, int version);
    // A read connection to the working database at `databasePath` that a
    // store has opened: no copy, no check, no version row; every write on it
    // is refused (query_only). Each public operation on it runs in one read
    // transaction, so that it sees one committed state of the file from its
    // first statement to its last while a writer commits beside it. Throws
    // SQLite::Exception when the file cannot be opened.
    SQLBase(ReadConnection, const std::string& databasePath);
    ~SQLBase();

    SQLBase(const SQLBase&) = delete;
    SQLBase& operator=(const SQLBase&) = delete;

    bool isCreate() const { return created; }   // this start copied the skeleton
    bool isUpdate() const { return updating; }  // stored version < expected version
    // Where this start moved a damaged working database ("" when it did not).
    const std::string& damagedCopy() const { return damagedCopy_; }

    // Records that an operation on `database` ran into damage (SQLITE_CORRUPT
    // or SQLITE_NOTADB in `error`; any other error is ignored), so that the
    // next start moves the file aside even when PRAGMA quick_check passes it
    // (an index that disagrees with its table, for example). Never throws.
    static void noteIfDamage(SQLite::Database& database, const std::exception& error) noexcept;
    void noteIfDamage(const std::exception& error) noexcept { noteIfDamage(database, error); }

    // Waits until the full check that this start runs in the background (when
    // the last one that passed is older than a week, see store/OpenCheck.h)
    // has ended; for tests and tools.
    void finishBackgroundCheck() noexcept {
        if (openCheck_) openCheck_->finishBackgroundCheck();
    }

    // Writes the expected version into the DB_VERSION row (no table is altered).
    void doUpdate();

    // Copies the skeleton file to `destination` through a temporary file in
    // the destination's folder that is flushed to disk and then renamed into
    // place, so an interrupted copy never leaves a truncated database under
    // the destination's name. Reports nothing: on any failure no destination
    // file is written (and a temporary file is removed).
    static void copySkeletonDB(const std::string& source, const std::string& destination);

    const std::string& getPath() const { return path; }

    // Which file a connection opened: device and inode of the path when it
    // was opened (both 0 when it could not be read).
    struct FileId {
        unsigned long long device = 0, inode = 0;
        bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
        bool operator!=(const FileId& o) const { return !(*this == o); }
    };
    const FileId& fileId() const { return fileId_; }
    static FileId fileIdOf(const std::string& path);
    bool isReadConnection() const { return readConnection_; }
    // True on the thread that holds the store lock (inside any operation,
    // savepoint, answer batch or durable-writes scope of this store).
    bool heldByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

    // The store lock as every operation holds it: the store's recursive mutex,
    // with a note of the thread that holds it; on a read connection the
    // outermost hold also brackets the operation in one read transaction.
    // Move-only; the destructor never throws.
    class StoreLock {
    public:
        explicit StoreLock(const SQLBase& store);
        StoreLock(StoreLock&& other) noexcept : store_(other.store_) { other.store_ = nullptr; }
        StoreLock& operator=(StoreLock&&) = delete;
        ~StoreLock();

    private:
        const SQLBase* store_;
    };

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
        std::optional<StoreLock> guard_;  // empty on a bare connection
        SQLite::Database& database_;
        SQLBase* store_;  // the connection's store, when it is one
        bool open_;
    };

    // While one of these lives, every commit on the connection syncs the
    // write-ahead log before it returns (synchronous=FULL): the writes of
    // items made on the device survive a power loss once their operation has
    // returned. Bulk writes of server data, which the next sign-in fetches
    // again, run without it (synchronous=NORMAL). Holds the store lock;
    // nests; the destructor never throws. Made inside a transaction (the
    // level cannot change there) it changes nothing: that transaction's
    // commit decides.
    class DurableWrites {
    public:
        explicit DurableWrites(SQLBase& store);
        ~DurableWrites();
        DurableWrites(const DurableWrites&) = delete;
        DurableWrites& operator=(const DurableWrites&) = delete;

    private:
        StoreLock guard_;
        SQLBase& store_;
        bool counted_ = false;    // raised the sync level
        bool suspended_ = false;  // committed the open batch; begins it again when done
    };

    // True when a Savepoint of the store that owns `database` is open.
    static bool insideSavepoint(SQLite::Database& database);

    // One transaction around everything a server answer's completion
    // stores (a sign-in or upload completion): BEGIN when made, COMMIT on
    // commit() or, unless rolled back, when destroyed, so the store's
    // operations inside keep their own results (each multi-row operation
    // is a savepoint within it, rolled back alone when it fails, and what
    // succeeded before a failure stays, as with a commit per operation).
    // Nested inside an open transaction it does nothing. When an operation
    // inside asked for durable writes, the commit is synced before the
    // operation returns (a durable write outside any savepoint commits the
    // batch so far and runs synced on its own). While it is open, the
    // statement journals of the savepoints inside are kept in memory
    // (temp_store=MEMORY), where each one's is dropped when it is
    // released: an answer's writes reach no file but the log. Holds the
    // store lock for its whole life; commit() throws SQLite::Exception, the
    // destructor never throws. Use on one thread only.
    class AnswerBatch {
    public:
        explicit AnswerBatch(SQLBase& store);
        ~AnswerBatch();
        AnswerBatch(const AnswerBatch&) = delete;
        AnswerBatch& operator=(const AnswerBatch&) = delete;
        void commit();

    private:
        StoreLock guard_;
        SQLBase& store_;
        bool open_;
    };

    // A statement of the store's connection prepared once and kept for the
    // connection's life. The handle gives it reset and without bindings and
    // takes it back (reset, bindings cleared) when destroyed. A text whose
    // statement is still in use (a nested use) gets a fresh statement, as
    // does a connection that is not a store's. Only under the store lock.
    class Prepared {
    public:
        Prepared(Prepared&& other) noexcept;
        Prepared& operator=(Prepared&&) = delete;
        ~Prepared();
        operator SQLite::Statement&() const { return *statement_; }
        SQLite::Statement* operator->() const { return statement_; }
        SQLite::Statement& operator*() const { return *statement_; }

    private:
        friend class SQLBase;
        Prepared(SQLite::Statement* cached, bool* inUse) : statement_(cached), inUse_(inUse) {}
        explicit Prepared(std::unique_ptr<SQLite::Statement> own)
            : statement_(own.get()), inUse_(nullptr), own_(std::move(own)) {}
        SQLite::Statement* statement_;
        bool* inUse_;
        std::unique_ptr<SQLite::Statement> own_;
    };
    static Prepared prepared(SQLite::Database& database, const std::string& sql);

protected:
    // Held by every public store operation for its whole run (recursive: an
    // operation may call another one).
    StoreLock lockStore() const { return StoreLock(*this); }

private:
    // Moves a damaged working file aside, copies the skeleton when there is
    // no working file (then sets `create`), and opens it read-write (no
    // create flag) in WAL mode with synchronous=NORMAL.
    static SQLite::Database openDatabase(const std::string& skeletonPath, const std::string& databasePath,
                                         bool& create, std::string& damagedCopy, OpenCheck& check,
                                         bool& fullyChecked);
    // Notes damage of the file at `path` for the next start (see noteIfDamage).
    static void markDamaged(const std::string& path, const std::string& why) noexcept;

    // The stores by connection, so that prepared() finds a connection's cache.
    static std::mutex& registryMutex();
    static std::unordered_map<sqlite3*, SQLBase*>& registry();

    // Declared before `database`: the constructor sets them before it opens.
    mutable std::recursive_mutex mutex_;
    mutable std::atomic<std::thread::id> owner_{};  // the thread holding mutex_
    mutable int lockDepth_ = 0;                     // holds of mutex_ by owner_; guarded by mutex_
    bool readConnection_ = false;
    FileId fileId_;
    std::string path;
    int version;
    bool created;
    bool updating;
    int durableDepth_ = 0;  // DurableWrites scopes that raised the level; guarded by mutex_
    std::string damagedCopy_;
    bool fullyChecked_ = false;  // this open ran the full check (or copied the skeleton)

    // Syncs the write-ahead log through SQLite (one synced commit of a
    // row rewritten as it is): what was committed before is durable then.
    void syncLog();

    int batchDepth_ = 0;           // an AnswerBatch transaction is open; guarded by mutex_
    int savepointDepth_ = 0;       // open Savepoints; guarded by mutex_
    bool pendingDurable_ = false;  // durable writes asked for inside a transaction; guarded by mutex_

    // Declared before `database`: it records the files after the
    // connection's close.
    std::unique_ptr<OpenCheck> openCheck_;  // the writer's; none on a read connection

protected:
    SQLite::Database database;  // guarded by mutex_

private:
    struct CachedStatement {
        std::unique_ptr<SQLite::Statement> statement;
        bool inUse = false;
    };
    // Declared after `database`: finalized before the connection closes.
    std::unordered_map<std::string, CachedStatement> statements_;  // guarded by mutex_
};
