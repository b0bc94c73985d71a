/*
 * Turns a recorded request into options on a libcurl handle: a POST with its body, or a plain GET
 * for any other method.
 */
#include "bench/Replay.h"

namespace bench {

curl_slist* setUpReplay(CURL* curl, const sandbox_support::RecordedRequest& r, const std::string& url,
                        bool sameEncodings) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_slist* headers = nullptr;
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the text, so `r.body` must outlive the
        // transfer; the explicit size lets a body with zero bytes go out whole.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        auto type = r.headers.find("Content-Type");
        if (type != r.headers.end()) headers = curl_slist_append(headers, ("Content-Type: " + type->second).c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    const auto accepted = sameEncodings ? r.headers.find("Accept-Encoding") : r.headers.end();
    // libcurl copies the text; nullptr asks for no encoding.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, accepted != r.headers.end() ? accepted->second.c_str() : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Null when no content type was added, which curl_slist_free_all accepts.
    return headers;
}

}  // namespace bench
