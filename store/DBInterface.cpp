// The store's instance, its opening, and the operations that clear whole
// tables before a resynchronisation.
#include "store/DBInterface.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/FileUtils.h"
#include "store/ReadConnections.h"
#include "store/StartupTidy.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {
constexpr const char* kDatabaseFile = "wrenny.sqlite";
constexpr int kSchemaVersion = 1;
}  // namespace

DBInterface* DBInterface::getInstance() {
    // Never destroyed, nor is the mutex that guards its creation: detached
    // transfer threads may still use the store while the process exits.
    // Once made, the instance is read without that mutex, so a thread that
    // holds the store lock (a completion inside its transaction) never waits
    // for it: only the creating thread ever holds both, in one order.
    static std::mutex* const creation = new std::mutex();
    static std::atomic<DBInterface*> instance{nullptr};
    if (DBInterface* made = instance.load(std::memory_order_acquire)) return made;
    std::lock_guard<std::mutex> lock(*creation);
    if (DBInterface* made = instance.load(std::memory_order_relaxed)) return made;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string skeletonPath = files->fullPathForFilename(kDatabaseFile);
    std::string workingPath = files->getWritablePath() + kDatabaseFile;
    // A throwing constructor leaves `instance` empty; the next call retries.
    std::unique_ptr<DBInterface> store;
    try {
        store = std::make_unique<DBInterface>(skeletonPath, workingPath, kSchemaVersion);
    } catch (const SQLite::Exception& e) {
        // Say where the fault is: the device's storage, not the server.
        std::string problem = localStorageProblem(workingPath);
        if (problem.empty() && !files->isFileExist(workingPath) && !files->isFileExist(skeletonPath))
            problem = "the skeleton database " + skeletonPath + " is missing";
        if (problem.empty()) problem = "cannot open " + workingPath;
        throw SQLite::Exception("local storage: " + problem + " (" + e.what() + ")", e.getErrorCode());
    }
    // Before anyone else sees the store: a book whose folder a power cut
    // left incomplete is fetched again.
    try {
        store->clearIncompleteDownloads(files->getWritablePath());
    } catch (const std::exception&) {
        // Logged by the check; the store stays usable without it.
    }
    instance.store(store.release(), std::memory_order_release);
    return instance.load(std::memory_order_relaxed);
}

DBInterface::DBInterface(const std::string& skeletonPath, const std::string& databasePath, int version)
    : SQLBase(skeletonPath, databasePath, version) {
    if (isUpdate()) doUpdate();
}

bool DBInterface::initPortfolioList() {
    auto guard = lockStore();
    int changed = database.exec(IFHelper::format("delete from %s where upload_seq > 0", PORTFOLIO));
    changed += database.exec(IFHelper::format("delete from %s where upload_seq > 0", PORTFOLIO_RESOURCE));
    database.exec(IFHelper::format("delete from sqlite_sequence where name='%s' COLLATE NOCASE", PORTFOLIO));
    database.exec(
        IFHelper::format("delete from sqlite_sequence where name='%s' COLLATE NOCASE", PORTFOLIO_RESOURCE));
    return changed > 0;
}

bool DBInterface::initCustomerList() {
    auto guard = lockStore();
    return database.exec(IFHelper::format("delete from %s", CUSTOMER)) > 0;
}

bool DBInterface::initUserInfoList() {
    auto guard = lockStore();
    return database.exec(IFHelper::format("delete from %s", USER_INFO)) > 0;
}

bool DBInterface::initDeliveryInfoList() {
    auto guard = lockStore();
    return database.exec(IFHelper::format("delete from %s", DELIVERY)) > 0;
}
