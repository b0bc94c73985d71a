#include "store/SQLBase.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/IFHelper.h"
#include "engine/FileUtils.h"

namespace {

const char* const kVersionTable = "DB_VERSION";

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
void syncParentDirectory(const std::string& file) {
    std::string::size_type slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

SQLBase::SQLBase(const std::string& skeletonPath, const std::string& databasePath, int version)
    : path(databasePath),
      version(version),
      created(!engine::FileUtils::getInstance()->isFileExist(databasePath)),
      updating(false),
      database(openDatabase(skeletonPath, databasePath, created)) {
    if (!database.tableExists(kVersionTable)) {
        database.exec(IFHelper::format("CREATE TABLE %s (version INTEGER)", kVersionTable));
        database.exec(IFHelper::format("insert into %s values(1)", kVersionTable));
    }
    int stored = database.execAndGet(IFHelper::format("select version from %s", kVersionTable)).getInt();
    if (stored < version) updating = true;
}

SQLite::Database SQLBase::openDatabase(const std::string& skeletonPath,
                                       const std::string& databasePath, bool create) {
    if (create) {
        // Log files left by an earlier database of that name (a process killed
        // before its last checkpoint) belong to another file: never replay
        // them onto the fresh copy.
        ::unlink((databasePath + "-wal").c_str());
        ::unlink((databasePath + "-shm").c_str());
        copySkeletonDB(skeletonPath, databasePath);
    }
    SQLite::Database db(databasePath, SQLite::OPEN_READWRITE);
    // Many small transactions during a synchronisation: WAL with NORMAL sync
    // commits without waiting for the disk on every one (a power loss may
    // drop the last commits, never corrupt the file).
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("PRAGMA synchronous=NORMAL");
    return db;
}

SQLBase::Savepoint::Savepoint(SQLBase& store)
    : guard_(store.lockStore()), database_(store.database), open_(false) {
    database_.exec("SAVEPOINT store_unit");
    open_ = true;
}

SQLBase::Savepoint::Savepoint(SQLite::Database& database) : database_(database), open_(false) {
    database_.exec("SAVEPOINT store_unit");
    open_ = true;
}

SQLBase::Savepoint::~Savepoint() {
    if (!open_) return;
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
    database_.exec("RELEASE store_unit");
}

SQLBase::DurableWrites::DurableWrites(SQLBase& store) : guard_(store.lockStore()), store_(store) {
    if (store_.durableDepth_++ == 0) store_.database.exec("PRAGMA synchronous=FULL");
}

SQLBase::DurableWrites::~DurableWrites() {
    if (--store_.durableDepth_ != 0) return;
    try {
        store_.database.exec("PRAGMA synchronous=NORMAL");
    } catch (...) {
        // Staying at FULL costs speed, never data.
    }
}

void SQLBase::doUpdate() {
    auto guard = lockStore();
    if (database.tableExists(kVersionTable)) {
        database.exec(IFHelper::format("update %s set version = %d", kVersionTable, version));
    }
}

void SQLBase::copySkeletonDB(const std::string& source, const std::string& destination) {
    std::vector<unsigned char> data = engine::FileUtils::getInstance()->getDataFromFile(source, "r");
    if (data.empty()) return;

    // Write a temporary file beside the destination and rename it into place:
    // the destination name only ever names a complete copy. The file is
    // created with mode 0666 under the process's file-creation mask, as a
    // plainly created database file would be.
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
