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
#include "net/Exchange.h"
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
// key, one step counted. The word screen learns of a failed download only
// from the single state's error text (it polls, it does not wait), so the
// text goes there also when another process has started since.
void DataInterface::failDownloadStep(const std::string& key, std::string cause) {
    const std::string text = getErrorMessage(getErrorCode(key));
    setFailure(text, cause);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        errorMessage = text;
        failureCause = std::move(cause);
    }
    countStep();
}

namespace {

// A download report runs on a download thread with the number of the
// download's process in force, as a completion does.
template <typename Report>
auto ofExchange(std::uint64_t number, Report report) {
    return [number, report](auto&&... args) {
        net::ExchangeScope scope(number);
        report(std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

void DataInterface::downloadSingleProductResource(ProductInfo product) {
    const std::uint64_t number = beginExchange(-1, true)->number();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        downloadProgress = 0;
        downloadComplete = false;
    }
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(product);
    // Set when the download arrived but its store row could not be written:
    // the complete report then does not claim a finished download.
    auto storeFailed = std::make_shared<std::atomic<bool>>(false);
    helper->setProgressCallback([this](ProductInfo p, int percent) {
        setDownloadProgress(p.product_code, percent);
    });
    helper->setSuccessCallback(ofExchange(number, [this, storeFailed](ProductInfo p) {
        if (storeSafely(this, p, [&] { DBInterface::getInstance()->updateProductInfo(p); })) {
            setDownloadComplete(true);
        } else {
            storeFailed->store(true);
            setDownloadComplete(false);
        }
    }));
    helper->setErrorCallback(ofExchange(number, [this](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        failDownloadStep(failureKey(code), downloadFailureCause(p, code));
        setDownloadComplete(false);
    }));
    helper->setCompleteCallback(ofExchange(number, [this, storeFailed](bool) {
        countStep();
        setDownloadComplete(!storeFailed->load());
    }));
    helper->download();
}

void DataInterface::downloadProductResource() {
    // A process of its own; the single state is not reset.
    const std::uint64_t number = beginExchange(-1, false)->number();
    const std::vector<ProductInfo> stored = DBInterface::getInstance()->getProductInfoList();
    const std::vector<ProductInfo> current = getProducts();
    std::shared_ptr<ProductDownloadHelper> helper = ProductDownloadHelper::create(stored, current);
    helper->setProgressCallback([this](ProductInfo p, int percent) {
        setDownloadProgress(p.product_code, percent);
    });
    helper->setSuccessCallback(ofExchange(number, [this](ProductInfo p) {
        // The row as the server sent it, with the date of this download, so
        // that the word screen sees the book as downloaded.
        p.download_dt = IFHelper::getCurrentDate(true);
        storeSafely(this, p, [&] { DBInterface::getInstance()->putProductInfo(p); });
    }));
    helper->setErrorCallback(ofExchange(number, [this](ProductInfo p, ZQFileDownloader::ErrorCode code) {
        failDownloadStep(failureKey(code), downloadFailureCause(p, code));
    }));
    helper->setCompleteCallback(ofExchange(number, [this](bool) {
        countStep();
        setProducts({});
    }));
    helper->download();
}
