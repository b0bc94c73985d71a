/*
 * Keeps one process-wide set of values behind one mutex, built on first use from the literals in
 * Values and then overlaid with environment variables. Getters lock and copy a value out; setters
 * lock and replace it, a few after normalising it. No reference to the shared object leaves this
 * code, so a caller keeps its copy whatever is set later. The development switch is a separate
 * atomic, combined with the stored pair each time a base URL is asked for.
 */
#include "base/Settings.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "base/PathText.h"

#ifndef PARENTS_DEFAULT_ASSET_DIR
#define PARENTS_DEFAULT_ASSET_DIR "assets"
#endif

std::atomic<bool> ISDEV{false};

namespace settings {
namespace {

// The initialisers are the built-in defaults; defaults() then overwrites the folders, and the URLs
// and CA file where the environment names others.
struct Values {
    BaseUrlPair procedure{"http://dev-proc.parents-service.example:7000",
                          "http://proc.parents-service.example:7000"};
    BaseUrlPair api{"http://dev-api.parents-service.example:8181",
                    "http://api.parents-service.example:8181"};
    BaseUrlPair web{"http://dev-web.parents-service.example", "http://web.parents-service.example"};
    std::string supportPhone{"1588-0000"};
    std::string assetDir;
    std::string writableDir;
    size_t answerCap = size_t{128} << 20;
    size_t errorTextBody = 4096;
    long requestDeadline = 60;
    long transferFloor = 8192;
    unsigned jsonDepth = 512;
    size_t streamedRowCap = size_t{1} << 20;
    uint64_t streamedAnswerCap = uint64_t{4} << 30;
    std::string caFile;
    unsigned long long packageMaxUnpacked = 2ull << 30;
    unsigned long packageMaxEntries = 20000;
    unsigned long packageMaxRatio = 200;
    unsigned long long packageFreeMargin = 64ull << 20;
};

// A relative folder made absolute against the current folder, once, when it
// is set: the paths built from it later must name the same files whatever
// the current folder is then, and must never be taken for asset names.
std::string absoluteFolder(std::string dir) {
    if (!dir.empty() && dir.front() == '/') return withSlash(std::move(dir));
    std::string cwd;
    // With a null buffer getcwd allocates one of the needed length, so no path length is assumed
    // here and the result must be freed.
    if (char* here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    if (cwd.empty()) return withSlash(std::move(dir));  // no current folder to resolve against
    // Only one leading "./" is dropped: with the current folder /home/u, "./parents-home/" becomes
    // "/home/u/parents-home/". Other forms such as "../x" are joined as they stand.
    if (dir.rfind("./", 0) == 0) dir.erase(0, 2);
    return withSlash(withSlash(cwd) + dir);
}

Values defaults() {
    Values v;
    const char* assets = std::getenv("PARENTS_ASSET_DIR");
    // An empty variable counts as unset. Unlike the writable folder, this path is not made
    // absolute here, so a relative one depends on the current folder at each use.
    v.assetDir = withSlash(assets && *assets ? assets : PARENTS_DEFAULT_ASSET_DIR);
    const char* home = std::getenv("PARENTS_HOME");
    v.writableDir = absoluteFolder(home && *home ? home : "./parents-home/");
    // A host points the library at other servers before its first request:
    // each variable, when set, replaces both the development and the
    // production base URL of its server.
    const struct {
        const char* name;
        // References into v, so the loop below writes straight into the result; the table must not
        // outlive v.
        BaseUrlPair& urls;
    } overrides[] = {{"PARENTS_PROCEDURE_URL", v.procedure},
                     {"PARENTS_API_URL", v.api},
                     {"PARENTS_WEB_URL", v.web}};
    for (const auto& o : overrides) {
        const char* url = std::getenv(o.name);
        if (url && *url) o.urls = BaseUrlPair{url, url};
    }
    // The CA file of servers whose certificates the system's store does not
    // know (a company's own authority, a test rig's).
    const char* ca = std::getenv("PARENTS_CA_FILE");
    if (ca && *ca) v.caFile = ca;
    return v;
}

// Never destroyed: threads still running during exit read the settings.
std::mutex& lock() {
    static std::mutex* const m = new std::mutex();
    return *m;
}

// To be called with lock() held, as the reference is to the shared object. The first call reads
// the environment; variables changed later take effect only at resetToDefaults().
Values& values() {
    static Values* const v = new Values(defaults());
    return *v;
}

// Returns a reference into v, so one switch serves both reading and replacing; use it only under
// the lock. Web is handled after the switch so that every path returns.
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

void setServerUrls(const std::string& procedure, const std::string& api, const std::string& web) {
    // setBaseUrls locks for itself, so the lock must not be held here as well: std::mutex is not
    // recursive.
    setBaseUrls(Server::Procedure, {procedure, procedure});
    setBaseUrls(Server::Api, {api, api});
    setBaseUrls(Server::Web, {web, web});
}

std::string baseUrl(Server server) {
    // Read once per call: a later flip of the switch affects the next URL asked for, not one
    // already returned.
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
    values().writableDir = absoluteFolder(std::move(dir));
}

size_t answerCapBytes() {
    std::lock_guard<std::mutex> g(lock());
    return values().answerCap;
}

void setAnswerCapBytes(size_t bytes) {
    std::lock_guard<std::mutex> g(lock());
    values().answerCap = bytes;
}

size_t errorTextBodyBytes() {
    std::lock_guard<std::mutex> g(lock());
    return values().errorTextBody;
}

void setErrorTextBodyBytes(size_t bytes) {
    std::lock_guard<std::mutex> g(lock());
    values().errorTextBody = bytes;
}

long requestDeadlineSeconds() {
    std::lock_guard<std::mutex> g(lock());
    return values().requestDeadline;
}

void setRequestDeadlineSeconds(long seconds) {
    std::lock_guard<std::mutex> g(lock());
    values().requestDeadline = seconds;
}

long transferFloorBytesPerSecond() {
    std::lock_guard<std::mutex> g(lock());
    return values().transferFloor;
}

void setTransferFloorBytesPerSecond(long bytesPerSecond) {
    std::lock_guard<std::mutex> g(lock());
    // Sizes are divided by this rate to get a deadline, so it must stay positive: 0 or -5 is
    // stored as 1.
    values().transferFloor = bytesPerSecond > 0 ? bytesPerSecond : 1;
}

unsigned jsonDepthLimit() {
    std::lock_guard<std::mutex> g(lock());
    return values().jsonDepth;
}

void setJsonDepthLimit(unsigned levels) {
    std::lock_guard<std::mutex> g(lock());
    values().jsonDepth = levels;
}

size_t streamedRowCapBytes() {
    std::lock_guard<std::mutex> g(lock());
    return values().streamedRowCap;
}

void setStreamedRowCapBytes(size_t bytes) {
    std::lock_guard<std::mutex> g(lock());
    values().streamedRowCap = bytes;
}

uint64_t streamedAnswerCapBytes() {
    std::lock_guard<std::mutex> g(lock());
    return values().streamedAnswerCap;
}

void setStreamedAnswerCapBytes(uint64_t bytes) {
    std::lock_guard<std::mutex> g(lock());
    values().streamedAnswerCap = bytes;
}

std::string caFile() {
    std::lock_guard<std::mutex> g(lock());
    return values().caFile;
}

void setCaFile(std::string path) {
    std::lock_guard<std::mutex> g(lock());
    values().caFile = std::move(path);
}
// Each use defines one getter and setter pair with the same locking as the functions above. Names
// and types must match the header's declarations, or the build fails.
#define PACKAGE_SETTING(type, getter, setter, member) \
    type getter() {                                  \
        std::lock_guard<std::mutex> g(lock());       \
        return values().member;                      \
    }                                                \
    void setter(type value) {                        \
        std::lock_guard<std::mutex> g(lock());       \
        values().member = value;                     \
    }
PACKAGE_SETTING(unsigned long long, packageMaxUnpackedBytes, setPackageMaxUnpackedBytes, packageMaxUnpacked)
PACKAGE_SETTING(unsigned long, packageMaxEntries, setPackageMaxEntries, packageMaxEntries)
PACKAGE_SETTING(unsigned long, packageMaxEntryRatio, setPackageMaxEntryRatio, packageMaxRatio)
PACKAGE_SETTING(unsigned long long, packageFreeSpaceMarginBytes, setPackageFreeSpaceMarginBytes, packageFreeMargin)
#undef PACKAGE_SETTING

void resetToDefaults() {
    std::lock_guard<std::mutex> g(lock());
    // Assigns into the existing object, whose address stays the same, and reads the environment
    // again. ISDEV is not part of Values and keeps its state.
    values() = defaults();
}

}  // namespace settings
