// Read connections beside the store's one writer, and the store lock that
// every operation holds (which also brackets a read connection's operations
// in one read transaction).
#include "store/ReadConnections.h"

#include <sys/stat.h>

#include <sqlite3.h>

#include "engine/Log.h"
#include "store/DBInterface.h"

namespace {

constexpr const char* kLogTag = "SQLBase";
// Enough for the screens' threads; each connection keeps its own page cache.
constexpr std::size_t kMostReadConnections = 4;
// A reader can meet a busy file only while SQLite recovers the log index
// after a crash of another process; it then waits this long.
constexpr int kReaderBusyMs = 5000;

SQLite::Database openReader(const std::string& path) {
    // Read-write without create, writes refused: a read-only open of a WAL
    // file would need its shared-memory file to exist already.
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec("PRAGMA query_only=1");
    db.setBusyTimeout(kReaderBusyMs);
    return db;
}

}  // namespace

// --- the store lock ------------------------------------------------------------

SQLBase::StoreLock::StoreLock(const SQLBase& store) : store_(&store) {
    store.mutex_.lock();
    if (store.lockDepth_++ == 0) {
        store.owner_.store(std::this_thread::get_id());
        if (store.readConnection_) {
            // One committed state for the whole operation.
            try {
                const_cast<SQLite::Database&>(store.database).exec("BEGIN");
            } catch (...) {
                store.owner_.store(std::thread::id());
                --store.lockDepth_;
                store.mutex_.unlock();
                throw;
            }
        }
    }
}

SQLBase::StoreLock::~StoreLock() {
    if (store_ == nullptr) return;
    if (store_->lockDepth_ == 1) {
        if (store_->readConnection_) {
            sqlite3* handle = store_->database.getHandle();
            if (sqlite3_get_autocommit(handle) == 0) {
                // A read transaction has nothing to keep: ending it cannot lose data.
                if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        store_->owner_.store(std::thread::id());
    }
    --store_->lockDepth_;
    store_->mutex_.unlock();
}

// --- a read connection -----------------------------------------------------------

SQLBase::FileId SQLBase::fileIdOf(const std::string& path) {
    struct stat st {};
    FileId id;
    if (::stat(path.c_str(), &st) == 0) {
        id.device = static_cast<unsigned long long>(st.st_dev);
        id.inode = static_cast<unsigned long long>(st.st_ino);
    }
    return id;
}

SQLBase::SQLBase(ReadConnection, const std::string& databasePath)
    : path(databasePath), version(0), created(false), updating(false), database(openReader(databasePath)) {
    readConnection_ = true;
    fileId_ = fileIdOf(databasePath);
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[database.getHandle()] = this;
}

DBInterface::DBInterface(ReadConnection tag, const std::string& databasePath) : SQLBase(tag, databasePath) {}

DBInterface::~DBInterface() = default;

// --- the pool ----------------------------------------------------------------------

ReadConnections::ReadConnections(const DBInterface& store, std::size_t most) : store_(store), most_(most) {}

ReadConnections::~ReadConnections() = default;

std::unique_ptr<DBInterface> ReadConnections::take() {
    const SQLBase::FileId storeFile = store_.fileId();
    // A path that names no file of its own (an in-memory database) or a file
    // replaced beside the store: read through the store.
    if (storeFile.inode == 0 || SQLBase::fileIdOf(store_.getPath()) != storeFile) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!free_.empty()) {
            std::unique_ptr<DBInterface> connection = std::move(free_.back());
            free_.pop_back();
            if (connection->fileId() == storeFile) return connection;
            --open_;  // of a file the store no longer has open: closed here
        }
        if (open_ < most_) break;
        returned_.wait(lock);
    }
    ++open_;
    lock.unlock();
    std::unique_ptr<DBInterface> connection;
    try {
        connection = std::make_unique<DBInterface>(SQLBase::ReadConnection{}, store_.getPath());
    } catch (const std::exception& e) {
        lock.lock();
        --open_;
        if (!failed_) engine::log(kLogTag, "no read connection (%s): the screens read through the store", e.what());
        failed_ = true;
        returned_.notify_one();
        return nullptr;
    }
    lock.lock();
    failed_ = false;
    if (connection->fileId() != storeFile) {
        // The path changed between the check and the open.
        --open_;
        returned_.notify_one();
        return nullptr;
    }
    return connection;
}

void ReadConnections::give(std::unique_ptr<DBInterface> connection) {
    if (!connection) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(connection));
    }
    returned_.notify_one();
}

// --- readers -----------------------------------------------------------------------

DBInterface::Reader::Reader(DBInterface* store, ReadConnections* pool, std::unique_ptr<DBInterface> leased)
    : store_(leased ? leased.get() : store), pool_(pool), leased_(std::move(leased)) {}

DBInterface::Reader::Reader(Reader&& other) noexcept
    : store_(other.store_), pool_(other.pool_), leased_(std::move(other.leased_)) {
    other.pool_ = nullptr;
}

DBInterface::Reader::~Reader() {
    if (pool_ && leased_) pool_->give(std::move(leased_));
}

DBInterface::Reader DBInterface::reading() {
    // Inside this thread's own writes (a completion's transaction), or on a
    // read connection itself: the same connection, which sees them.
    if (isReadConnection() || heldByThisThread()) return Reader(this, nullptr, nullptr);
    std::call_once(readersMade_, [this] { readers_ = std::make_unique<ReadConnections>(*this, kMostReadConnections); });
    return Reader(this, readers_.get(), readers_->take());
}
