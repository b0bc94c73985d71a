#pragma once
// ProductDownloadHelper: turns a list of books (ProductInfo) into one
// download sequence. Each book's package goes to the folder
// <writable directory>Season<season_code>/<package name>/, where the package
// name is the last segment of its product_url without ".zip"; a file whose
// name holds ".zip" is unpacked there, any other file is stored as it is.
// The index-based reports of the sequence come back as reports about books.
//
// Ownership: held by a std::shared_ptr (use the create() forms or
// std::make_shared). It owns its ZQMultiFileDownloader (which owns its
// ZQFileDownloaders). From `download` until the sequence has ended (complete
// report, or the error report of the failed book) it holds a reference to
// itself, so the caller may drop its own at once; it is released when the
// sequence ends, also after an error.
//
// Threads: set the callbacks before `download`. After `download` every
// callback runs on a download thread, one book at a time, except that an
// empty list reports complete(true) at once on the caller's thread.
// Products are handed to the callbacks as copies.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/download/ZQFileDownloader.h"
#include "content/download/ZQMultiFileDownloader.h"
#include "model/Records.h"

class ProductDownloadHelper : public std::enable_shared_from_this<ProductDownloadHelper> {
public:
    using ProgressCallback = std::function<void(ProductInfo product, int percent)>;
    using SuccessCallback = std::function<void(ProductInfo product)>;
    using ErrorCallback = std::function<void(ProductInfo product, ZQFileDownloader::ErrorCode code)>;
    using CompleteCallback = std::function<void(bool allSucceeded)>;

    // Fetches exactly these products.
    explicit ProductDownloadHelper(const std::vector<ProductInfo>& products);
    // Fetches the current products that createDownloadInfos selects.
    ProductDownloadHelper(const std::vector<ProductInfo>& stored,
                          const std::vector<ProductInfo>& current);
    // Fetches this one product.
    explicit ProductDownloadHelper(const ProductInfo& product);
    virtual ~ProductDownloadHelper();
    ProductDownloadHelper(const ProductDownloadHelper&) = delete;
    ProductDownloadHelper& operator=(const ProductDownloadHelper&) = delete;

    static std::shared_ptr<ProductDownloadHelper> create(const std::vector<ProductInfo>& products);
    static std::shared_ptr<ProductDownloadHelper> create(const std::vector<ProductInfo>& stored,
                                                         const std::vector<ProductInfo>& current);
    static std::shared_ptr<ProductDownloadHelper> create(const ProductInfo& product);

    // The current products that are new or changed: a current product is
    // left out only when stored products with its product_order exist and
    // every one of them has its update_dt, byte for byte. Order is kept.
    static std::vector<ProductInfo> createDownloadInfos(const std::vector<ProductInfo>& stored,
                                                        const std::vector<ProductInfo>& current);
    static std::vector<ProductInfo> createDownloadInfo(const ProductInfo& product);

    // Starts the sequence; an empty list reports complete(true) at once.
    void download();

    virtual std::vector<ProductInfo> getDownloadInfos() const;
    virtual ProgressCallback getProgressCallback() const;
    virtual void setProgressCallback(ProgressCallback callback);
    virtual SuccessCallback getSuccessCallback() const;
    virtual void setSuccessCallback(SuccessCallback callback);
    virtual ErrorCallback getErrorCallback() const;
    virtual void setErrorCallback(ErrorCallback callback);
    virtual CompleteCallback getCompleteCallback() const;
    virtual void setCompleteCallback(CompleteCallback callback);

    // Text after the last "/" (the whole text when there is none).
    static std::string getFileName(const std::string& url);
    // Text between the last "/" and the first ".zip" after it (the rest of
    // the text when there is no ".zip").
    static std::string getBookFromFileName(const std::string& url);
    // Creates every folder along `path` up to its last "/"; 0 when done, -1
    // at the first failure. An existing folder is no failure.
    static int mkPath(const std::string& path, unsigned mode);
    // The folder a product's package goes to, ending with "/".
    static std::string storagePathFor(const ProductInfo& product);

private:
    void initDownloader();
    void onProgress(int index, int percent);
    void onSuccess(int index);
    void onError(int index, ZQFileDownloader::ErrorCode code);
    void onComplete();
    std::shared_ptr<ProductDownloadHelper> releaseSelf();

    std::vector<ProductInfo> products_;               // fixed after construction
    std::shared_ptr<ZQMultiFileDownloader> downloader_;  // none for an empty list
    std::atomic<bool> allSucceeded_{true};
    ProgressCallback progressCallback_;
    SuccessCallback successCallback_;
    ErrorCallback errorCallback_;
    CompleteCallback completeCallback_;

    std::mutex mutex_;
    std::shared_ptr<ProductDownloadHelper> self_;  // guarded by mutex_; set while a sequence runs
};
