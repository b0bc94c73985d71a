// The store's instance, its opening, and the operations that clear whole
// tables before a resynchronisation.
#include "store/DBInterface.h"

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
    static std::mutex* const creation = new std::mutex();
    static DBInterface* instance = nullptr;
    std::lock_guard<std::mutex> lock(*creation);
    if (instance == nullptr) {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        std::string skeletonPath = files->fullPathForFilename(kDatabaseFile);
        std::string workingPath = files->getWritablePath() + kDatabaseFile;
        // A throwing constructor leaves `instance` empty; the next call retries.
        try {
            instance = std::make_unique<DBInterface>(skeletonPath, workingPath, kSchemaVersion).release();
        } catch (const SQLite::Exception& e) {
            // Say where the fault is: the device's storage, not the server.
            std::string problem = localStorageProblem(workingPath);
            if (problem.empty() && !files->isFileExist(workingPath) && !files->isFileExist(skeletonPath))
                problem = "the skeleton database " + skeletonPath + " is missing";
            if (problem.empty()) problem = "cannot open " + workingPath;
            throw SQLite::Exception("local storage: " + problem + " (" + e.what() + ")", e.getErrorCode());
        }
        try {
            instance->clearIncompleteDownloads(files->getWritablePath());
        } catch (const std::exception&) {
            // Logged by the check; the store stays usable without it.
        }
    }
    return instance;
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
