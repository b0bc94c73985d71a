#pragma once
// Process-wide configuration of the core: the three server base URLs (each a
// development and a production value), the server switch ISDEV, the support
// telephone number shown in service errors, and where the app's assets and its
// writable directory are. Every value has a default for the real service and
// can be replaced by tests and host programs. All functions are safe to call
// from any thread; getters return copies. The values live until the process
// ends (never destroyed), so that worker and transfer threads still running
// while the process exits can read them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// True selects the development servers (and the hashed sign-in password).
// Read whenever a request is built.
extern std::atomic<bool> ISDEV;

namespace settings {

enum class Server { Procedure, Api, Web };

struct BaseUrlPair {
    std::string development;  // "http[s]://host[:port]", no trailing "/"
    std::string production;
};

// Defaults are the real service's; $PARENTS_PROCEDURE_URL, $PARENTS_API_URL
// and $PARENTS_WEB_URL, when set, replace both values of their server. Any
// value may be "https://..." (see caFile()).
BaseUrlPair baseUrls(Server server);
void setBaseUrls(Server server, BaseUrlPair urls);
// Points all three servers at one address each, for both the development
// and the production value (hosts and tests running against one set of
// servers, such as the sandbox).
void setServerUrls(const std::string& procedure, const std::string& api, const std::string& web);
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

// Limits that keep a broken or hostile server from exhausting the device.
// A request answer or an upload answer held whole that is larger than
// answerCapBytes() (decoded) ends its transfer at once and fails (default
// 128 MiB; the streamed results list has its own bounds, below); a body copied into an error
// text keeps at most errorTextBodyBytes() of it (default 4 KiB). Every request
// of the HTTP client ends after requestDeadlineSeconds() (default 60); a file
// upload or download gets that much plus one second for every
// transferFloorBytesPerSecond() bytes of its size (default 8 KiB/s). A JSON
// text nested deeper than jsonDepthLimit() levels (default 512) is read as
// not JSON. Each value is read when a transfer or a parse starts.
size_t answerCapBytes();
void setAnswerCapBytes(size_t bytes);
size_t errorTextBodyBytes();
void setErrorTextBodyBytes(size_t bytes);
long requestDeadlineSeconds();
void setRequestDeadlineSeconds(long seconds);
long transferFloorBytesPerSecond();
void setTransferFloorBytesPerSecond(long bytesPerSecond);
unsigned jsonDepthLimit();
void setJsonDepthLimit(unsigned levels);

// The results list of a sign-in is not held whole but read as it arrives
// (it grows with the history): instead of answerCapBytes() it is bounded per
// row, so that memory depends on the largest row and not on the list. One
// row of the list, and one value or run of blanks outside its rows, may take
// at most streamedRowCapBytes() of text (default 1 MiB); the list as a whole
// at most streamedAnswerCapBytes() decoded bytes (default 4 GiB, about two
// and a half million results), so that a server streaming without end still
// fails. Its deadline grows with its size: requestDeadlineSeconds() plus one
// second for every transferFloorBytesPerSecond() bytes on the wire.
size_t streamedRowCapBytes();
void setStreamedRowCapBytes(size_t bytes);
uint64_t streamedAnswerCapBytes();
void setStreamedAnswerCapBytes(uint64_t bytes);

// The certificate authorities that https servers are verified against: a
// PEM file, or the system's store when empty (the default, or
// $PARENTS_CA_FILE when set). Every transfer verifies the certificate chain
// and the host name; there is no way to turn that off.
std::string caFile();
void setCaFile(std::string path);
// Limits of a content package, checked before it is unpacked (from what its
// directory declares) and while it is (the real bytes against the declared
// ones): at most packageMaxUnpackedBytes() in all (default 2 GiB), at most
// packageMaxEntries() entries (default 20,000), and no entry of more than
// 1 MiB that declares more than packageMaxEntryRatio() times its compressed
// size (default 200; real media barely compress, a bomb's entries claim a
// thousandfold). The package's unpacked size plus packageFreeSpaceMarginBytes()
// (default 64 MiB, room for the database and the app) must be free on the
// volume of the book's folder.
unsigned long long packageMaxUnpackedBytes();
void setPackageMaxUnpackedBytes(unsigned long long bytes);
unsigned long packageMaxEntries();
void setPackageMaxEntries(unsigned long entries);
unsigned long packageMaxEntryRatio();
void setPackageMaxEntryRatio(unsigned long ratio);
unsigned long long packageFreeSpaceMarginBytes();
void setPackageFreeSpaceMarginBytes(unsigned long long bytes);

// Restores every default (for tests).
void resetToDefaults();

}  // namespace settings
