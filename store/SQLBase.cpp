#include "store/SQLBase.h"

#include <fcntl.h>
#include <unistd.h>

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
    // the destination name only ever names a complete copy.
    std::string pattern = destination + ".tmp-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    int fd = ::mkstemp(tempName.data());
    if (fd < 0) return;
    bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(tempName.data(), destination.c_str()) == 0;
    if (!ok) {
        ::unlink(tempName.data());
        return;
    }
    syncParentDirectory(destination);
}
