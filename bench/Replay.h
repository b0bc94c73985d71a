#pragma once
// Replays a request the sandbox recorded: sets a libcurl handle up to send
// it again as it was sent (method, body, content type).
#include <curl/curl.h>

#include <string>

#include "tests/support/SandboxProcess.h"

namespace bench {

// Sets `curl` up for `request` at `url`; returns the header list the handle
// now uses, which the caller frees (curl_slist_free_all) after the transfer.
curl_slist* setUpReplay(CURL* curl, const sandbox_support::RecordedRequest& request, const std::string& url);

}  // namespace bench
