#pragma once
// Replays a request the sandbox recorded: sets a libcurl handle up to send
// it again as it was sent (method, body, content type, and on request the
// encodings it accepted).
#include <curl/curl.h>

#include <string>

#include "tests/support/SandboxProcess.h"

namespace bench {

// Sets `curl` up for `request` at `url`; returns the header list the handle
// now uses, which the caller frees (curl_slist_free_all) after the transfer.
// With `sameEncodings` the handle also accepts the encodings the request
// accepted (and decodes the answer), so that the server sends the same
// bytes as it sent the request's sender; else it asks for none.
curl_slist* setUpReplay(CURL* curl, const sandbox_support::RecordedRequest& request, const std::string& url,
                        bool sameEncodings = false);

}  // namespace bench
