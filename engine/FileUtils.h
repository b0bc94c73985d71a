#pragma once
// File utilities of the platform layer: the writable directory, assets looked
// up along ordered search paths, whole-file reads, existence tests and folder
// creation. One shared instance; every operation is safe from any thread (the
// search paths are guarded by a mutex and copied out).
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    // The app's private writable directory, ending with "/" (settings::writableDir()).
    std::string getWritablePath() const;

    // Full path of a file: an absolute path is returned as it is when the file
    // exists; a relative one is looked up along the search paths in order.
    // "" when not found.
    std::string fullPathForFilename(const std::string& filename) const;

    // Whole contents of an asset or file (relative names are resolved with
    // fullPathForFilename). Empty when missing or unreadable. `mode` is the
    // fopen mode ("r", "rb", "rt"); reads are binary-exact on this platform.
    std::vector<unsigned char> getDataFromFile(const std::string& filename,
                                               const char* mode = "rb") const;
    // Same, as text.
    std::string getStringFromFile(const std::string& filename) const;
    // Size in bytes of a regular file, -1 when it does not exist. The path is
    // taken as it stands (as open() takes it), never looked up among the
    // asset folders: it names the very file that is then opened, sent or
    // replaced (the working database, an upload, a download's target).
    long long getFileSize(const std::string& path) const;

    // True for an existing regular file; the path is taken as it stands, like
    // getFileSize's.
    bool isFileExist(const std::string& path) const;
    // Folder tests and creation take the path as it stands.
    bool isDirectoryExist(const std::string& path) const;
    // Creates the folder with all missing parents (mode 0755 under the normal
    // umask; the process umask is never changed). True when it exists afterwards.
    bool createDirectory(const std::string& path) const;

    // Ordered folders, each ending with "/" (added when missing); duplicates
    // are kept, empty entries are skipped by the look-up.
    std::vector<std::string> getSearchPaths() const;
    void setSearchPaths(const std::vector<std::string>& paths);
    // Adds one folder first (or last) in one step under the lock, so that
    // folders added from several threads at once are all kept.
    void addSearchPath(const std::string& path, bool front = false);
    // Default search paths: the asset folder of the settings.
    void resetSearchPaths();

private:
    FileUtils();
    mutable std::mutex mutex_;
    std::vector<std::string> searchPaths_;  // guarded by mutex_
};

// Durability (FileSync.cpp). A power cut keeps only what was synced: a
// file's data once the file was synced, and a create, rename or delete once
// the folder holding the entry was synced. Each returns false when a sync
// (or opening what it syncs) failed; paths are taken as they stand.
//
// Syncs one file's data and size.
bool syncFile(const std::string& path);
// Syncs one folder's entries.
bool syncDirectory(const std::string& path);
// Syncs every file and folder below `folder` (symbolic links are not
// followed), then `folder` itself and each folder above it up to and
// including `top` when `folder` lies inside `top` (else its parent alone),
// so that the whole chain of new entries down to `folder` lasts. The writes
// of all files are started first, then the files and folders are synced
// several at a time (on a few threads of its own, joined before it
// returns), so that their syncs share the journal's commits and the disk's
// flushes.
bool syncTree(const std::string& folder, const std::string& top);
// Writes `content` to `path` (created or replaced), syncs it and its folder
// (the two at once).
bool writeFileSynced(const std::string& path, const std::string& content);

}  // namespace engine
