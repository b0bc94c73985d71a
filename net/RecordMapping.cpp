// The computed members of the server JSON mapping (net/RecordMapping.h).
#include "net/RecordMapping.h"

#include <ctime>
#include <string>

namespace recordjson {

namespace {
int currentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}
}  // namespace

int ageFromBirthDate(const std::string& birth) {
    const int year = jsonread::atoiText(birth.data(), birth.size() < 4 ? birth.size() : 4);
    return currentLocalYear() - year + 1;
}

// The result is built in one pass: replacing in place would move the rest of
// the text for every occurrence, and a long address full of "DRM" would hold
// the worker thread for minutes.
std::string rewritePackageAddress(const std::string& url) {
    const std::string kFrom = "DRM";
    const std::string kTo = "DRM_PARENT";
    std::string rewritten;
    rewritten.reserve(url.size());
    size_t from = 0;
    for (size_t at = url.find(kFrom); at != std::string::npos; at = url.find(kFrom, from)) {
        rewritten.append(url, from, at - from);
        rewritten += kTo;
        from = at + kFrom.size();
    }
    rewritten.append(url, from, std::string::npos);
    return rewritten;
}

}  // namespace recordjson
