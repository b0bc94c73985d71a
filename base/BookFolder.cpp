/*
 * Derives a book's relative folder from its season and product URL.
 */
#include "base/BookFolder.h"

#include "base/IFHelper.h"

namespace books {

std::string folderName(int seasonCode, const std::string& productUrl) {
    const size_t slash = productUrl.rfind('/');
    const std::string file = slash == std::string::npos ? productUrl : productUrl.substr(slash + 1);
    // Text after the match is dropped: season 3 with "a/pack.zip?x=1" gives "Season3/pack/".
    const size_t zip = file.find(".zip");
    const std::string package = zip == std::string::npos ? file : file.substr(0, zip);
    return IFHelper::format("Season%d/%s", seasonCode, package.c_str()) + "/";
}

}  // namespace books
