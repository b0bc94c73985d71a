#pragma once
// Owning handles for libcurl objects, so that every exit path of a transfer
// frees them. Used by the engine's HTTP client and by the server client's
// file transfers; any thread may use its own handles.
#include <memory>

#include <curl/curl.h>

namespace engine {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

}  // namespace engine
