#pragma once
// Percent-encoding of text put into URLs (RFC 3986 unreserved set kept as is)
// and its reverse. Stateless; safe from any thread.
#include <string>

// Letters, digits and "-._~" are copied; every other byte becomes "%XX" with
// two upper-case hexadecimal digits. The text is taken up to its first NUL.
std::string urlEncode(const std::string& text);

// "%XX" (either case) becomes the byte XX and "+" a blank; everything else is
// copied. A "%" not followed by two hexadecimal digits is copied as it stands.
std::string urlDecode(const std::string& text);
