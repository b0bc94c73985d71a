#include "store/SQLBase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "base/IFHelper.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "store/OpenCheck.h"
#include "store/StartupTidy.h"
#include "store/detail/Sql.h"

namespace {

// How long the writer waits for a file another connection holds busy.
constexpr int kWriterBusyMs = 5000;

const char* const kVersionTable = "DB_VERSION";
const char* const kLogTag = "SQLBase";

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a new file beside `destination` that no other start or thread is
// using (exclusive create under a name unique to this process and call);
// returns its descriptor, or -1.
int createTemporary(const std::string& destination, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = destination + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes a rename inside `file`'s folder durable.
std::string folderOf(const std::string& file);

void syncParentDirectory(const std::string& file) {
    std::string dir = folderOf(file);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The tables every working database must hold (DB_VERSION is made when
// missing).
const char* const kExpectedTables[] = {
    store::PORTFOLIO,   store::PORTFOLIO_RESOURCE, store::LOCAL_PORTFOLIO, store::LOCAL_PORTFOLIO_RESOURCE,
    store::PORTFOLIO_SCRAP, store::DELETE_STUDY_PORTFOLIO, store::CUSTOMER, store::USER_INFO,
    store::DELIVERY,    store::PRODUCT_INFO,     store::STUDY_INFO,    store::STUDY_RESOURCE,
    store::RESULT_STUDY, store::RESULT_RESOURCE, store::NOTICE,        store::MEMO,
    store::MESSAGE_CHAT, store::MESSAGE_PRAISE,  store::VISIT_REPORT,  store::VISIT_RESULT,
    store::STUDY_CONFIG, store::WORD_GAME};

bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// What is wrong with the database file at `path`, "" when it is sound: a file
// SQLite cannot read as a database, one that fails quick_check, or one that
// lacks a table of the schema. Any other error (a busy or unreadable file, no
// memory) is not damage and passes as SQLite::Exception: a database is never
// moved aside for it.
// Beside a database that an operation found damaged.
std::string damageMarkOf(const std::string& path) { return path + ".damage-found"; }

// `fullCheck` false skips quick_check (the files are as the store left them).
std::string damageOf(const std::string& path, bool fullCheck) {
    struct stat mark {};
    if (::stat(damageMarkOf(path).c_str(), &mark) == 0) return "an operation found it damaged";
    try {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        if (fullCheck) {
            SQLite::Statement check(db, "PRAGMA quick_check");
            std::string problems;
            while (check.executeStep()) {
                const std::string line = check.getColumn(0).getString();
                if (line != "ok") problems += (problems.empty() ? "" : "; ") + line;
            }
            if (!problems.empty()) return "quick_check: " + problems;
        }
        for (const char* table : kExpectedTables) {
            if (!db.tableExists(table)) return std::string("no table ") + table;
        }
        return "";
    } catch (const SQLite::Exception& e) {
        if (isDamageCode(e.getExtendedErrorCode()) || isDamageCode(e.getErrorCode())) return e.what();
        throw;
    }
}

std::string folderOf(const std::string& file) {
    std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

std::string baseNameOf(const std::string& file) {
    std::string::size_type slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Moves a damaged database (and its log) aside as "<name>.damaged-<date>",
// so that it can still be looked at, after removing older moved-aside copies:
// only the newest is kept. Returns the new name, "" when it could not be
// moved (the file is then removed, so that the skeleton can take its place).
std::string moveAside(const std::string& path) {
    const std::string prefix = baseNameOf(path) + ".damaged-";
    const std::string folder = folderOf(path);
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0) ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    char stamp[32] = {};
    std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = path + ".damaged-" + stamp;
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        ::unlink(path.c_str());
        aside.clear();
    } else if (std::rename((path + "-wal").c_str(), (aside + "-wal").c_str()) != 0) {
        ::unlink((path + "-wal").c_str());
    }
    ::unlink((path + "-shm").c_str());
    ::unlink((path + "-wal").c_str());
    ::unlink(damageMarkOf(path).c_str());
    OpenCheck::forget(path);
    syncParentDirectory(path);
    return aside;
}

}  // namespace

SQLBase::SQLBase(const std::string& skeletonPath, const std::string& databasePath, int version)
    : path(databasePath),
      version(version),
      created(false),
      updating(false),
      openCheck_(std::make_unique<OpenCheck>(
          databasePath, [databasePath](const std::string& why) { markDamaged(databasePath, why); })),
      database(openDatabase(skeletonPath, databasePath, created, damagedCopy_, *openCheck_, fullyChecked_)) {
    openCheck_->trust(database.getHandle(), fullyChecked_);
    if (!database.tableExists(kVersionTable)) {
        database.exec(IFHelper::format("CREATE TABLE %s (version INTEGER)", kVersionTable));
        database.exec(IFHelper::format("insert into %s values(1)", kVersionTable));
    }
    int stored = database.execAndGet(IFHelper::format("select version from %s", kVersionTable)).getInt();
    if (stored < version) updating = true;
    fileId_ = fileIdOf(databasePath);  // the file the read connections must open too
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[database.getHandle()] = this;
}

SQLBase::~SQLBase() {
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(database.getHandle());
    }
    if (openCheck_) openCheck_->closing();
}

// The registry and its mutex are never destroyed: the HTTP worker and the
// transfer threads may still store answers while the process exits, after
// function-local statics have been destroyed.
std::mutex& SQLBase::registryMutex() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

std::unordered_map<sqlite3*, SQLBase*>& SQLBase::registry() {
    static auto* const stores = new std::unordered_map<sqlite3*, SQLBase*>();
    return *stores;
}

SQLBase::Prepared SQLBase::prepared(SQLite::Database& database, const std::string& sql) {
    SQLBase* store = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(database.getHandle());
        if (found != registry().end()) store = found->second;
    }
    if (store) {
        CachedStatement& entry = store->statements_[sql];
        if (!entry.inUse) {
            if (!entry.statement) entry.statement = std::make_unique<SQLite::Statement>(database, sql);
            entry.inUse = true;
            return Prepared(entry.statement.get(), &entry.inUse);
        }
    }
    return Prepared(std::make_unique<SQLite::Statement>(database, sql));
}

SQLBase::Prepared::Prepared(Prepared&& other) noexcept
    : statement_(other.statement_), inUse_(other.inUse_), own_(std::move(other.own_)) {
    other.statement_ = nullptr;
    other.inUse_ = nullptr;
}

SQLBase::Prepared::~Prepared() {
    if (!statement_ || !inUse_) return;
    // Back to the cache ready for the next use; a failed step leaves its
    // error in the reset's result, which belongs to that use.
    statement_->tryReset();
    try {
        statement_->clearBindings();
    } catch (...) {
        // Clearing bindings fails only on misuse; the next use binds anew.
    }
    *inUse_ = false;
}

namespace {

// The database header's file format versions (bytes 18 and 19): 1 for a
// rollback journal, 2 for a write-ahead log.
constexpr size_t kFormatVersionsAt = 18;
constexpr size_t kHeaderBytes = 100;
constexpr char kHeaderMagic[] = "SQLite format 3";

// Copies `source` to `destination` through a temporary file in the
// destination's folder that is flushed to disk and then renamed into place,
// so an interrupted copy never leaves a truncated database under the
// destination's name; on any failure no destination file is written.
// `walMode`: the copy's header says write-ahead log, as switching the copy
// to it would leave the header, so that its first open needs no switch (the
// switch is a journaled write of the header: three syncs and a journal made
// and removed, on the way of the first sign-in).
void copySkeleton(const std::string& source, const std::string& destination, bool walMode) {
    std::vector<unsigned char> data = engine::FileUtils::getInstance()->getDataFromFile(source, "r");
    if (data.empty()) return;
    if (walMode && data.size() >= kHeaderBytes && std::memcmp(data.data(), kHeaderMagic, sizeof kHeaderMagic) == 0 &&
        data[kFormatVersionsAt] == 1 && data[kFormatVersionsAt + 1] == 1) {
        data[kFormatVersionsAt] = 2;
        data[kFormatVersionsAt + 1] = 2;
    }

    // The file is created with mode 0666 under the process's file-creation
    // mask, as a plainly created database file would be.
    std::string tempName;
    int fd = createTemporary(destination, tempName);
    if (fd < 0) return;
    bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tempName.c_str(), destination.c_str()) == 0;
    if (!ok) {
        ::unlink(tempName.c_str());
        return;
    }
    syncParentDirectory(destination);
}

// Where the statement journals of a connection's savepoints are kept:
// "MEMORY" for an answer's transaction, "DEFAULT" (files past a size)
// otherwise, where the screens' large sorts spill to files too.
void keepTemporaryFiles(SQLite::Database& database, const char* where) noexcept {
    try {
        SQLBase::prepared(database, std::string("PRAGMA temp_store=") + where)->exec();
    } catch (...) {
        // Only the place of the journals differs.
    }
}

}  // namespace

SQLBase::AnswerBatch::AnswerBatch(SQLBase& store) : guard_(store.lockStore()), store_(store), open_(false) {
    if (store_.batchDepth_ > 0 || sqlite3_get_autocommit(store_.database.getHandle()) == 0) return;
    keepTemporaryFiles(store_.database, "MEMORY");
    try {
        prepared(store_.database, "BEGIN")->exec();
    } catch (...) {
        keepTemporaryFiles(store_.database, "DEFAULT");
        throw;
    }
    open_ = true;
    ++store_.batchDepth_;
}

void SQLBase::AnswerBatch::commit() {
    if (!open_) return;
    open_ = false;
    --store_.batchDepth_;
    struct Restore {
        SQLite::Database& database;
        ~Restore() { keepTemporaryFiles(database, "DEFAULT"); }
    } restore{store_.database};
    sqlite3* handle = store_.database.getHandle();
    if (sqlite3_get_autocommit(handle) == 0) {
        try {
            prepared(store_.database, "COMMIT")->exec();
        } catch (...) {
            store_.pendingDurable_ = false;
            try {
                if (sqlite3_get_autocommit(handle) == 0) store_.database.exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }
    if (store_.pendingDurable_) {
        store_.pendingDurable_ = false;
        store_.syncLog();
    }
}

SQLBase::AnswerBatch::~AnswerBatch() {
    try {
        commit();
    } catch (...) {
        // commit() rolled back; the completion has ended already.
    }
}

SQLite::Database SQLBase::openDatabase(const std::string& skeletonPath, const std::string& databasePath,
                                       bool& create, std::string& damagedCopy, OpenCheck& check,
                                       bool& fullyChecked) {
    store::tidyWritableFolder(folderOf(databasePath), baseNameOf(databasePath));
    create = !engine::FileUtils::getInstance()->isFileExist(databasePath);
    fullyChecked = true;  // a fresh copy of the skeleton needs no check
    if (!create) {
        fullyChecked = !check.filesAsLeft();
        const std::string damage = damageOf(databasePath, fullyChecked);
        if (!damage.empty()) {
            // The next sign-in fetches the server's data again; what was
            // only on the device stays in the moved-aside file.
            damagedCopy = moveAside(databasePath);
            engine::log(kLogTag, "working database damaged (%s): moved aside to %s, starting from the skeleton",
                        damage.c_str(), damagedCopy.empty() ? "(removed)" : damagedCopy.c_str());
            create = true;
        }
    }
    if (create) {
        // Log files left by an earlier database of that name (a process killed
        // before its last checkpoint) belong to another file: never replay
        // them onto the fresh copy.
        ::unlink((databasePath + "-wal").c_str());
        ::unlink((databasePath + "-shm").c_str());
        copySkeleton(skeletonPath, databasePath, true);
    }
    SQLite::Database db(databasePath, SQLite::OPEN_READWRITE);
    // Other connections of this process (the screens' readers, the check in
    // the background) can hold the file busy for a moment, while SQLite
    // rebuilds the log's index or checkpoints: the writer waits for them
    // instead of failing the operation.
    db.setBusyTimeout(kWriterBusyMs);
    // Many small transactions during a synchronisation: WAL with NORMAL sync
    // commits without waiting for the disk on every one (a power loss may
    // drop the last commits, never corrupt the file). A fresh copy is in
    // WAL mode already; an older file may not be.
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    return db;
}

void SQLBase::noteIfDamage(SQLite::Database& database, const std::exception& error) noexcept {
    const auto* sqlError = dynamic_cast<const SQLite::Exception*>(&error);
    if (sqlError == nullptr ||
        !(isDamageCode(sqlError->getErrorCode()) || isDamageCode(sqlError->getExtendedErrorCode()))) {
        return;
    }
    try {
        markDamaged(database.getFilename(), sqlError->what());
    } catch (...) {
    }
}

void SQLBase::markDamaged(const std::string& path, const std::string& why) noexcept {
    try {
        const int fd = ::open(damageMarkOf(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        syncParentDirectory(path);
        engine::log(kLogTag, "working database found damaged (%s): it is rebuilt at the next start", why.c_str());
    } catch (...) {
    }
}

namespace {

SQLBase* storeOf(SQLite::Database& database, std::unordered_map<sqlite3*, SQLBase*>& stores, std::mutex& m) {
    std::lock_guard<std::mutex> lock(m);
    auto found = stores.find(database.getHandle());
    return found == stores.end() ? nullptr : found->second;
}

}  // namespace

bool SQLBase::insideSavepoint(SQLite::Database& database) {
    SQLBase* store = storeOf(database, registry(), registryMutex());
    return store != nullptr && store->savepointDepth_ > 0;
}

SQLBase::Savepoint::Savepoint(SQLBase& store)
    : guard_(store.lockStore()), database_(store.database), store_(&store), open_(false) {
    prepared(database_, "SAVEPOINT store_unit")->exec();
    open_ = true;
    ++store_->savepointDepth_;
}

SQLBase::Savepoint::Savepoint(SQLite::Database& database)
    : database_(database), store_(storeOf(database, registry(), registryMutex())), open_(false) {
    prepared(database_, "SAVEPOINT store_unit")->exec();
    open_ = true;
    if (store_) ++store_->savepointDepth_;
}

SQLBase::Savepoint::~Savepoint() {
    if (!open_) return;
    if (store_) --store_->savepointDepth_;
    try {
        database_.exec("ROLLBACK TO store_unit");
        database_.exec("RELEASE store_unit");
    } catch (...) {
        // SQLite already rolled the whole transaction back (for example after
        // a full disk); there is nothing left to undo.
    }
}

void SQLBase::Savepoint::release() {
    open_ = false;
    if (store_) --store_->savepointDepth_;
    prepared(database_, "RELEASE store_unit")->exec();
    // The release that ended the transaction committed it: a durable write
    // inside must reach the disk now.
    if (store_ && store_->pendingDurable_ && sqlite3_get_autocommit(database_.getHandle()) != 0) {
        store_->pendingDurable_ = false;
        store_->syncLog();
    }
}

void SQLBase::syncLog() {
    if (durableDepth_ == 0) database.exec("PRAGMA synchronous=FULL");
    try {
        database.exec(IFHelper::format("update %s set version = version", kVersionTable));
    } catch (...) {
        if (durableDepth_ == 0) database.exec("PRAGMA synchronous=NORMAL");
        throw;
    }
    if (durableDepth_ == 0) database.exec("PRAGMA synchronous=NORMAL");
}

SQLBase::DurableWrites::DurableWrites(SQLBase& store) : guard_(store.lockStore()), store_(store) {
    sqlite3* handle = store_.database.getHandle();
    if (sqlite3_get_autocommit(handle) == 0) {
        if (store_.batchDepth_ == 0 || store_.savepointDepth_ > 0) {
            // The sync level cannot change inside a transaction: the commit
            // that ends it syncs the log instead.
            store_.pendingDurable_ = true;
            return;
        }
        // Only an answer batch is open: what it holds so far is committed,
        // and the durable writes run on their own, synced.
        prepared(store_.database, "COMMIT")->exec();
        suspended_ = true;
    }
    if (store_.durableDepth_++ == 0) store_.database.exec("PRAGMA synchronous=FULL");
    counted_ = true;
}

SQLBase::DurableWrites::~DurableWrites() {
    if (counted_ && --store_.durableDepth_ == 0) {
        try {
            store_.database.exec("PRAGMA synchronous=NORMAL");
        } catch (...) {
            // Staying at FULL costs speed, never data.
        }
    }
    if (suspended_ && sqlite3_get_autocommit(store_.database.getHandle()) != 0) {
        try {
            prepared(store_.database, "BEGIN")->exec();
        } catch (...) {
            // The rest of the answer then commits statement by statement.
        }
    }
}

void SQLBase::doUpdate() {
    auto guard = lockStore();
    if (database.tableExists(kVersionTable)) {
        database.exec(IFHelper::format("update %s set version = %d", kVersionTable, version));
    }
}

void SQLBase::copySkeletonDB(const std::string& source, const std::string& destination) {
    copySkeleton(source, destination, false);
}
