#pragma once
// The body of an answer that its completion reads while the bytes still
// arrive (a request marked with HttpRequest::setStreamedAnswer). The bytes
// are decoded (gzip and deflate undone) and pass through a bounded buffer,
// so memory does not grow with the body. Valid only during the response
// callback; read() and cancel() may be called from any one thread at a time
// (for example a parser thread the callback started and joins).
#include <cstddef>
#include <string>

namespace engine {

class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Up to `size` further bytes of the body into `buffer`, waiting until
    // some have arrived; 0 once the body has ended (whole, cut or cancelled).
    virtual size_t read(char* buffer, size_t size) = 0;
    // Once read() has returned 0: empty when the body arrived whole, else
    // the transport's message (a time-out, a cut connection, the cap).
    virtual std::string failure() const = 0;
    // No more bytes are wanted: a waiting read() returns 0 and the transfer
    // ends at once instead of running to its end.
    virtual void cancel() = 0;
};

}  // namespace engine
