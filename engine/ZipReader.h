#pragma once
// Reads a zip archive through the system's minizip: open the file, walk its
// entries in archive order (name, uncompressed size, folder or file), and read
// the current entry whole or in chunks. Owns the archive handle and closes it
// on destruction. One reader belongs to one thread at a time. It only reads:
// where entries may be written, and which names are acceptable, is decided by
// the caller.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class ZipReader {
public:
    struct Entry {
        std::string name;               // as stored, "/"-separated
        std::uint64_t uncompressedSize = 0;  // as the archive states it
        std::uint64_t compressedSize = 0;    // as the archive states it
        bool isDirectory = false;       // the name ends with "/"
    };

    // Opens the archive; isOpen() tells whether that worked. The first entry
    // (if any) is current afterwards.
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(ZipReader&& other) noexcept;
    ZipReader& operator=(ZipReader&& other) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Number of entries the archive's directory states; -1 when not open.
    long long entryCount() const;

    // Moves to the first or next entry; false when there is none (or on error).
    bool goToFirstEntry();
    bool goToNextEntry();
    // Describes the current entry; false when there is none.
    bool currentEntry(Entry& entry) const;

    // Chunked reading of the current entry: open, read until 0, close.
    bool openCurrentEntry();
    // Up to `size` bytes into `buffer`: the count read, 0 at the end of the
    // entry, -1 on a read error (damaged data).
    int readCurrentEntry(void* buffer, unsigned size);
    // Closes the entry opened last; false when its data failed the checksum
    // after being read to the end.
    bool closeCurrentEntry();

    // The whole current entry (open, read, close). False, with `data` empty,
    // on any error or when the entry holds more than `maxSize` bytes.
    bool readCurrentEntryFully(std::vector<unsigned char>& data,
                               std::uint64_t maxSize = UINT64_MAX);

private:
    void close();
    void* handle_ = nullptr;  // minizip's unzFile
    bool entryOpen_ = false;
};

}  // namespace engine
