#include "base/Settings.h"

#include <cstdlib>
#include <mutex>

#ifndef PARENTS_DEFAULT_ASSET_DIR
#define PARENTS_DEFAULT_ASSET_DIR "assets"
#endif

std::atomic<bool> ISDEV{false};

namespace settings {
namespace {

struct Values {
    BaseUrlPair procedure{"http://dev-proc.parents-service.example:7000",
                          "http://proc.parents-service.example:7000"};
    BaseUrlPair api{"http://dev-api.parents-service.example:8181",
                    "http://api.parents-service.example:8181"};
    BaseUrlPair web{"http://dev-web.parents-service.example", "http://web.parents-service.example"};
    std::string supportPhone{"1588-0000"};
    std::string assetDir;
    std::string writableDir;
};

std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

Values defaults() {
    Values v;
    const char* assets = std::getenv("PARENTS_ASSET_DIR");
    v.assetDir = withSlash(assets && *assets ? assets : PARENTS_DEFAULT_ASSET_DIR);
    const char* home = std::getenv("PARENTS_HOME");
    v.writableDir = withSlash(home && *home ? home : "./parents-home/");
    // A host points the library at other servers before its first request:
    // each variable, when set, replaces both the development and the
    // production base URL of its server.
    const struct {
        const char* name;
        BaseUrlPair& urls;
    } overrides[] = {{"PARENTS_PROCEDURE_URL", v.procedure},
                     {"PARENTS_API_URL", v.api},
                     {"PARENTS_WEB_URL", v.web}};
    for (const auto& o : overrides) {
        const char* url = std::getenv(o.name);
        if (url && *url) o.urls = BaseUrlPair{url, url};
    }
    return v;
}

std::mutex& lock() {
    static std::mutex m;
    return m;
}

Values& values() {
    static Values v = defaults();
    return v;
}

BaseUrlPair& pair(Values& v, Server s) {
    switch (s) {
        case Server::Procedure: return v.procedure;
        case Server::Api: return v.api;
        case Server::Web: break;
    }
    return v.web;
}

}  // namespace

BaseUrlPair baseUrls(Server server) {
    std::lock_guard<std::mutex> g(lock());
    return pair(values(), server);
}

void setBaseUrls(Server server, BaseUrlPair urls) {
    std::lock_guard<std::mutex> g(lock());
    pair(values(), server) = std::move(urls);
}

std::string baseUrl(Server server) {
    const bool dev = ISDEV.load();
    std::lock_guard<std::mutex> g(lock());
    const BaseUrlPair& p = pair(values(), server);
    return dev ? p.development : p.production;
}

std::string supportPhoneNumber() {
    std::lock_guard<std::mutex> g(lock());
    return values().supportPhone;
}

void setSupportPhoneNumber(std::string number) {
    std::lock_guard<std::mutex> g(lock());
    values().supportPhone = std::move(number);
}

std::string assetDir() {
    std::lock_guard<std::mutex> g(lock());
    return values().assetDir;
}

void setAssetDir(std::string dir) {
    std::lock_guard<std::mutex> g(lock());
    values().assetDir = withSlash(std::move(dir));
}

std::string writableDir() {
    std::lock_guard<std::mutex> g(lock());
    return values().writableDir;
}

void setWritableDir(std::string dir) {
    std::lock_guard<std::mutex> g(lock());
    values().writableDir = withSlash(std::move(dir));
}

void resetToDefaults() {
    std::lock_guard<std::mutex> g(lock());
    values() = defaults();
}

}  // namespace settings
