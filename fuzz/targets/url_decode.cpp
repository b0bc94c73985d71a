// urlDecode on any bytes, and the round trip: whatever urlEncode makes of a
// text, urlDecode gives back byte for byte (NUL bytes included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/UrlEncode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = urlDecode(input);
    // Decoding never lengthens a text: "%XX" shrinks, everything else is one byte.
    if (decoded.size() > input.size()) std::abort();

    const std::string encoded = urlEncode(input);
    for (const char c : encoded) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
        if (!plain) std::abort();
    }
    if (urlDecode(encoded) != input) std::abort();
    return 0;
}
