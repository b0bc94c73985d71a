#pragma once
// What the store does about the writable folder when it opens: removing what
// interrupted work of an earlier process left behind, and saying what is
// wrong with the local storage when the database cannot be opened.
#include <string>
#include <vector>

namespace store {

// Removes, in `folder` (the writable folder), what an interrupted earlier
// process left there:
//  - copies of the skeleton database that never got their name,
//    "<databaseName>.tmp-<pid>-<n>";
//  - content packages being unpacked and books' earlier folders on their
//    way out, "Season*/.<book>.unpack-<pid>-<n>" and ".<book>.old-<pid>-<n>";
//  - temporary packages "Season*/<book>/zq-update-temp-package.zip" written
//    before this process started.
// Names of a process that is still running are left alone. Returns the
// paths removed. Never throws.
std::vector<std::string> tidyWritableFolder(const std::string& folder, const std::string& databaseName);

// What is wrong with the local storage of the database file `databasePath`:
// its folder missing or not writable (read-only, no permission), the file a
// folder or not readable and writable, or the volume (nearly) full. "" when
// none of these is found. Never throws.
std::string localStorageProblem(const std::string& databasePath);

// Whether an SQLite error code (primary or extended) is a fault of the local
// storage (full, read-only, I/O, cannot open, no permission, damaged), not
// of the statement.
bool isLocalStorageCode(int code);

}  // namespace store
