// powerloss-probe: runs a list of file operations in a folder, the way the
// simulator's tests need them, and prints after each the number of steps the
// preloaded simulator has counted ("after <op> <steps>").
//
//   powerloss-probe ROOT OP... where OP is one of
//     write:NAME:TEXT   create or replace NAME with TEXT (open, write, close)
//     append:NAME:TEXT  append TEXT
//     fill:NAME:C:N     one write of N bytes C at offset 0 (file kept)
//     fwrite:NAME:TEXT  replace NAME with TEXT through a stdio stream
//     fprintf:NAME:TEXT the same with fprintf (a write the simulator cannot see)
//     truncate:NAME:N   ftruncate to N bytes
//     fsync:NAME        fsync a file or folder ("." is ROOT)
//     synctree:NAME     engine::syncTree of a folder, up to ROOT
//     rename:FROM:TO, unlink:NAME, mkdir:NAME
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/FileUtils.h"

extern "C" unsigned long long powerloss_steps() __attribute__((weak));

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        if (colon == std::string::npos || parts.size() == 2) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
}

bool writeText(const std::string& path, const std::string& text, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

bool run(const std::string& root, const std::vector<std::string>& op) {
    const std::string& kind = op[0];
    const std::string path = root + "/" + (op.size() > 1 ? op[1] : "");
    if (kind == "write") return writeText(path, op.at(2), O_TRUNC);
    if (kind == "append") return writeText(path, op.at(2), O_APPEND);
    if (kind == "fill") {
        const std::vector<std::string> fill = split(op.at(2));
        const std::string data(std::strtoul(fill.at(1).c_str(), nullptr, 10), fill.at(0).at(0));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return false;
        const bool ok = ::pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size());
        return ::close(fd) == 0 && ok;
    }
    if (kind == "fwrite" || kind == "fprintf") {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool ok = kind == "fwrite" ? std::fwrite(op.at(2).data(), 1, op[2].size(), file) == op[2].size()
                                         : std::fprintf(file, "%s", op.at(2).c_str()) > 0;
        return std::fclose(file) == 0 && ok;
    }
    if (kind == "truncate") {
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return false;
        const bool ok = ::ftruncate(fd, std::strtol(op.at(2).c_str(), nullptr, 10)) == 0;
        return ::close(fd) == 0 && ok;
    }
    if (kind == "fsync") {
        const int fd = ::open(op.at(1) == "." ? root.c_str() : path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        const bool ok = ::fsync(fd) == 0;
        return ::close(fd) == 0 && ok;
    }
    if (kind == "synctree") return engine::syncTree(path, root);
    if (kind == "rename") return std::rename(path.c_str(), (root + "/" + op.at(2)).c_str()) == 0;
    if (kind == "unlink") return ::unlink(path.c_str()) == 0;
    if (kind == "mkdir") return ::mkdir(path.c_str(), 0755) == 0;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: powerloss-probe ROOT OP...\n");
        return 2;
    }
    const std::string root = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::string> op = split(argv[i]);
        if (!run(root, op)) {
            std::fprintf(stderr, "powerloss-probe: %s failed\n", argv[i]);
            return 1;
        }
        std::printf("after %s %llu\n", argv[i], powerloss_steps ? powerloss_steps() : 0ULL);
    }
    return 0;
}
