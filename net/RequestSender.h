#pragma once
// Internal to net/: builds and sends one request of an endpoint from its row
// of the endpoint table (its server's base URL, method, content type, tag and
// whether its answer streams) and hands it to the engine's HTTP client with
// HTTPInterface::onHttpRequestCompleted as its response callback and the
// caller's completion as its user data.
#include <string>
#include <type_traits>

#include "base/IFHelper.h"
#include "net/EndpointTable.h"
#include "net/ResponseData.h"

namespace net_detail {

// The one header of every request that carries JSON (and of the two bodiless
// POSTs).
inline constexpr const char* kJsonContentType = "Content-Type: application/json; charset=utf-8";

// The endpoint's URL: its template filled with the base URL of its server
// (as ISDEV selects it now) and then `values` (numbers, or texts as C strings
// already percent-encoded).
template <typename... Values>
std::string urlOf(endpoints::Endpoint endpoint, Values... values) {
    static_assert(((std::is_arithmetic_v<Values> || std::is_same_v<Values, const char*>) && ...),
                  "a URL value is a number or a C string");
    const endpoints::EndpointRow& row = endpoints::rowOf(endpoint);
    return IFHelper::format(row.urlTemplate.c_str(), endpoints::baseUrlOf(row.server).c_str(), values...);
}

// Sends a request of `endpoint` to `url` with the method and content type of
// its row, and `body` when the row has a JSON body. Its tag is the row's
// template (the URL itself for a version check, whose tag is its address).
void send(endpoints::Endpoint endpoint, std::string url, ResponseCallback callback, std::string body = std::string());
// A share switch (Method::PutOrDelete): PUT when `on`, DELETE when not.
void sendSwitch(endpoints::Endpoint endpoint, std::string url, bool on, ResponseCallback callback);

}  // namespace net_detail
