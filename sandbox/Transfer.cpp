// File transfer and content: multipart uploads of media and profile
// pictures, downloads of stored and generated files, content packages and
// their cover pictures.
#include <fstream>
#include <sstream>

#include "sandbox/Codec.h"
#include "sandbox/Endpoints.h"

namespace sandbox {
namespace endpoints {

namespace {

// Works byte by byte, so a UTF-8 letter of two bytes turns into two underscores. "a b.jpg" becomes
// "a_b.jpg", ".jpg" becomes "file.jpg" and an empty name becomes "file".
std::string safeName(const std::string& name) {
  std::string out;
  for (char ch : name) {
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
              ch == '_' || ch == '-';
    out += ok ? ch : '_';
  }
  if (out.empty() || out[0] == '.') out = "file" + out;
  return out;
}

// Bytes of a generated picture or movie: a fixed header and a body made from
// the name, so that every name has its own, stable content.
std::string generatedFile(const std::string& name) {
  // The explicit lengths 12 and 10 are needed because the headers contain zero bytes, at which a
  // plain C string would end. A name that is only ".mp4" is not longer than 4 and gets the picture
  // header.
  std::string out = name.size() > 4 && name.compare(name.size() - 4, 4, ".mp4") == 0
                        ? std::string("\x00\x00\x00\x18" "ftypmp42", 12)
                        : std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  std::string h = sha256Hex(name);
  for (int i = 0; i < 16; ++i) out += h;
  return out;
}

}  // namespace

Answer upload(Service& s, const Call& c, const char* kind) {
  if (!c.req.has_file("file")) return badRequest("the form has no file part");
  const httplib::MultipartFormData file = c.req.get_file_value("file");
  Lock lock(s.familyMutex());
  // Checked before a number is drawn, so an upload for an unknown child uses none up and leaves no
  // file.
  if (!s.family().child(c.argInt(0))) return notFound("no such child");
  // The third upload, for child 12 with "my pic.jpg", is stored as "up3_12_my_pic.jpg". The
  // counter keeps equal client names apart.
  std::string name = "up" + std::to_string(s.nextUploadNumber()) + "_" + std::to_string(c.argInt(0)) + "_" +
                     safeName(file.filename);
  std::string path = s.dataDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(file.content.data(), std::streamsize(file.content.size()));
  // Closed before the test, because buffered bytes may fail only when they are flushed.
  out.close();
  if (!out) {
    Answer a;
    a.status = 500;
    a.body = "{\"error\":\"cannot store the file\"}";
    return a;
  }
  // Listed only after the write succeeded; fileDownload finds the file by this name.
  s.files().push_back({name, path, kind, c.argInt(0), file.content.size()});
  std::string url = s.apiBase() + "/files/" + name;
  if (std::string(kind) == "profile")
    for (Child& ch : s.family().children)
      if (ch.customer_no == c.argInt(0)) ch.profile = url;
  return json(arrayAnswer(s, "upload_file_info", [&](Out& o) {
    o.w.StartObject();
    o.txt("file_name", name);
    o.txt("file_url", url);
    o.w.EndObject();
  }));
}

// Bytes of a generated picture or movie: a fixed header and a body made from

Answer fileDownload(Service& s, const Call& c) {
  const std::string& name = c.args[0];
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) return notFound("no such file");
  {
    Lock lock(s.familyMutex());
    // Uploads are looked up before the generated files and read from disk under the lock.
    for (const auto& f : s.files())
      if (f.name == name) {
        std::ifstream in(f.path, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        Answer a;
        a.type = "application/octet-stream";
        a.body = buf.str();
        return a;
      }
  }
  if (name.compare(0, 2, "pf") == 0 || name.compare(0, 8, "profile_") == 0) {
    Answer a;
    a.type = name.find(".mp4") != std::string::npos ? "video/mp4" : "image/jpeg";
    a.body = generatedFile(name);
    return a;
  }
  return notFound("no such file");
}

Answer contentPackage(Service& s, const Call& c) {
  std::string file = c.args[0];
  // At least one character must stand before ".zip"; the size test also keeps size() - 4 from
  // wrapping around for shorter names. "A1.zip" gives the code "A1".
  if (file.size() < 5 || file.compare(file.size() - 4, 4, ".zip") != 0) return notFound("no such package");
  std::string code = file.substr(0, file.size() - 4);
  Lock lock(s.familyMutex());
  for (const Product& p : s.family().products)
    if (p.code == code) {
      Answer a;
      a.type = "application/zip";
      a.body = packageZip(s, s.family(), code);
      // An empty result counts as failure, and the type goes back to JSON to suit the error text.
      if (a.body.empty()) {
        a.status = 500;
        a.type = "application/json; charset=utf-8";
        a.body = "{\"error\":\"cannot build the package\"}";
      }
      return a;
    }
  return notFound("no such package");
}

Answer contentThumb(Service&, const Call& c) {
  Answer a;
  a.type = "image/png";
  // The content depends on the requested name alone, so a name gives the same bytes each time, and
  // no lock is needed.
  a.body = std::string("\x89PNG\r\n\x1a\n", 8) + sha256Hex(c.args[0]);
  return a;
}

}  // namespace endpoints
}  // namespace sandbox
