#pragma once
// Whether a start must check the working database in full (PRAGMA
// quick_check, which reads every page and so grows with the history), or may
// trust it because its files are exactly as this store left them.
//
// The store keeps a small record beside the database ("<name>.last-state"):
// the identity of the database file and of its write-ahead log (device,
// inode, size and modification time) as the store last left them, written
// after every commit on its connection, after its own checkpoints and after
// a clean close. When the record is written, both files get a modification
// time of the store's choosing (in the past, with a random fraction), so any
// later write by anyone, even within the same clock tick, changes it. A start
// that finds the files as recorded skips the full check; any other change (a
// process killed while its transaction had already written pages, a write
// by another program, a copied or restored file, a missing or torn record)
// makes the start check in full first, as before. Damage that SQLite reports
// during work is noted for the next start elsewhere (SQLBase::noteIfDamage).
//
// Damage that leaves no trace in the files' identity (a flash block gone
// bad) is found by the full check run in the background, on a connection of
// its own, when the last one that passed is older than a week (the record
// keeps its time): damage it finds is noted, and the next start moves the
// file aside and rebuilds, as for damage an operation runs into.
//
// The record is only written while the files are known sound: after the
// full check passed or the files matched the record at open. A change of
// the database file between two of the store's own writes (which only the
// store's checkpoints make) ends that trust for the rest of the process: the
// record is removed and the next start checks in full.
//
// The hook runs on the thread that commits (the store's writers hold the
// store lock); the record is also guarded by a mutex of its own.
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class OpenCheck {
public:
    // `onDamage` is called (on the background check's thread) with what the
    // check found wrong.
    OpenCheck(const std::string& databasePath, std::function<void(const std::string&)> onDamage);
    ~OpenCheck();  // stops the background check; writes the record after a clean close, when trusted
    OpenCheck(const OpenCheck&) = delete;
    OpenCheck& operator=(const OpenCheck&) = delete;

    // Before the store opens its connection: true when the files are as the
    // record says (the full check may be skipped).
    bool filesAsLeft();

    // The connection is open on files known sound (`checkedNow`: the full
    // check passed at this open, or the file is a fresh copy): records them
    // and keeps the record up to date after each commit (the hook also runs
    // the log's automatic checkpoint, which it replaces), and starts the
    // full check in the background when the last one is too old.
    // `connection` must stay open until closing().
    void trust(sqlite3* connection, bool checkedNow);

    // Just before the connection closes (its close checkpoints the log into
    // the database file, and the record is written after it). Stops the
    // background check first.
    void closing() noexcept;

    // Waits until the background check started at open, if any, has ended.
    void finishBackgroundCheck() noexcept;

    // How old the last passed full check may be before a start runs one in
    // the background (a week unless set; 0: at every start).
    static void setFullCheckInterval(long seconds);

    // When the last full check of `databasePath` that passed ran (seconds
    // since the epoch) as its record says; -1 without a readable record.
    static long long lastFullCheck(const std::string& databasePath);

    // Removes the record of `databasePath` (a file moved aside or replaced).
    static void forget(const std::string& databasePath) noexcept;
    static std::string recordPath(const std::string& databasePath);

private:
    struct FileState {
        bool exists = false;
        unsigned long long device = 0, inode = 0;
        long long size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const FileState& o) const;
    };
    struct Files {
        FileState database, log;
    };

    static int onCommit(void* self, sqlite3* connection, const char* name, int frames);
    void afterCommit(sqlite3* connection, const char* name, int frames);

    Files current() const;
    bool readRecord(Files& files, long long& checked) const;
    void checkInBackground();
    void stopBackgroundCheck() noexcept;
    // Gives both files a modification time of our choosing, then records them.
    void writeRecordLocked();
    void distrustLocked(const char* why);

    const std::string path_;
    const std::function<void(const std::string&)> onDamage_;
    mutable std::mutex mutex_;
    bool trusted_ = false;            // guarded by mutex_
    Files recorded_;                  // what the record says; guarded by mutex_
    long long checkedAt_ = 0;         // when the last full check passed (seconds); guarded by mutex_
    long long recordedCheck_ = 0;     // that time as the record at open gave it
    std::thread checker_;             // the background check; started and joined by the store's thread
    sqlite3* checkerConnection_ = nullptr;  // guarded by mutex_
    bool stopping_ = false;           // guarded by mutex_
    static std::atomic<long> fullCheckInterval_;
};

