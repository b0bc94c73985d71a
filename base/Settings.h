#pragma once
// Process-wide configuration of the core: the three server base URLs (each a
// development and a production value), the server switch ISDEV, the support
// telephone number shown in service errors, and where the app's assets and its
// writable directory are. Every value has a default for the real service and
// can be replaced by tests and host programs. All functions are safe to call
// from any thread; getters return copies.
#include <atomic>
#include <string>

// True selects the development servers (and the hashed sign-in password).
// Read whenever a request is built.
extern std::atomic<bool> ISDEV;

namespace settings {

enum class Server { Procedure, Api, Web };

struct BaseUrlPair {
    std::string development;  // "http://host[:port]", no trailing "/"
    std::string production;
};

BaseUrlPair baseUrls(Server server);
void setBaseUrls(Server server, BaseUrlPair urls);
// The value of the pair that ISDEV selects right now.
std::string baseUrl(Server server);

// Named accessors for the three settings (same as baseUrl(Server::...)).
inline std::string procedureBaseUrl() { return baseUrl(Server::Procedure); }
inline std::string apiBaseUrl() { return baseUrl(Server::Api); }
inline std::string webBaseUrl() { return baseUrl(Server::Web); }

std::string supportPhoneNumber();
void setSupportPhoneNumber(std::string number);

// Folder holding the app package's assets ("json/error_codes.json",
// "wrenny.sqlite", ...). Default: $PARENTS_ASSET_DIR, else the assets folder
// of the build tree.
std::string assetDir();
void setAssetDir(std::string dir);

// The app's private writable directory, absolute and always ending with "/".
// A relative folder is made absolute against the current folder when it is
// set. Default: $PARENTS_HOME, else "./parents-home/".
std::string writableDir();
void setWritableDir(std::string dir);

// Restores every default (for tests).
void resetToDefaults();

}  // namespace settings
