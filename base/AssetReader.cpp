/*
 * Loads a whole file as bytes: the name becomes a path, then chunks are appended until none is
 * left.
 */
#include "base/AssetReader.h"

#include <cstdio>
#include <memory>

#include "base/Settings.h"

std::string assetPath(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    return settings::assetDir() + name;
}

std::string readAsset(const std::string& name) {
    const std::string path = assetPath(name);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return {};
    std::string content;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) content.append(buffer, n);
    // fread returns 0 at the end and on failure alike; only ferror tells them apart.
    if (std::ferror(file.get())) return {};
    return content;
}
