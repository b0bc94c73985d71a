#include "bench/Replay.h"

namespace bench {

curl_slist* setUpReplay(CURL* curl, const sandbox_support::RecordedRequest& r, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_slist* headers = nullptr;
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        auto type = r.headers.find("Content-Type");
        if (type != r.headers.end()) headers = curl_slist_append(headers, ("Content-Type: " + type->second).c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    return headers;
}

}  // namespace bench
