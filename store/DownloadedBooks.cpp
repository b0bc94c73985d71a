// The start-up check of downloaded books. A book is marked downloaded only
// after its unpacked files and folders are synced and its folder's
// completion marker is written last (ZQFileDownloader). A row marked
// downloaded whose folder lacks the marker was therefore not completed by
// such a download (the folder was removed, or the files were written by a
// download that never synced them): its mark is cleared, so that the word
// screen fetches the book again instead of playing empty or missing sounds.
// One existence test per downloaded book: start-up does not grow with the
// history.
#include <sys/stat.h>

#include <exception>

#include "base/BookFolder.h"
#include "base/IFHelper.h"
#include "engine/Log.h"
#include "store/DBInterface.h"
#include "store/detail/Sql.h"

using namespace store;

namespace {
constexpr const char* kLogTag = "DBInterface";

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

int DBInterface::clearIncompleteDownloads(const std::string& writableDir) {
    auto guard = lockStore();
    try {
        SQLite::Statement query(database, IFHelper::format(
            "select product_code, product_order, season_code, product_url from %s where download_dt <> ''",
            PRODUCT_INFO));
        SQLite::Statement clear(database, IFHelper::format(
            "update %s set download_dt = '' where product_code = ? and product_order = ?", PRODUCT_INFO));
        int cleared = 0;
        while (query.executeStep()) {
            const std::string code = query.getColumn(0).getString();
            const int order = query.getColumn(1).getInt();
            const std::string folder =
                writableDir + books::folderName(query.getColumn(2).getInt(), query.getColumn(3).getString());
            if (exists(folder + books::kCompleteMarker)) continue;
            clear.bind(1, code);
            clear.bind(2, order);
            clear.exec();
            clear.reset();
            ++cleared;
            engine::log(kLogTag, "book %s was not downloaded completely (%s): it is fetched again", code.c_str(),
                        folder.c_str());
        }
        return cleared;
    } catch (const std::exception& e) {
        engine::log(kLogTag, "the check of downloaded books failed: %s", e.what());
        throw;
    }
}
