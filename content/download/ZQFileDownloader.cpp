#include "content/download/ZQFileDownloader.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "base/BookFolder.h"
#include "engine/CurlOptions.h"
#include "base/Settings.h"
#include "base/TemporaryNames.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/ZipReader.h"

namespace {

constexpr const char* kLogTag = "ZQFileDownloader";
constexpr unsigned kChunkSize = 8192;
// A transfer slower than this many bytes per second for kLowSpeedSeconds ends.
constexpr long kLowSpeedLimit = 1;
constexpr long kLowSpeedSeconds = 5;
constexpr long kMaxRedirections = 10;

// The last percentage reported by any downloader of the process.
std::atomic<int> gLastPercent{0};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing from the start, without following a symbolic
// link at its last component. Files get 0666 under the creation mask, as
// fopen gives them.
File openForWriting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return File();
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return File(file);
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

int transferInfo(void* user, curl_off_t totalDown, curl_off_t nowDown, curl_off_t totalUp,
                 curl_off_t nowUp) {
    return ZQFileDownloader::zqFileDownloaderProgressFunc(
        user, static_cast<double>(totalDown), static_cast<double>(nowDown),
        static_cast<double>(totalUp), static_cast<double>(nowUp));
}

bool hasSegment(const std::string& path, const std::string& segment) {
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (path.compare(start, end - start, segment) == 0 && end - start == segment.size()) return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

// Names that stay inside the folder they are unpacked into.
bool isSafeEntryName(const std::string& name) {
    return !name.empty() && name.front() != '/' && name.find('\\') == std::string::npos &&
           name.find('\0') == std::string::npos && !hasSegment(name, "..");
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.empty() ? "." : path.c_str(), resolved) == nullptr) return "";
    return resolved;
}

bool isInside(const std::string& root, const std::string& path) {
    const std::string resolved = canonical(path);
    if (resolved.empty() || root.empty()) return false;
    if (resolved == root) return true;
    const std::string prefix = root == "/" ? root : root + "/";
    return resolved.compare(0, prefix.size(), prefix) == 0;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

std::shared_ptr<ZQFileDownloader> ZQFileDownloader::create(const std::string& packageUrl,
                                                           const std::string& storagePath,
                                                           bool uncompress) {
    return std::make_shared<ZQFileDownloader>(packageUrl, storagePath, uncompress);
}

ZQFileDownloader::ZQFileDownloader(const std::string& packageUrl, const std::string& storagePath,
                                   bool uncompress)
    : packageUrl_(packageUrl), storagePath_(storagePath), uncompress_(uncompress) {
    checkStoragePath();
}

ZQFileDownloader::~ZQFileDownloader() = default;

void ZQFileDownloader::update() {
    if (packageUrl_.empty()) return;
    std::shared_ptr<ZQFileDownloader> self = weak_from_this().lock();
    if (!self) {
        engine::log(kLogTag, "a downloader not held by a shared_ptr cannot start");
        return;
    }
    bool idle = false;
    if (!downloading_.compare_exchange_strong(idle, true)) return;
    engine::ensureCurlGlobalInit();
    try {
        // The thread's own reference keeps the downloader alive until the
        // thread is done with it; it is released when the thread ends.
        std::thread([self] { self->downloadAndUncompress(); }).detach();
    } catch (const std::system_error& e) {
        engine::log(kLogTag, "cannot start the download thread: %s", e.what());
        executeErrorCallback(NETWORK_ERROR);
        downloading_.store(false);
    }
}

std::string ZQFileDownloader::getStoragePath() const { return storagePath_; }
std::string ZQFileDownloader::getPackageUrl() const { return packageUrl_; }
ZQFileDownloader::ProgressCallback ZQFileDownloader::getProgressCallback() const { return progressCallback_; }
void ZQFileDownloader::setProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
ZQFileDownloader::SuccessCallback ZQFileDownloader::getSuccessCallback() const { return successCallback_; }
void ZQFileDownloader::setSuccessCallback(SuccessCallback callback) { successCallback_ = std::move(callback); }
ZQFileDownloader::ErrorCallback ZQFileDownloader::getErrorCallback() const { return errorCallback_; }
void ZQFileDownloader::setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }
unsigned ZQFileDownloader::getTimeoutForConnect() const { return connectTimeout_.load(); }
void ZQFileDownloader::setTimeoutForConnect(unsigned seconds) { connectTimeout_.store(seconds); }
unsigned ZQFileDownloader::getTimeoutForRead() const { return readTimeout_.load(); }
void ZQFileDownloader::setTimeoutForRead(unsigned seconds) { readTimeout_.store(seconds); }

std::string ZQFileDownloader::getOutFileName() const {
    if (uncompress_) return storagePath_ + kTemporaryPackageName;
    const size_t slash = packageUrl_.rfind('/');
    return storagePath_ + (slash == std::string::npos ? packageUrl_ : packageUrl_.substr(slash + 1));
}

int ZQFileDownloader::lastReportedPercent() { return gLastPercent.load(); }

int ZQFileDownloader::zqFileDownloaderProgressFunc(void* user, double totalToDownload,
                                                   double nowDownloaded, double, double) {
    // While the total is not known yet the transfer counts as 0 percent;
    // values stay within 0..100.
    int percent = 0;
    if (totalToDownload > 0) {
        const double value = nowDownloaded / totalToDownload * 100.0;
        percent = value <= 0 ? 0 : value >= 100 ? 100 : static_cast<int>(value);
    }
    // One exchange, so that concurrent transfers never report the same value
    // twice in a row between them.
    if (gLastPercent.exchange(percent) != percent && user != nullptr) {
        static_cast<ZQFileDownloader*>(user)->executeProgressCallback(percent);
    }
    return 0;
}

void ZQFileDownloader::downloadAndUncompress() {
    try {
        createStoragePath();
        forgetCompletion();
        const std::string out = getOutFileName();
        if (!downLoad(out)) {
            // A partly received package is of no use and takes room.
            if (uncompress_) std::remove(out.c_str());
            downloading_.store(false);
            return;
        }
        if (uncompress_ && !uncompress(out)) {
            std::remove(out.c_str());
            executeErrorCallback(UNCOMPRESS_ERROR);
            downloading_.store(false);
            return;
        }
        if (uncompress_) std::remove(out.c_str());
        if (!recordCompletion()) {
            executeErrorCallback(CREATE_FILE_ERROR);
            downloading_.store(false);
            return;
        }
        setSearchPath();
        executeSuccessCallback();
    } catch (const std::exception& e) {
        engine::log(kLogTag, "download of %s ended by an exception: %s", packageUrl_.c_str(), e.what());
    } catch (...) {
        engine::log(kLogTag, "download of %s ended by an exception", packageUrl_.c_str());
    }
    downloading_.store(false);
}

bool ZQFileDownloader::downLoad(const std::string& outFile) {
    const size_t slash = outFile.rfind('/');
    const std::string name = slash == std::string::npos ? outFile : outFile.substr(slash + 1);
    // A storage folder that climbs with ".." could put the file anywhere.
    if (name.empty() || name == "." || name == ".." || hasSegment(storagePath_, "..")) {
        engine::log(kLogTag, "refused output file name for %s", packageUrl_.c_str());
        executeErrorCallback(CREATE_FILE_ERROR);
        return false;
    }
    File file = openForWriting(outFile);
    if (!file) {
        engine::log(kLogTag, "cannot open %s for writing", outFile.c_str());
        executeErrorCallback(CREATE_FILE_ERROR);
        return false;
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        executeErrorCallback(NETWORK_ERROR);
        return false;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, packageUrl_.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, file.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout_.load()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirections);
    // Packages come from web servers only, also after a redirection (a
    // server's address must not make the client read or send local files),
    // with verified certificates; a package asked for over https never
    // follows a redirection down to http.
    engine::applyTlsOptions(h);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, engine::isHttpsUrl(packageUrl_) ? "https" : "http,https");
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    handle.reset();
    const bool closed = std::fclose(file.release()) == 0;
    if (code != CURLE_OK) {
        engine::log(kLogTag, "transfer of %s failed: %s", packageUrl_.c_str(),
                    errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
        executeErrorCallback(NETWORK_ERROR);
        return false;
    }
    // An error page is not the file: it must not be stored as a sound or
    // reported as a finished download.
    if (status >= 400) {
        engine::log(kLogTag, "transfer of %s answered %ld", packageUrl_.c_str(), status);
        executeErrorCallback(NETWORK_ERROR);
        return false;
    }
    if (!closed) {
        engine::log(kLogTag, "cannot write %s", outFile.c_str());
        executeErrorCallback(CREATE_FILE_ERROR);
        return false;
    }
    return true;
}

namespace {

// Entries above this size are held to the ratio limit; smaller ones may
// compress as well as text does.
constexpr std::uint64_t kRatioFloorBytes = 1u << 20;

// The storage folder without its final "/", its parent and its name.
struct FolderParts {
    std::string folder, parent, name;
};
FolderParts partsOf(const std::string& storagePath) {
    FolderParts parts;
    parts.folder = storagePath;
    while (parts.folder.size() > 1 && parts.folder.back() == '/') parts.folder.pop_back();
    const size_t slash = parts.folder.rfind('/');
    parts.parent = slash == std::string::npos ? "." : parts.folder.substr(0, slash == 0 ? 1 : slash);
    parts.name = slash == std::string::npos ? parts.folder : parts.folder.substr(slash + 1);
    return parts;
}

// A name beside the book's folder that no other unpacking uses:
// ".<book><infix><pid>-<n>" (the start-up tidy knows the form).
std::string besideName(const FolderParts& parts, const char* infix) {
    static std::atomic<unsigned> counter{0};
    return parts.parent + "/." + parts.name + infix + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

unsigned long long freeBytes(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return ~0ull;  // unknown: the writes will tell
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

bool replaceFolder(const std::string& unpacked, const FolderParts& parts) {
    // The unpacked folder takes the book's place here; the book's earlier
    // folder (with the temporary package) goes aside and is removed.
    const std::string old = besideName(parts, tempnames::kOldInfix);
    const bool hadFolder = isDirectory(parts.folder);
    if (hadFolder && std::rename(parts.folder.c_str(), old.c_str()) != 0) return false;
    if (std::rename(unpacked.c_str(), parts.folder.c_str()) != 0) {
        if (hadFolder) std::rename(old.c_str(), parts.folder.c_str());
        return false;
    }
    if (hadFolder) ::nftw(old.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return true;
}

}  // namespace

bool ZQFileDownloader::uncompress(const std::string& zipFile) {
    engine::ZipReader zip(zipFile);
    if (!zip.isOpen()) return false;
    const long long count = zip.entryCount();
    if (count < 0) return false;

    // Everything the directory declares is checked before anything is
    // written: the names (so a package with one hostile entry leaves no file
    // behind at all), the number of entries, every entry's size against its
    // compressed size, the total, and the free space of the volume.
    const unsigned long maxEntries = settings::packageMaxEntries();
    if (static_cast<unsigned long long>(count) > maxEntries) {
        engine::log(kLogTag, "package %s has %lld entries, more than %lu", packageUrl_.c_str(), count, maxEntries);
        return false;
    }
    const unsigned long long maxTotal = settings::packageMaxUnpackedBytes();
    const unsigned long maxRatio = settings::packageMaxEntryRatio();
    unsigned long long declaredTotal = 0;
    engine::ZipReader::Entry entry;
    if (count > 0 && !zip.goToFirstEntry()) return false;
    for (long long i = 0; i < count; ++i) {
        if (!zip.currentEntry(entry)) return false;
        if (!isSafeEntryName(entry.name)) {
            engine::log(kLogTag, "refused package entry name in %s", packageUrl_.c_str());
            return false;
        }
        if (entry.uncompressedSize > kRatioFloorBytes &&
            entry.uncompressedSize / maxRatio > entry.compressedSize) {
            engine::log(kLogTag, "package %s: entry %s declares %llu bytes from %llu", packageUrl_.c_str(),
                        entry.name.c_str(), static_cast<unsigned long long>(entry.uncompressedSize),
                        static_cast<unsigned long long>(entry.compressedSize));
            return false;
        }
        declaredTotal += entry.uncompressedSize;
        if (declaredTotal > maxTotal) {
            engine::log(kLogTag, "package %s unpacks to more than %llu bytes", packageUrl_.c_str(), maxTotal);
            return false;
        }
        if (i + 1 < count && !zip.goToNextEntry()) return false;
    }
    const FolderParts parts = partsOf(storagePath_);
    const unsigned long long available = freeBytes(parts.parent);
    const unsigned long long needed = declaredTotal + settings::packageFreeSpaceMarginBytes();
    if (available < needed) {
        engine::log(kLogTag, "package %s needs %llu bytes with the margin, %llu are free", packageUrl_.c_str(),
                    needed, available);
        return false;
    }

    // Unpacked into a fresh folder beside the book's, which takes the
    // book's place only when whole: a failure leaves the book as it was,
    // and files of an earlier attempt or version never stay beside the new.
    const std::string unpacking = besideName(parts, tempnames::kUnpackInfix);
    if (::mkdir(unpacking.c_str(), 0755) != 0) return false;
    const bool whole = unpackInto(zip, count, unpacking + "/", declaredTotal) && replaceFolder(unpacking, parts);
    if (!whole) {
        ::nftw(unpacking.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        engine::log(kLogTag, "unpacking of %s failed; the book's folder is as it was", packageUrl_.c_str());
    }
    return whole;
}

bool ZQFileDownloader::unpackInto(engine::ZipReader& zip, long long count, const std::string& folder,
                                  unsigned long long declaredTotal) {
    if (count == 0) return true;
    const std::string root = canonical(folder);
    if (root.empty()) return false;
    // Makes (or finds) the folder `folder` + name up to `end`, and checks
    // that it resolves inside the unpacking folder.
    auto folderInside = [&](const std::string& name, size_t end) {
        const std::string sub = folder + name.substr(0, end);
        if (!isDirectory(sub) && !createDirectory(sub)) return false;
        return isInside(root, sub);
    };
    std::vector<char> chunk(kChunkSize);
    engine::ZipReader::Entry entry;
    unsigned long long writtenTotal = 0;
    if (!zip.goToFirstEntry()) return false;
    for (long long i = 0; i < count; ++i) {
        if (!zip.currentEntry(entry)) return false;
        const std::string full = folder + entry.name;
        for (size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            if (!folderInside(entry.name, slash)) return false;
        }
        if (!entry.isDirectory) {
            if (!zip.openCurrentEntry()) return false;
            File out = openForWriting(full);
            if (!out) return false;
            std::uint64_t written = 0;
            for (;;) {
                const int n = zip.readCurrentEntry(chunk.data(), kChunkSize);
                if (n < 0) return false;
                if (n == 0) break;
                written += static_cast<std::uint64_t>(n);
                writtenTotal += static_cast<unsigned long long>(n);
                // Real bytes beyond the declared ones: the package lies.
                if (written > entry.uncompressedSize || writtenTotal > declaredTotal) {
                    engine::log(kLogTag, "package %s: entry %s holds more than it declares", packageUrl_.c_str(),
                                entry.name.c_str());
                    return false;
                }
                if (std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out.get()) !=
                    static_cast<size_t>(n)) {
                    return false;
                }
            }
            if (std::fclose(out.release()) != 0) return false;
            // A damaged entry shows at the end, as a failed checksum.
            if (!zip.closeCurrentEntry() || written != entry.uncompressedSize) return false;
        }
        if (i + 1 < count && !zip.goToNextEntry()) return false;
    }
    return true;
}

// A folder being filled again is not complete until this download is: its
// marker goes first, and durably, so that a cut in the middle can never
// leave an old marker beside half-written files.
void ZQFileDownloader::forgetCompletion() {
    if (storagePath_.empty()) return;
    const std::string marker = storagePath_ + books::kCompleteMarker;
    if (::unlink(marker.c_str()) == 0) engine::syncDirectory(storagePath_);
}

// Syncs every file and folder of the storage folder (and the folders that
// lead to it from the writable folder), then writes the completion marker
// and syncs it: whoever stores the download afterwards stores a download
// that a power cut cannot take back. The marker names the package.
bool ZQFileDownloader::recordCompletion() {
    if (storagePath_.empty()) return true;
    const std::string top = engine::FileUtils::getInstance()->getWritablePath();
    if (!engine::syncTree(storagePath_, top) ||
        !engine::writeFileSynced(storagePath_ + books::kCompleteMarker, packageUrl_ + "\n")) {
        engine::log(kLogTag, "cannot make the download of %s durable", packageUrl_.c_str());
        return false;
    }
    return true;
}

void ZQFileDownloader::setSearchPath() {
    engine::FileUtils::getInstance()->addSearchPath(storagePath_, true);
}

bool ZQFileDownloader::createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

void ZQFileDownloader::checkStoragePath() {
    if (!storagePath_.empty() && storagePath_.back() != '/') storagePath_ += '/';
}

void ZQFileDownloader::createStoragePath() {
    if (storagePath_.empty() || isDirectory(storagePath_)) return;
    engine::FileUtils::getInstance()->createDirectory(storagePath_);
}

void ZQFileDownloader::destroyStoragePath() {
    if (storagePath_.empty() || storagePath_ == "/") return;
    ::nftw(storagePath_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void ZQFileDownloader::executeProgressCallback(int percent) {
    if (progressCallback_) progressCallback_(percent);
}

void ZQFileDownloader::executeSuccessCallback() {
    if (successCallback_) successCallback_();
}

void ZQFileDownloader::executeErrorCallback(ErrorCode code) {
    if (errorCallback_) errorCallback_(code);
}
