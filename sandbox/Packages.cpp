// Content packages: one real zip file per book, made with minizip on first
// request and kept in the data folder. Entries: the book's description, the
// cover picture, one picture per word two folders deep and one sound per
// word or sentence two folders deep (the folders have no entries of their
// own, as packaging tools often leave them out; the client makes them while
// unpacking).
//
// Also served here, for the tests of the client's downloader (packageRoutes):
//   /content/sound/<name>.mp3     a plain sound file (tag CONTENT_SOUND)
//   /content/test/<name>          fixed test packages (tag CONTENT_TEST_PACKAGE):
//     notzip.zip         an HTML page, not a zip
//     truncated.zip      the first book's package cut in half
//     large.zip          2 MiB of stored data, for many progress reports
//     dotdot.zip         entry "../x"
//     inner-dotdot.zip   entry "a/../../x"
//     absolute.zip       entry "/abs/x"
//     backslash.zip      entry "..\x"
//     dotdot-folder.zip  folder entry "../" and then "../y"
//   Each hostile package starts with a harmless "readme.txt".
#include <minizip/zip.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "sandbox/Codec.h"
#include "sandbox/Service.h"

namespace sandbox {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // name, content

bool addEntry(zipFile zf, const std::string& name, const std::string& content, bool stored = false) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = 2024;
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                          stored ? 0 : Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = content.empty() ||
            zipWriteInFileInZip(zf, content.data(), unsigned(content.size())) == ZIP_OK;
  return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Writes the entries as a zip at `path` and returns its bytes ("" on failure).
std::string writeZip(const std::string& path, const Entries& entries, bool stored = false) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return "";
  bool ok = true;
  for (const auto& e : entries) ok = ok && addEntry(zf, e.first, e.second, stored);
  if (zipClose(zf, nullptr) != ZIP_OK || !ok) return "";
  return readFile(path);
}

Entries bookEntries(const Family& f, const std::string& code) {
  Entries entries;
  std::string book = "{\"product_code\":\"" + code + "\",\"units\":[";
  bool first = true;
  for (const Unit& u : f.units) {
    if (u.product_code != code) continue;
    book += (first ? "\"" : ",\"") + u.study_code + "\"";
    first = false;
  }
  book += "]}";
  entries.push_back({"book.json", book});
  entries.push_back({"images/cover.png", std::string("\x89PNG\r\n\x1a\n", 8) + sha256Hex(code)});
  std::set<std::string> names;  // a word used in several units is packed once
  for (const Resource& r : f.resources) {
    if (r.product_code != code) continue;
    const bool word = !r.image.empty();
    if (word && names.insert("images/words/" + r.image).second)
      entries.push_back({"images/words/" + r.image, std::string("\x89PNG\r\n\x1a\n", 8) + sha256Hex(r.image)});
    const std::string sound = (word ? "sounds/words/" : "sounds/sentences/") + r.voice;
    if (!r.voice.empty() && names.insert(sound).second)
      entries.push_back({sound, "ID3" + sha256Hex(r.resource_code) + r.content});
  }
  return entries;
}

std::string packagesFolder(const Service& service) {
  std::string folder = service.dataDir() + "/packages";
  mkdir(folder.c_str(), 0755);
  return folder;
}

std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// Deterministic bytes that do not compress.
std::string noise(size_t size) {
  std::string out(size, '\0');
  unsigned x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 16);
  }
  return out;
}

std::string hostile(const std::string& folder, const std::string& name, const Entries& bad) {
  Entries entries{{"readme.txt", "a harmless entry first\n"}};
  entries.insert(entries.end(), bad.begin(), bad.end());
  return writeZip(folder + "/test-" + name, entries);
}

Answer testPackage(Service& s, const Service::Call& c) {
  static std::map<std::string, std::string> cache;  // guarded by cacheMutex()
  const std::string& name = c.args[0];
  Answer a;
  a.type = "application/zip";
  if (name == "notzip.zip") {
    a.type = "text/html; charset=utf-8";
    a.body = "<html><body>Sign in to the Wi-Fi first</body></html>";
    return a;
  }
  if (name == "truncated.zip") {
    std::lock_guard<std::mutex> lock(s.familyMutex());
    if (!s.family().products.empty()) a.body = packageZip(s, s.family(), s.family().products.front().code);
    a.body.resize(a.body.size() / 2);
    return a;
  }
  std::lock_guard<std::mutex> lock(cacheMutex());
  auto it = cache.find(name);
  if (it != cache.end()) {
    a.body = it->second;
    return a;
  }
  const std::string folder = packagesFolder(s);
  if (name == "large.zip")
    a.body = writeZip(folder + "/test-large.zip", {{"data/large.bin", noise(2 << 20)}, {"data/small.txt", "x"}}, true);
  else if (name == "dotdot.zip")
    a.body = hostile(folder, name, {{"../x", "escaped"}});
  else if (name == "inner-dotdot.zip")
    a.body = hostile(folder, name, {{"a/../../x", "escaped"}});
  else if (name == "absolute.zip")
    a.body = hostile(folder, name, {{"/abs/x", "escaped"}});
  else if (name == "backslash.zip")
    a.body = hostile(folder, name, {{"..\\x", "escaped"}});
  else if (name == "dotdot-folder.zip")
    a.body = hostile(folder, name, {{"../", ""}, {"../y", "escaped"}});
  else
    return Answer{404, "{\"error\":\"no such test package\"}"};
  if (a.body.empty()) return Answer{500, "{\"error\":\"cannot build the package\"}"};
  cache[name] = a.body;
  return a;
}

Answer soundFile(Service&, const Service::Call& c) {
  const std::string& name = c.args[0];
  if (name.size() < 5 || name.compare(name.size() - 4, 4, ".mp3") != 0 || name.find('/') != std::string::npos ||
      name.find("..") != std::string::npos)
    return Answer{404, "{\"error\":\"no such sound\"}"};
  Answer a;
  a.type = "audio/mpeg";
  a.body = "ID3";
  for (int i = 0; i < 8; ++i) a.body += sha256Hex(name + char('0' + i));
  return a;
}

}  // namespace

std::string packageZip(const Service& service, const Family& family, const std::string& productCode) {
  static std::map<std::string, std::string> cache;  // guarded by cacheMutex()
  std::lock_guard<std::mutex> lock(cacheMutex());
  auto it = cache.find(productCode);
  if (it != cache.end()) return it->second;
  std::string bytes = writeZip(packagesFolder(service) + "/" + productCode + ".zip", bookEntries(family, productCode));
  if (!bytes.empty()) cache[productCode] = bytes;
  return bytes;
}

void addPackageRoutes(std::vector<Service::Route>& routes) {
  for (ServerKind kind : {ServerKind::Web, ServerKind::Api}) {
    routes.push_back({kind, "GET", "/content/sound/%s", "CONTENT_SOUND", soundFile});
    routes.push_back({kind, "GET", "/content/test/%s", "CONTENT_TEST_PACKAGE", testPackage});
  }
}

}  // namespace sandbox
