#pragma once
// Names of the temporary files and folders that the core makes in the
// writable folder while it works, so that the start-up tidy (store/) can
// recognise what an interrupted earlier process left there, without the
// store knowing the downloader. Each name carries the id of the process
// that made it: a process never removes the temporary files of one that
// is still running.
#include <cstdlib>
#include <string>

namespace tempnames {

// "<database>.tmp-<pid>-<n>": a copy of the skeleton database on its way to
// its name.
inline constexpr const char* kCopyInfix = ".tmp-";
// ".<book>.unpack-<pid>-<n>", beside a book's folder: a content package
// being unpacked, renamed into the book's place only when whole.
inline constexpr const char* kUnpackInfix = ".unpack-";
// ".<book>.old-<pid>-<n>", beside a book's folder: the book's earlier
// folder, removed once the new one has taken its place.
inline constexpr const char* kOldInfix = ".old-";

// The process id in a name "...<infix><pid>-<n>", or -1 when the name has
// no such part.
inline long ownerPid(const std::string& name, const char* infix) {
    const size_t at = name.rfind(infix);
    if (at == std::string::npos) return -1;
    const std::string rest = name.substr(at + std::string(infix).size());
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= rest.size()) return -1;
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return -1;
    return std::atol(rest.substr(0, dash).c_str());
}

}  // namespace tempnames
