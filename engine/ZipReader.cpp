/*
 * Walks a zip archive through minizip, holding one handle and a flag for whether the current entry
 * is open for reading. A caller positions with goToFirstEntry and goToNextEntry, looks at
 * currentEntry, then either opens, reads and closes the entry in pieces or lets
 * readCurrentEntryFully do all three. Moving on or reopening closes an open entry first. A failed
 * open leaves a null handle, which the methods answer with false or -1.
 */
#include "engine/ZipReader.h"

#include <minizip/unzip.h>

#include <utility>

namespace engine {

ZipReader::ZipReader(const std::string& path) : handle_(unzOpen64(path.c_str())) {}

ZipReader::~ZipReader() { close(); }

ZipReader::ZipReader(ZipReader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), entryOpen_(std::exchange(other.entryOpen_, false)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        entryOpen_ = std::exchange(other.entryOpen_, false);
    }
    return *this;
}

void ZipReader::close() {
    if (handle_ == nullptr) return;
    if (entryOpen_) unzCloseCurrentFile(handle_);
    unzClose(handle_);
    handle_ = nullptr;
    entryOpen_ = false;
}

long long ZipReader::entryCount() const {
    if (handle_ == nullptr) return -1;
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(handle_, &info) != UNZ_OK) return -1;
    return static_cast<long long>(info.number_entry);
}

bool ZipReader::goToFirstEntry() {
    if (handle_ == nullptr) return false;
    if (entryOpen_) closeCurrentEntry();
    return unzGoToFirstFile(handle_) == UNZ_OK;
}

bool ZipReader::goToNextEntry() {
    if (handle_ == nullptr) return false;
    if (entryOpen_) closeCurrentEntry();
    return unzGoToNextFile(handle_) == UNZ_OK;
}

bool ZipReader::currentEntry(Entry& entry) const {
    if (handle_ == nullptr) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // The first call gave only the name's length; the second fills the buffer. entry is written
    // only after both succeed.
    std::string name(info.size_filename, '\0');
    if (info.size_filename > 0 &&
        unzGetCurrentFileInfo64(handle_, &info, &name[0], static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
        return false;
    }
    entry.name = std::move(name);
    entry.uncompressedSize = info.uncompressed_size;
    entry.compressedSize = info.compressed_size;
    entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
    return true;
}

bool ZipReader::openCurrentEntry() {
    if (handle_ == nullptr) return false;
    if (entryOpen_) closeCurrentEntry();
    entryOpen_ = unzOpenCurrentFile(handle_) == UNZ_OK;
    return entryOpen_;
}

int ZipReader::readCurrentEntry(void* buffer, unsigned size) {
    if (handle_ == nullptr || !entryOpen_) return -1;
    const int n = unzReadCurrentFile(handle_, buffer, size);
    return n < 0 ? -1 : n;
}

bool ZipReader::closeCurrentEntry() {
    if (handle_ == nullptr || !entryOpen_) return false;
    // Cleared before the close, so a failed close is not tried again.
    entryOpen_ = false;
    return unzCloseCurrentFile(handle_) == UNZ_OK;
}

bool ZipReader::readCurrentEntryFully(std::vector<unsigned char>& data, std::uint64_t maxSize) {
    data.clear();
    Entry entry;
    if (!currentEntry(entry) || !openCurrentEntry()) return false;
    // The stated size is only a hint (bounded): the data decides.
    if (entry.uncompressedSize <= maxSize && entry.uncompressedSize <= (1u << 26)) {
        // Skipped when the stated size is above 64 MiB or maxSize; data then grows chunk by chunk.
        data.reserve(static_cast<size_t>(entry.uncompressedSize));
    }
    unsigned char chunk[8192];
    bool ok = true;
    for (;;) {
        const int n = readCurrentEntry(chunk, sizeof chunk);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        // Checked before appending, so data never passes maxSize: with 10000, a first chunk of
        // 8192 fits, then 1808 more is accepted and 1809 fails.
        if (data.size() + static_cast<size_t>(n) > maxSize) { ok = false; break; }
        data.insert(data.end(), chunk, chunk + n);
    }
    // Runs after a failed read too. After a complete read minizip reports a CRC mismatch here, so
    // a failed close discards the data.
    const bool closed = closeCurrentEntry();
    if (!ok || !closed) {
        data.clear();
        return false;
    }
    return true;
}

}  // namespace engine
