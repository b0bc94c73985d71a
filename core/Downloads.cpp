// The facade's book package downloads: one book for the word screen, or every
// book that is new or changed against the store. Both start a
// ProductDownloadHelper and return; its reports arrive on download threads
// and go into the facade's download state (under the facade mutex) and the
// step counter. The helper keeps itself alive until its sequence has ended,
// after a success or an error, and is released then.
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "base/IFHelper.h"
#include "content/download/ProductDownloadHelper.h"
#include "core/DataInterface.h"
#include "engine/Log.h"
#include "store/DBInterface.h"

namespace {

constexpr const char* kLogTag = "DataInterface";

const char* failureKey(ZQFileDownloader::ErrorCode code) {
    return code == ZQFileDownloader::NETWORK_ERROR ? "cdn_access" : "inapp";
}

std::string downloadFailureCause(const ProductInfo& product, ZQFileDownloader::ErrorCode code) {
    const char* what = code == ZQFileDownloader::NETWORK_ERROR  ? "the transfer failed"
                       : code == ZQFileDownloader::CREATE_FILE_ERROR ? "the package file could not be written"
                                                                     : "the package could not be unpacked";
    return "download of " + product.product_code + ": " + what;
}

// A store write inside a download report: an exception never leaves the
// download thread; the report takes the failure path instead ("inapp", the
// device's own failure) and the caller learns it from the result.
template <typename Write>
bool storeSafely(DataInterface* facade, const ProductInfo& product, Write write) {
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        engine::log(kLogTag, "storing the download of %s failed: %s", product.product_code.c_str(),
                    e.what());
    } catch (...) {
        engine::log(kLogTag, "storing the download of %s failed", product.product_code.c_str());
    }
    facade->failDownloadStep("inapp", "storing the download failed");
    return false;
}

}  // namespace

// The failure path of a download: the service-error text for the failure's
// key, one step counted.
void DataInterface::failDownloadStep(const std::string& key, std::string cause) {
    setFailure(getErrorMessage(getErrorCode(key)), std::move(cause));
    countStep();
}

void DataInterface::downloadSingleProductResource(ProductInfo product) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downloadProgress = 0;
        errorMessage.clear();
        downloadComplete = false;
    }
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(product);
    // Set when the download arrived but its store row could not be written:
    // the complete report then does not claim a finished download.
    auto storeFailed = std::make_shared<std::atomic<bool>>(false);
    helper->setProgressCallback([this](ProductInfo p, int percent) {
        setDownloadProgress(p.product_code, percent);
    });
    helper->setSuccessCallback([this, storeFailed](ProductInfo p) {
        if (storeSafely(this, p, [&] { DBInterface::getInstance()->updateProductInfo(p); })) {
            setDownloadComplete(true);
        } else {
            storeFailed->store(true);
            setDownloadComplete(false);
        }
    });
    helper->setErrorCallback([this](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        failDownloadStep(failureKey(code), downloadFailureCause(p, code));
        setDownloadComplete(false);
    });
    helper->setCompleteCallback([this, storeFailed](bool) {
        countStep();
        setDownloadComplete(!storeFailed->load());
    });
    helper->download();
}

void DataInterface::downloadProductResource() {
    const std::vector<ProductInfo> stored = DBInterface::getInstance()->getProductInfoList();
    const std::vector<ProductInfo> current = getProducts();
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(stored, current);
    helper->setProgressCallback([this](ProductInfo p, int percent) {
        setDownloadProgress(p.product_code, percent);
    });
    helper->setSuccessCallback([this](ProductInfo p) {
        // The row as the server sent it, with the date of this download, so
        // that the word screen sees the book as downloaded.
        p.download_dt = IFHelper::getCurrentDate(true);
        storeSafely(this, p, [&] { DBInterface::getInstance()->putProductInfo(p); });
    });
    helper->setErrorCallback([this](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        failDownloadStep(failureKey(code), downloadFailureCause(p, code));
    });
    helper->setCompleteCallback([this](bool) {
        countStep();
        setProducts({});
    });
    helper->download();
}
