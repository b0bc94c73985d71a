/*
 * Selects the books whose packages are to be fetched, runs them as one download sequence and turns
 * its reports by index into reports about books. The constructors fix products_, and
 * initDownloader builds the file list from it in the same order, so an index of the sequence is
 * also an index into products_. download() stores a reference to the helper in self_ before it
 * starts the sequence, and onError or onComplete takes it out again. The callbacks are read
 * without a lock, while mutex_ guards self_.
 */
#include "content/download/ProductDownloadHelper.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "base/BookFolder.h"
#include "base/IFHelper.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace {
constexpr const char* kLogTag = "ProductDownloadHelper";
// Folders made for packages: 0755 under the process's creation mask.
constexpr unsigned kFolderMode = 0755;
}  // namespace

ProductDownloadHelper::ProductDownloadHelper(const std::vector<ProductInfo>& products)
    : products_(products) {
    initDownloader();
}

// When nothing is new or changed the selection is empty: no downloader is made, and download()
// reports success at once.
ProductDownloadHelper::ProductDownloadHelper(const std::vector<ProductInfo>& stored,
                                             const std::vector<ProductInfo>& current)
    : products_(createDownloadInfos(stored, current)) {
    initDownloader();
}

ProductDownloadHelper::ProductDownloadHelper(const ProductInfo& product)
    : products_(createDownloadInfo(product)) {
    initDownloader();
}

ProductDownloadHelper::~ProductDownloadHelper() = default;

// Shared ownership is needed from the start, because download() refuses to run when weak_from_this
// finds no owner.
std::shared_ptr<ProductDownloadHelper> ProductDownloadHelper::create(const std::vector<ProductInfo>& products) {
    return std::make_shared<ProductDownloadHelper>(products);
}

std::shared_ptr<ProductDownloadHelper> ProductDownloadHelper::create(const std::vector<ProductInfo>& stored,
                                                                     const std::vector<ProductInfo>& current) {
    return std::make_shared<ProductDownloadHelper>(stored, current);
}

std::shared_ptr<ProductDownloadHelper> ProductDownloadHelper::create(const ProductInfo& product) {
    return std::make_shared<ProductDownloadHelper>(product);
}

std::vector<ProductInfo> ProductDownloadHelper::createDownloadInfos(const std::vector<ProductInfo>& stored,
                                                                    const std::vector<ProductInfo>& current) {
    std::vector<ProductInfo> selected;
    for (const ProductInfo& product : current) {
        bool matched = false;
        // One differing date among several stored rows of the same product_order is enough to
        // select the product. Stored products that are absent from the current list are not looked
        // at.
        bool allSame = true;
        for (const ProductInfo& old : stored) {
            if (old.product_order != product.product_order) continue;
            matched = true;
            if (old.update_dt != product.update_dt) allSame = false;
        }
        if (!matched || !allSame) selected.push_back(product);
    }
    return selected;
}

std::vector<ProductInfo> ProductDownloadHelper::createDownloadInfo(const ProductInfo& product) {
    return {product};
}

std::string ProductDownloadHelper::getFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// The cut is at the first ".zip", so "p/x.zip?v=2" gives "x", as does "p/x.zip.zip".
std::string ProductDownloadHelper::getBookFromFileName(const std::string& url) {
    const std::string name = getFileName(url);
    const size_t zip = name.find(".zip");
    return zip == std::string::npos ? name : name.substr(0, zip);
}

int ProductDownloadHelper::mkPath(const std::string& path, unsigned mode) {
    // The search starts at 1 so that a leading "/" is not taken as a folder with an empty name.
    // Text after the last "/" is not created: "/a/b/" makes "/a" and "/a/b", but "/a/b" makes only
    // "/a".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return -1;
    }
    return 0;
}

std::string ProductDownloadHelper::storagePathFor(const ProductInfo& product) {
    return engine::FileUtils::getInstance()->getWritablePath() +
           books::folderName(product.season_code, product.product_url);
}

void ProductDownloadHelper::initDownloader() {
    // downloader_ stays null here, so download() must test for an empty list before it uses it.
    if (products_.empty()) return;
    std::vector<ZQMultiFileDownloader::_FileInfo> files;
    files.reserve(products_.size());
    for (const ProductInfo& product : products_) {
        const std::string folder = storagePathFor(product);
        // A folder that cannot be made shows as the download's own failure.
        if (mkPath(folder, kFolderMode) != 0) engine::log(kLogTag, "cannot create %s", folder.c_str());
        const bool isPackage = getFileName(product.product_url).find(".zip") != std::string::npos;
        // Added even when its folder could not be made: leaving a product out would shift the
        // later indexes away from products_.
        files.push_back({product.product_url, folder, isPackage});
    }
    downloader_ = ZQMultiFileDownloader::create(files);
    // The sequence reports only while it runs, and a running sequence holds
    // a reference to this helper (self_), so `this` is alive whenever it calls.
    downloader_->setProgressCallback([this](int index, int percent) { onProgress(index, percent); });
    // The callbacks capture a plain this, since weak_from_this is still empty while the
    // constructor runs.
    downloader_->setSuccessCallback([this](int index) { onSuccess(index); });
    downloader_->setErrorCallback(
        [this](int index, ZQFileDownloader::ErrorCode code) { onError(index, code); });
    downloader_->setDownloadCompleteCallback([this] { onComplete(); });
}

void ProductDownloadHelper::download() {
    if (products_.empty()) {
        if (completeCallback_) completeCallback_(true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<ProductDownloadHelper> self = weak_from_this().lock();
        if (!self) {
            engine::log(kLogTag, "a helper not held by a shared_ptr cannot start");
            return;
        }
        // Set before update(), because a sequence that ended first would find self_ empty, and a
        // reference stored afterwards would never be released. The lock ends before update() too,
        // since releaseSelf takes the same mutex.
        self_ = std::move(self);
    }
    downloader_->update();
}

std::vector<ProductInfo> ProductDownloadHelper::getDownloadInfos() const { return products_; }
ProductDownloadHelper::ProgressCallback ProductDownloadHelper::getProgressCallback() const { return progressCallback_; }
void ProductDownloadHelper::setProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
ProductDownloadHelper::SuccessCallback ProductDownloadHelper::getSuccessCallback() const { return successCallback_; }
void ProductDownloadHelper::setSuccessCallback(SuccessCallback callback) { successCallback_ = std::move(callback); }
ProductDownloadHelper::ErrorCallback ProductDownloadHelper::getErrorCallback() const { return errorCallback_; }
void ProductDownloadHelper::setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }
ProductDownloadHelper::CompleteCallback ProductDownloadHelper::getCompleteCallback() const { return completeCallback_; }
void ProductDownloadHelper::setCompleteCallback(CompleteCallback callback) { completeCallback_ = std::move(callback); }

// Moving empties self_, so a second call returns null. The caller must keep the result in a local,
// as it may be the last reference to the helper.
std::shared_ptr<ProductDownloadHelper> ProductDownloadHelper::releaseSelf() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(self_);
}

void ProductDownloadHelper::onProgress(int index, int percent) {
    // The sign is tested before the cast, since -1 as size_t would be a huge number.
    if (progressCallback_ && index >= 0 && static_cast<size_t>(index) < products_.size())
        progressCallback_(products_[static_cast<size_t>(index)], percent);
}

void ProductDownloadHelper::onSuccess(int index) {
    if (successCallback_ && index >= 0 && static_cast<size_t>(index) < products_.size())
        successCallback_(products_[static_cast<size_t>(index)]);
}

void ProductDownloadHelper::onError(int index, ZQFileDownloader::ErrorCode code) {
    // The sequence ends here: the self reference goes once this call returns.
    std::shared_ptr<ProductDownloadHelper> self = releaseSelf();
    // Cleared before the callback runs; nothing in this class sets it to true again.
    allSucceeded_.store(false);
    if (errorCallback_ && index >= 0 && static_cast<size_t>(index) < products_.size())
        errorCallback_(products_[static_cast<size_t>(index)], code);
}

void ProductDownloadHelper::onComplete() {
    // Keeps the helper alive through the callback, even if that drops the last outside reference;
    // destruction then waits until this function returns.
    std::shared_ptr<ProductDownloadHelper> self = releaseSelf();
    if (completeCallback_) completeCallback_(allSucceeded_.load());
}
