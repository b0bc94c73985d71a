#pragma once
// Compressed answers, as a production front server sends them: a JSON
// answer goes out as gzip (or deflate) when the request accepts it, with
// its Content-Encoding, so that the loopback tests cover the client's
// decoding too.
#include <httplib.h>

#include <string>

namespace sandbox {

// The body as the request accepts it: gzip when its Accept-Encoding names
// gzip, else deflate (zlib's wrapping) when it names deflate, else as it is.
// Only JSON and text bodies are compressed.
void setContent(const httplib::Request& req, httplib::Response& res, const std::string& body, const std::string& type,
                bool compress);

}  // namespace sandbox
