#pragma once
// Internal to net/: hands one built request to the engine's HTTP client with
// HTTPInterface::onHttpRequestCompleted as its response callback and the
// caller's completion as its user data.
#include <string>

#include "net/ResponseData.h"

namespace net_detail {

enum class Method { Get, Post, Put, Delete };

// The one header of every request that carries JSON (and of the two bodiless
// POSTs).
inline constexpr const char* kJsonContentType = "Content-Type: application/json; charset=utf-8";

struct OutgoingRequest {
    Method method = Method::Get;
    std::string url;
    std::string tag;
    bool jsonHeader = false;
    bool hasBody = false;
    std::string body;
};

void sendRequest(OutgoingRequest request, ResponseCallback callback);

// A GET without header or body.
void sendGet(std::string url, std::string tag, ResponseCallback callback);

// A POST (or PUT) with the JSON header and the given body.
void sendJson(Method method, std::string url, std::string tag, std::string body,
              ResponseCallback callback);

}  // namespace net_detail
