#pragma once
// ZQFileDownloader: fetches one file from a URL into a storage folder on a
// thread of its own, optionally unpacks it there when it is a zip package,
// puts the storage folder first in the file utilities' search paths, and
// reports progress in percent, success or an error code through three
// callbacks.
//
// Ownership: always held by a std::shared_ptr (use create() or
// std::make_shared). `update` hands the download thread a reference of its
// own, so the downloader lives until its thread has finished with it, after
// a success and after an error alike, and is released then; nothing joins
// the thread.
//
// Threads: set the callbacks and time-outs before `update`. `update` may be
// called from any thread; a second call while a transfer runs starts
// nothing. Every callback runs on the download thread. The last reported
// percentage is one value for the whole process, read and written
// atomically, so concurrent downloaders never race on it.
//
// Durability: success is reported only after every file and folder of the
// storage folder, and the folders leading to it, are synced and the
// completion marker (books::kCompleteMarker) is written and synced; a sync
// that fails reports CREATE_FILE_ERROR.
//
// Safety of the unpacking: an entry whose name is empty, absolute, holds a
// ".." segment, a backslash or a NUL, or whose folder resolves outside the
// storage folder, fails the whole unpacking with UNCOMPRESS_ERROR before any
// entry is written; files are created without following a symbolic link.
// An output file name "", "." or ".." fails with CREATE_FILE_ERROR. Folders
// are made with mode 0755 under the process's file-creation mask, which is
// never changed.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class ZipReader;
}

class ZQFileDownloader : public std::enable_shared_from_this<ZQFileDownloader> {
public:
    enum ErrorCode {
        CREATE_FILE_ERROR = 0,  // the output file cannot be opened for writing
        NETWORK_ERROR = 1,      // the transfer fails
        UNCOMPRESS_ERROR = 2,   // the zip package cannot be unpacked completely
    };

    using ProgressCallback = std::function<void(int percent)>;
    using SuccessCallback = std::function<void()>;
    using ErrorCallback = std::function<void(ErrorCode code)>;

    // Name of the temporary package inside the storage folder.
    static constexpr const char* kTemporaryPackageName = "zq-update-temp-package.zip";

    static std::shared_ptr<ZQFileDownloader> create(const std::string& packageUrl,
                                                    const std::string& storagePath,
                                                    bool uncompress);

    // A storage path that is not empty gains a final "/" when it lacks one.
    ZQFileDownloader(const std::string& packageUrl, const std::string& storagePath,
                     bool uncompress);
    virtual ~ZQFileDownloader();
    ZQFileDownloader(const ZQFileDownloader&) = delete;
    ZQFileDownloader& operator=(const ZQFileDownloader&) = delete;

    // Starts the download thread unless one runs or the URL is empty.
    virtual void update();
    virtual std::string getStoragePath() const;
    virtual std::string getPackageUrl() const;
    virtual ProgressCallback getProgressCallback() const;
    virtual void setProgressCallback(ProgressCallback callback);
    virtual SuccessCallback getSuccessCallback() const;
    virtual void setSuccessCallback(SuccessCallback callback);
    virtual ErrorCallback getErrorCallback() const;
    virtual void setErrorCallback(ErrorCallback callback);
    virtual unsigned getTimeoutForConnect() const;
    virtual void setTimeoutForConnect(unsigned seconds);
    // Kept for callers; no transfer applies it (the low-speed abort ends a
    // stalled transfer instead).
    virtual unsigned getTimeoutForRead() const;
    virtual void setTimeoutForRead(unsigned seconds);

    // The file the transfer writes: the storage path followed by
    // kTemporaryPackageName when unpacking, else by the URL's last segment.
    std::string getOutFileName() const;
    bool isDownloading() const { return downloading_.load(); }

    // libcurl's progress report (doubles, as the classic progress function
    // gets them); `user` is the downloader. Always returns 0.
    static int zqFileDownloaderProgressFunc(void* user, double totalToDownload,
                                            double nowDownloaded, double totalToUpload,
                                            double nowUploaded);
    // The process-wide last reported percentage (starts at 0, never reset).
    static int lastReportedPercent();

    // The three steps of the download thread, public so that tests can drive
    // them on a thread of their own.
    void downloadAndUncompress();  // body of the download thread
    bool downLoad(const std::string& outFile);
    // Unpacks into a fresh folder beside the storage folder, within the
    // package limits of base/Settings, and puts it in the storage folder's
    // place once whole; on any failure the storage folder stays as it was
    // and nothing this unpacking wrote remains.
    bool uncompress(const std::string& zipFile);

protected:
    // Durability of the storage folder (a power cut keeps only what was
    // synced): the completion marker is removed (durably) before anything
    // is written, and written last, after every file and folder is synced.
    void forgetCompletion();
    bool recordCompletion();  // false when a sync failed
    // The second pass of uncompress: every entry into `folder`, the real
    // bytes held to the declared ones.
    bool unpackInto(engine::ZipReader& zip, long long count, const std::string& folder,
                    unsigned long long declaredTotal);
    void setSearchPath();
    // One folder, mode 0755; an existing folder counts as success.
    bool createDirectory(const std::string& path);
    void checkStoragePath();
    void createStoragePath();
    void destroyStoragePath();
    void executeProgressCallback(int percent);
    void executeSuccessCallback();
    void executeErrorCallback(ErrorCode code);

private:
    const std::string packageUrl_;
    std::string storagePath_;  // written only by the constructor
    const bool uncompress_;
    // Callbacks and time-outs: set before update(); read on the download thread.
    ProgressCallback progressCallback_;
    SuccessCallback successCallback_;
    ErrorCallback errorCallback_;
    std::atomic<unsigned> connectTimeout_{30};
    std::atomic<unsigned> readTimeout_{60};
    std::atomic<bool> downloading_{false};
};
