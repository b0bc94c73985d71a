/*
 * Sets the TLS, protocol and compression options on a caller's libcurl handle; curl_easy_reset()
 * clears them, so they must be applied again after each reset.
 */
#include "engine/CurlOptions.h"

#include <strings.h>

#include <string>

#include "base/Settings.h"

namespace engine {

void applyTlsOptions(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl copies the text, so the temporary may go.
    const std::string ca = settings::caFile();
    if (!ca.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
}

bool isHttpsUrl(const std::string& url) { return url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0; }

void acceptCompressedAnswers(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
}

}  // namespace engine
