// The start-up check of downloaded books: a book stays marked downloaded only
// when its folder holds the completion marker that a download writes last.
#include <sys/stat.h>

#include <fstream>

#include "StoreTestSupport.h"
#include "base/BookFolder.h"

using namespace storetest;

namespace {

class DownloadedBooks : public StoreTest {
protected:
    // A book row; `folder` files are written into its folder first.
    ProductInfo book(const std::string& code, int order, const std::string& downloaded,
                     const std::vector<std::string>& files) {
        ProductInfo p;
        p.product_code = code;
        p.product_order = order;
        p.season_code = 1 + order % 2;
        p.product_url = "http://cdn/DRM_PARENT/" + code + ".zip";
        p.download_dt = downloaded;
        EXPECT_TRUE(store->putProductInfo(p));
        const std::string folder = home() + books::folderName(p.season_code, p.product_url);
        for (const std::string& file : files) {
            std::system(("mkdir -p '" + folder + "'").c_str());
            std::ofstream(folder + file) << "bytes of " << file;
        }
        return p;
    }
    std::string home() const { return dir.path() + "/"; }
    std::string downloadDate(const std::string& code) { return store->getProductInfo(code).download_dt; }
};

TEST_F(DownloadedBooks, OnlyABookWhoseFolderWasCompletedStaysDownloaded) {
    const std::string when = "2026-01-02 03:04:05";
    book("WHOLE", 1, when, {"book.json", books::kCompleteMarker});
    book("NO_MARKER", 2, when, {"book.json"});   // files written, never completed
    book("NO_FOLDER", 3, when, {});              // folder gone
    book("NOT_YET", 4, "", {"book.json"});       // never marked
    EXPECT_EQ(store->clearIncompleteDownloads(home()), 2);
    EXPECT_EQ(downloadDate("WHOLE"), when);
    EXPECT_EQ(downloadDate("NO_MARKER"), "");
    EXPECT_EQ(downloadDate("NO_FOLDER"), "");
    EXPECT_EQ(downloadDate("NOT_YET"), "");
    // The rows stay; only the mark goes, so the word screen fetches the book again.
    EXPECT_EQ(store->getProductInfoList().size(), 4u);
    EXPECT_EQ(store->clearIncompleteDownloads(home()), 0);
}

}  // namespace
