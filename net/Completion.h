#pragma once
// Internal to net/: how answers reach their completion functions. Used by the
// dispatcher (HTTP client's worker thread) and the transfer threads.
#include <string>
#include <vector>

#include "net/ResponseData.h"

namespace net_detail {

// Calls the completion (when there is one) and logs what it throws, so that
// nothing thrown by a completion ends the calling thread.
void deliver(ResponseCallback callback, ResponseData& data);

// The start of an answer's body as it goes into an error text: at most
// settings::errorTextBodyBytes() bytes, so that a huge error page does not
// travel through the error texts of the process.
std::string errorTextBody(const std::vector<char>& body);

}  // namespace net_detail
