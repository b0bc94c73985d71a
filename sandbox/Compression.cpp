/*
 * Answers with a body in the coding the request accepts. setContent tests the body's type, tries
 * gzip before deflate against the Accept-Encoding text, and packs the whole body in memory with
 * zlib. When no coding fits or zlib fails, the body goes out as it is. Nothing is kept between
 * calls.
 */
#include "sandbox/Compression.h"

#include <zlib.h>

#include <cctype>
#include <vector>

namespace sandbox {
namespace {

// True when the Accept-Encoding text names `coding` without "q=0".
bool accepts(const std::string& header, const std::string& coding) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(at, end - at);
    at = end + 1;
    std::string lower;
    for (char c : item)
      if (c != ' ' && c != '\t') lower += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t semicolon = lower.find(';');
    const std::string name = lower.substr(0, semicolon);
    // Names are compared whole, so "*" selects no coding.
    if (name != coding) continue;
    if (semicolon == std::string::npos) return true;
    const std::string q = lower.substr(semicolon + 1);
    return !(q == "q=0" || q == "q=0.0" || q == "q=0.00" || q == "q=0.000");
  }
  return false;
}

// `body` compressed at the fastest level (as front servers do by default);
// `gzip` selects gzip's wrapping, else zlib's. Empty when zlib fails.
std::string compressed(const std::string& body, bool gzip) {
  z_stream z{};
  // Window bits of 15 give zlib's wrapping; adding 16, thus 31, gives gzip's.
  if (deflateInit2(&z, 1, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  // Room for the worst case, so that one deflate call with Z_FINISH can reach the end of the
  // stream; total_out then trims the rest.
  std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string();
}

bool compressible(const std::string& type) {
  return type.compare(0, 16, "application/json") == 0 || type.compare(0, 5, "text/") == 0;
}

}  // namespace

void setContent(const httplib::Request& req, httplib::Response& res, const std::string& body, const std::string& type,
                bool compress) {
  const std::string accepted = req.get_header_value("Accept-Encoding");
  if (compress && !body.empty() && compressible(type)) {
    for (const char* coding : {"gzip", "deflate"}) {
      if (!accepts(accepted, coding)) continue;
      std::string packed = compressed(body, coding[0] == 'g');
      // A zlib failure for one coding ends the search, and the plain body below is sent without a
      // Content-Encoding.
      if (packed.empty()) break;
      res.set_header("Content-Encoding", coding);
      res.set_header("Vary", "Accept-Encoding");
      res.set_content(std::move(packed), type.c_str());
      return;
    }
  }
  res.set_content(body, type.c_str());
}

}  // namespace sandbox
