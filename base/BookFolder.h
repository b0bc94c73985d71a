#pragma once
// Where a book's content lives in the writable folder, known both to the
// downloaders that fill it and to the store's start-up check that trusts a
// stored download only when the folder is whole.
#include <string>

namespace books {

// "Season<season>/<package name>/": the package name is the product URL's
// last segment up to its first ".zip" (the whole segment without one).
std::string folderName(int seasonCode, const std::string& productUrl);

// Written into a book's folder, and synced, after every file and folder of
// its package has been synced: a folder without it was never completed.
constexpr const char* kCompleteMarker = ".download-complete";

}  // namespace books
