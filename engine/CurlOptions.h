#pragma once
// The libcurl options that every transfer of the process shares, so that
// requests, uploads, file downloads and content packages all meet servers
// the same way. Any thread may call these on a handle it owns.
#include <string>

#include <curl/curl.h>

namespace engine {

// https with the certificate chain and the host name verified, against the
// CA file of settings::caFile() or else the system's store. There is no way
// to switch the verification off: a self-signed, expired, wrong-host or
// untrusted certificate fails the transfer with libcurl's message. Only
// http and https are spoken.
void applyTlsOptions(CURL* handle);

// True when the address is an https one (scheme compared without case).
bool isHttpsUrl(const std::string& url);

// Answers compressed with gzip or deflate are asked for and decoded
// transparently: the write callback sees the decoded bytes.
void acceptCompressedAnswers(CURL* handle);

}  // namespace engine
