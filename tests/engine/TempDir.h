#pragma once
// A temporary folder of the test's own, removed with everything in it.
#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/engine-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = std::string(pattern) + "/";
    }
    ~TempDir() {
        if (path_.empty()) return;
        nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends with "/"; empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
