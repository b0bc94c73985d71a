// Linked against Parents::parents: the entry points resolve into the
// installed libparents.so (not another copy), and every entry point the
// package lists is exported by it.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

// The JNI types do not matter for taking the address.
extern "C" int Java_com_fz_common_JNIActivity_JNIGetCurrentIndex(void* env, void* self);

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    Dl_info info{};
    void* entry = reinterpret_cast<void*>(&Java_com_fz_common_JNIActivity_JNIGetCurrentIndex);
    char linked[PATH_MAX], installed[PATH_MAX];
    if (dladdr(entry, &info) == 0 || info.dli_fname == nullptr || realpath(info.dli_fname, linked) == nullptr ||
        realpath(argv[1], installed) == nullptr) {
        std::fprintf(stderr, "the entry point is not in a library\n");
        return 1;
    }
    if (std::string(linked) != installed) {
        std::fprintf(stderr, "linked %s, not the installed %s\n", linked, installed);
        return 1;
    }
    std::ifstream list(argv[2]);
    int count = 0;
    for (std::string name; std::getline(list, name);) {
        if (name.empty()) continue;
        if (dlsym(RTLD_DEFAULT, name.c_str()) == nullptr) {
            std::fprintf(stderr, "%s is not exported\n", name.c_str());
            return 1;
        }
        ++count;
    }
    std::printf("links %s: %d entry points\n", linked, count);
    return count > 0 ? 0 : 1;
}
