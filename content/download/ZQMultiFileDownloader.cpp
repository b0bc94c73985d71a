#include "content/download/ZQMultiFileDownloader.h"

#include "engine/Log.h"

namespace {
constexpr const char* kLogTag = "ZQMultiFileDownloader";
}

std::shared_ptr<ZQMultiFileDownloader> ZQMultiFileDownloader::create(const std::vector<_FileInfo>& files) {
    return std::make_shared<ZQMultiFileDownloader>(files);
}

ZQMultiFileDownloader::ZQMultiFileDownloader(const std::vector<_FileInfo>& files) {
    downloaders_.reserve(files.size());
    for (const _FileInfo& file : files) {
        auto downloader = ZQFileDownloader::create(file.packageUrl, file.storagePath, file.uncompress);
        // The downloaders report only while a sequence runs, and a running
        // sequence holds a reference to this object (self_), so `this` is
        // alive whenever they call.
        downloader->setProgressCallback([this](int percent) { onProgress(percent); });
        downloader->setSuccessCallback([this] { onSuccess(); });
        downloader->setErrorCallback([this](ZQFileDownloader::ErrorCode code) { onError(code); });
        downloaders_.push_back(std::move(downloader));
    }
}

ZQMultiFileDownloader::~ZQMultiFileDownloader() = default;

void ZQMultiFileDownloader::update() {
    std::shared_ptr<ZQFileDownloader> current;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (downloaders_.empty()) return;
        std::shared_ptr<ZQMultiFileDownloader> self = weak_from_this().lock();
        if (!self) {
            engine::log(kLogTag, "a sequence not held by a shared_ptr cannot start");
            return;
        }
        self_ = std::move(self);
        current = downloaders_[static_cast<size_t>(currentIndex_)];
    }
    // A file without an address would never report: it ends the sequence
    // as a failed transfer instead of leaving it waiting for ever.
    if (current->getPackageUrl().empty()) {
        onError(ZQFileDownloader::NETWORK_ERROR);
        return;
    }
    current->update();
}

ZQMultiFileDownloader::ProgressCallback ZQMultiFileDownloader::getProgressCallback() const { return progressCallback_; }
void ZQMultiFileDownloader::setProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
ZQMultiFileDownloader::SuccessCallback ZQMultiFileDownloader::getSuccessCallback() const { return successCallback_; }
void ZQMultiFileDownloader::setSuccessCallback(SuccessCallback callback) { successCallback_ = std::move(callback); }
ZQMultiFileDownloader::ErrorCallback ZQMultiFileDownloader::getErrorCallback() const { return errorCallback_; }
void ZQMultiFileDownloader::setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }
ZQMultiFileDownloader::DownloadCompleteCallback ZQMultiFileDownloader::getDownloadCompleteCallback() const {
    return downloadCompleteCallback_;
}
void ZQMultiFileDownloader::setDownloadCompleteCallback(DownloadCompleteCallback callback) {
    downloadCompleteCallback_ = std::move(callback);
}

int ZQMultiFileDownloader::getCurrentIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentIndex_;
}

std::shared_ptr<ZQMultiFileDownloader> ZQMultiFileDownloader::releaseSelf() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(self_);
}

void ZQMultiFileDownloader::onProgress(int percent) {
    const int index = getCurrentIndex();
    if (progressCallback_) progressCallback_(index, percent);
}

void ZQMultiFileDownloader::onSuccess() {
    // Kept alive to the end of this call, whatever the callbacks release.
    std::shared_ptr<ZQMultiFileDownloader> keep = shared_from_this();
    const int index = getCurrentIndex();
    if (successCallback_) successCallback_(index);
    if (static_cast<size_t>(index) + 1 < downloaders_.size()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++currentIndex_;
        }
        update();  // the next file starts from this file's thread
        return;
    }
    // The sequence has ended: its self reference goes once this call returns.
    std::shared_ptr<ZQMultiFileDownloader> self = releaseSelf();
    if (downloadCompleteCallback_) downloadCompleteCallback_();
}

void ZQMultiFileDownloader::onError(ZQFileDownloader::ErrorCode code) {
    std::shared_ptr<ZQMultiFileDownloader> keep = shared_from_this();
    std::shared_ptr<ZQMultiFileDownloader> self = releaseSelf();
    if (errorCallback_) errorCallback_(getCurrentIndex(), code);
}
