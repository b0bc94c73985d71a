#pragma once
// Folder names as the core keeps them: ending with "/" so that a file name
// can be appended directly. An empty name (no folder set) stays empty.
#include <string>

inline std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}
