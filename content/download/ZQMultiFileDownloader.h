#pragma once
// ZQMultiFileDownloader: runs a list of file downloads one after another,
// each with a ZQFileDownloader of its own, and reports every step with the
// index of the file. The next file starts from the finished file's thread;
// the first error ends the sequence (no later file, no complete report).
//
// Ownership: held by a std::shared_ptr (use create() or std::make_shared).
// It owns its downloaders. While a sequence runs it holds a reference to
// itself, released once the sequence has ended (after the complete report
// or after the error report has returned), so it lives as long as its
// download threads need it and is then released with them.
//
// Threads: set the callbacks before `update`; `update` may be called from any
// thread (a second call while a file downloads starts nothing). Every
// callback runs on a download thread, one file at a time.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/download/ZQFileDownloader.h"

class ZQMultiFileDownloader : public std::enable_shared_from_this<ZQMultiFileDownloader> {
public:
    // One file to fetch: the three constructor arguments of a ZQFileDownloader.
    struct _FileInfo {
        std::string packageUrl;
        std::string storagePath;
        bool uncompress = false;
    };

    using ProgressCallback = std::function<void(int index, int percent)>;
    using SuccessCallback = std::function<void(int index)>;
    using ErrorCallback = std::function<void(int index, ZQFileDownloader::ErrorCode code)>;
    using DownloadCompleteCallback = std::function<void()>;

    static std::shared_ptr<ZQMultiFileDownloader> create(const std::vector<_FileInfo>& files);

    explicit ZQMultiFileDownloader(const std::vector<_FileInfo>& files);
    virtual ~ZQMultiFileDownloader();
    ZQMultiFileDownloader(const ZQMultiFileDownloader&) = delete;
    ZQMultiFileDownloader& operator=(const ZQMultiFileDownloader&) = delete;

    // Starts the downloader at the current index.
    void update();

    virtual ProgressCallback getProgressCallback() const;
    virtual void setProgressCallback(ProgressCallback callback);
    virtual SuccessCallback getSuccessCallback() const;
    virtual void setSuccessCallback(SuccessCallback callback);
    virtual ErrorCallback getErrorCallback() const;
    virtual void setErrorCallback(ErrorCallback callback);
    virtual DownloadCompleteCallback getDownloadCompleteCallback() const;
    virtual void setDownloadCompleteCallback(DownloadCompleteCallback callback);

    size_t size() const { return downloaders_.size(); }
    int getCurrentIndex() const;

private:
    void onProgress(int percent);
    void onSuccess();
    void onError(ZQFileDownloader::ErrorCode code);
    std::shared_ptr<ZQMultiFileDownloader> releaseSelf();

    std::vector<std::shared_ptr<ZQFileDownloader>> downloaders_;  // fixed after construction
    ProgressCallback progressCallback_;
    SuccessCallback successCallback_;
    ErrorCallback errorCallback_;
    DownloadCompleteCallback downloadCompleteCallback_;

    mutable std::mutex mutex_;
    int currentIndex_ = 0;                         // guarded by mutex_
    std::shared_ptr<ZQMultiFileDownloader> self_;  // guarded by mutex_; set while a sequence runs
};
