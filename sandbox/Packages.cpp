// Content packages: one real zip file per book, made with minizip on first
// request and kept in the data folder. Entries: the book's description, a
// cover picture and one sound file per word or sentence of the book, all in
// the package's root (the client unpacks them into the book's folder).
#include <minizip/zip.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "sandbox/Codec.h"
#include "sandbox/Service.h"

namespace sandbox {

namespace {

bool addEntry(zipFile zf, const std::string& name, const std::string& content) {
  zip_fileinfo info{};
  info.tmz_date.tm_year = 2024;
  info.tmz_date.tm_mon = 0;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION) != ZIP_OK)
    return false;
  bool ok = content.empty() ||
            zipWriteInFileInZip(zf, content.data(), unsigned(content.size())) == ZIP_OK;
  return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

std::string buildZip(const std::string& path, const Family& f, const std::string& code) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return "";
  bool ok = true;
  std::string book = "{\"product_code\":\"" + code + "\",\"units\":[";
  bool first = true;
  for (const Unit& u : f.units) {
    if (u.product_code != code) continue;
    book += (first ? "\"" : ",\"") + u.study_code + "\"";
    first = false;
  }
  book += "]}";
  ok = ok && addEntry(zf, "book.json", book);
  ok = ok && addEntry(zf, "images/cover.png", std::string("\x89PNG\r\n\x1a\n", 8) + sha256Hex(code));
  for (const Resource& r : f.resources) {
    if (r.product_code != code || r.voice.empty()) continue;
    std::string sound = "ID3" + sha256Hex(r.resource_code) + r.content;
    ok = ok && addEntry(zf, "sounds/" + r.voice, sound);
  }
  if (zipClose(zf, nullptr) != ZIP_OK || !ok) return "";
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

}  // namespace

std::string packageZip(const Service& service, const Family& family, const std::string& productCode) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;  // guarded by mutex
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(productCode);
  if (it != cache.end()) return it->second;
  std::string folder = service.dataDir() + "/packages";
  mkdir(folder.c_str(), 0755);
  std::string bytes = buildZip(folder + "/" + productCode + ".zip", family, productCode);
  if (!bytes.empty()) cache[productCode] = bytes;
  return bytes;
}

}  // namespace sandbox
