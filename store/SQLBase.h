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
    // `skeletonPath` is copied there first. Throws SQLite::Exception when the
    // working file cannot be opened (a missing skeleton leaves no file, so the
    // open fails). `version` is the schema version this build expects.
    SQLBase(const std::string& skeletonPath, const std::string& databasePath, int version);
    ~SQLBase() = default;

    SQLBase(const SQLBase&) = delete;
    SQLBase& operator=(const SQLBase&) = delete;

    bool isCreate() const { return created; }   // this start copied the skeleton
    bool isUpdate() const { return updating; }  // stored version < expected version

    // Writes the expected version into the DB_VERSION row (no table is altered).
    void doUpdate();

    // Copies the skeleton file to `destination` through a temporary file in
    // the destination's folder that is flushed to disk and then renamed into
    // place, so an interrupted copy never leaves a truncated database under
    // the destination's name. Reports nothing: on any failure no destination
    // file is written (and a temporary file is removed).
    static void copySkeletonDB(const std::string& source, const std::string& destination);

    const std::string& getPath() const { return path; }

protected:
    // Held by every public store operation for its whole run (recursive: an
    // operation may call another one).
    std::unique_lock<std::recursive_mutex> lockStore() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

private:
    // Copies the skeleton when `create` is set, then opens the working file
    // read-write (no create flag) in WAL mode with synchronous=NORMAL.
    static SQLite::Database openDatabase(const std::string& skeletonPath,
                                         const std::string& databasePath, bool create);

    // Declared before `database`: the constructor sets them before it opens.
    mutable std::recursive_mutex mutex_;
    std::string path;
    int version;
    bool created;
    bool updating;

protected:
    SQLite::Database database;  // guarded by mutex_
};
