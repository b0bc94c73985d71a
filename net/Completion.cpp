#include "net/Completion.h"

#include <algorithm>
#include <exception>

#include "base/Settings.h"
#include "engine/Log.h"
#include "net/Exchange.h"

namespace net_detail {

void deliver(ResponseCallback callback, ResponseData& data) {
    if (callback == nullptr) return;
    // An answer given at once on the sending thread (a missing upload file)
    // belongs to the process that thread is sending for.
    net::ExchangeScope scope(net::sendingExchange());
    try {
        callback(data);
    } catch (const std::exception& e) {
        engine::log("HTTPInterface", "completion of \"%s\" threw: %s", data.tag.c_str(), e.what());
    } catch (...) {
        engine::log("HTTPInterface", "completion of \"%s\" threw", data.tag.c_str());
    }
}

std::string errorTextBody(const std::vector<char>& body) {
    const size_t length = std::min(body.size(), settings::errorTextBodyBytes());
    return std::string(body.data(), body.data() + length);
}

}  // namespace net_detail
