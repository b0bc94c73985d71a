#include "store/OpenCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "engine/Log.h"

namespace {

const char* const kLogTag = "SQLBase";

// Pages in the log after which a commit checkpoints it, as SQLite's own
// automatic checkpoint does (which the commit hook replaces).
constexpr int kCheckpointFrames = 1000;
constexpr int kTruncateFrames = 2 * kCheckpointFrames;

uint64_t checksum(const char* text, size_t length) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A modification time that no write can give a file after now: two seconds
// in the past, with a fraction no clock tick produces by chance.
timespec chosenTime() {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    timespec t {};
    t.tv_sec = std::time(nullptr) - 2;
    t.tv_nsec = static_cast<long>((seed + 7919 * counter++) % 999999937ull);
    return t;
}

}  // namespace

bool OpenCheck::FileState::operator==(const FileState& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           seconds == o.seconds && nanoseconds == o.nanoseconds;
}

std::atomic<long> OpenCheck::fullCheckInterval_{7L * 24 * 3600};

void OpenCheck::setFullCheckInterval(long seconds) { fullCheckInterval_ = seconds; }

OpenCheck::OpenCheck(const std::string& databasePath, std::function<void(const std::string&)> onDamage)
    : path_(databasePath), onDamage_(std::move(onDamage)) {}

OpenCheck::~OpenCheck() {
    stopBackgroundCheck();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!trusted_) return;
    try {
        writeRecordLocked();
    } catch (...) {
        // The next start then checks in full.
    }
}

std::string OpenCheck::recordPath(const std::string& databasePath) { return databasePath + ".last-state"; }

void OpenCheck::forget(const std::string& databasePath) noexcept { ::unlink(recordPath(databasePath).c_str()); }

OpenCheck::Files OpenCheck::current() const {
    Files files;
    for (auto [state, name] : {std::make_pair(&files.database, path_), std::make_pair(&files.log, path_ + "-wal")}) {
        struct stat s {};
        // An empty log holds nothing: any connection may make or remove one.
        if (::stat(name.c_str(), &s) != 0 || (state == &files.log && s.st_size == 0)) continue;
        state->exists = true;
        state->device = static_cast<unsigned long long>(s.st_dev);
        state->inode = static_cast<unsigned long long>(s.st_ino);
        state->size = static_cast<long long>(s.st_size);
        state->seconds = static_cast<long long>(s.st_mtim.tv_sec);
        state->nanoseconds = static_cast<long long>(s.st_mtim.tv_nsec);
    }
    return files;
}

namespace {

const char* const kFormat =
    "last-state 2 %d %llu %llu %lld %lld %lld %d %llu %llu %lld %lld %lld %lld";

}  // namespace

bool OpenCheck::readRecord(Files& files, long long& checked) const {
    char text[512] = {};
    const int fd = ::open(recordPath(path_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return false;
    const char* end = std::strrchr(text, ' ');
    if (end == nullptr) return false;
    uint64_t stored = 0;
    if (std::sscanf(end + 1, "%" SCNx64, &stored) != 1 || stored != checksum(text, static_cast<size_t>(end - text)))
        return false;
    int dbExists = 0, logExists = 0;
    FileState& d = files.database;
    FileState& l = files.log;
    if (std::sscanf(text, kFormat, &dbExists, &d.device, &d.inode, &d.size, &d.seconds, &d.nanoseconds, &logExists,
                    &l.device, &l.inode, &l.size, &l.seconds, &l.nanoseconds, &checked) != 13)
        return false;
    d.exists = dbExists != 0;
    l.exists = logExists != 0;
    return true;
}

long long OpenCheck::lastFullCheck(const std::string& databasePath) {
    Files files;
    long long checked = 0;
    return OpenCheck(databasePath, nullptr).readRecord(files, checked) ? checked : -1;
}

bool OpenCheck::filesAsLeft() {
    Files recorded;
    long long checked = 0;
    if (!readRecord(recorded, checked)) return false;
    recordedCheck_ = checked;
    const Files now = current();
    return now.database.exists && now.database == recorded.database && now.log == recorded.log;
}

void OpenCheck::writeRecordLocked() {
    Files now = current();
    bool touched = false;
    for (auto [state, was, name] : {std::make_tuple(&now.database, &recorded_.database, path_),
                                    std::make_tuple(&now.log, &recorded_.log, path_ + "-wal")}) {
        if (!state->exists || *state == *was) continue;
        const timespec times[2] = {{0, UTIME_OMIT}, chosenTime()};
        ::utimensat(AT_FDCWD, name.c_str(), times, 0);
        touched = true;
    }
    if (touched) now = current();
    char text[512];
    const FileState& d = now.database;
    const FileState& l = now.log;
    int length = std::snprintf(text, sizeof text, kFormat, d.exists ? 1 : 0, d.device, d.inode, d.size, d.seconds,
                               d.nanoseconds, l.exists ? 1 : 0, l.device, l.inode, l.size, l.seconds, l.nanoseconds,
                               checkedAt_);
    if (length <= 0 || length >= static_cast<int>(sizeof text) - 24) return;
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), " %016" PRIx64 "\n",
                            checksum(text, static_cast<size_t>(length)));
    // Written over the last record in one call, then cut to its length: a
    // record cut short, or one left with the tail of the last, reads as no
    // record. (Not truncated to nothing first: on ext4 a file truncated to
    // zero and written again is flushed at its close, which cost more than a
    // millisecond on every commit.)
    const int fd = ::open(recordPath(path_).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool whole = ::pwrite(fd, text, static_cast<size_t>(length), 0) == length && ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!whole) {
        forget(path_);
        return;
    }
    recorded_ = now;
}

void OpenCheck::distrustLocked(const char* why) {
    trusted_ = false;
    forget(path_);
    engine::log(kLogTag, "working database %s: the next start checks it in full", why);
}

void OpenCheck::trust(sqlite3* connection, bool checkedNow) {
    const long long now = static_cast<long long>(std::time(nullptr));
    bool due = false;
    // Installed before the lock is taken: a commit holds the connection's
    // mutex while its hook takes this one, so the two are never taken the
    // other way round.
    sqlite3_wal_hook(connection, onCommit, this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        trusted_ = true;
        checkedAt_ = checkedNow ? now : recordedCheck_;
        writeRecordLocked();
        due = now - checkedAt_ >= fullCheckInterval_.load() && !checkedNow;
    }
    if (due) checkInBackground();
}

namespace {

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

void OpenCheck::checkInBackground() {
    checker_ = std::thread([this] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return;
        }
        // The store opening beside it may hold the file busy for a moment.
        sqlite3_busy_timeout(db, 5000);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                sqlite3_close(db);
                return;
            }
            checkerConnection_ = db;
        }
        std::string problems;
        sqlite3_stmt* check = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
            const char* line = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            if (line != nullptr && std::strcmp(line, "ok") != 0)
                problems += (problems.empty() ? "" : "; ") + std::string(line);
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && isDamage(sqlite3_extended_errcode(db))) problems = sqlite3_errmsg(db);
        const bool finished = rc == SQLITE_DONE || !problems.empty();
        sqlite3_finalize(check);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            checkerConnection_ = nullptr;
        }
        sqlite3_close(db);
        if (!finished) return;  // stopped, or not able to read: the next start tries again
        if (!problems.empty()) {
            onDamage_("quick_check in the background: " + problems);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        checkedAt_ = static_cast<long long>(std::time(nullptr));
        if (trusted_) writeRecordLocked();
    });
}

void OpenCheck::stopBackgroundCheck() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (checkerConnection_ != nullptr) sqlite3_interrupt(checkerConnection_);
    }
    finishBackgroundCheck();
}

void OpenCheck::finishBackgroundCheck() noexcept {
    if (checker_.joinable()) checker_.join();
}

int OpenCheck::onCommit(void* self, sqlite3* connection, const char* name, int frames) {
    static_cast<OpenCheck*>(self)->afterCommit(connection, name, frames);
    return SQLITE_OK;
}

void OpenCheck::afterCommit(sqlite3* connection, const char* name, int frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the store's checkpoints write the database file, each followed by
    // a record: a file that differs now was written by someone else.
    if (trusted_ && !(current().database == recorded_.database)) distrustLocked("changed outside the store");
    // A log that one large transaction made long is also emptied to no
    // bytes (where no reader stands in it), so that a start never reads
    // back more than about two checkpoints' worth of it, however large the
    // last answer was. Emptying costs one more sync, so the many small
    // commits keep the plain checkpoint.
    if (frames >= kTruncateFrames)
        sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    else if (frames >= kCheckpointFrames)
        sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (trusted_) writeRecordLocked();
}

void OpenCheck::closing() noexcept {
    stopBackgroundCheck();
    std::lock_guard<std::mutex> lock(mutex_);
    if (trusted_ && !(current().database == recorded_.database)) distrustLocked("changed outside the store");
}

