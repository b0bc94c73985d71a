#pragma once
// A loopback HTTP server that misbehaves on purpose, for the tests of the
// answer cap and the deadlines: it answers every request the same way, as its
// Mode says (a body of a given size with or without its length, an endless
// fast stream, a body trickling at 2 bytes a second, a fixed text, a
// refusal). Plain sockets, so that what goes on the wire is exactly what the
// mode says. Binds 127.0.0.1 on a free port; one thread per connection; the
// destructor stops every thread and joins it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace misbehaving {

enum class Kind {
    Sized,       // `size` bytes of `fill`, announced by Content-Length
    Chunked,     // `size` bytes of `fill`, chunked, no length announced
    Endless,     // chunks of `fill` as fast as the client reads, never ending
    Trickle,     // `text`, announced by Content-Length, 2 bytes a second
    Text,        // `text` with status `status`
    Refuse,      // closes the connection without an answer
};

struct Mode {
    Kind kind = Kind::Text;
    uint64_t size = 0;
    char fill = 'x';
    std::string text;
    int status = 200;
};

class Server {
public:
    explicit Server(Mode mode) : mode_(std::move(mode)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 64);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~Server() {
        stopping_ = true;
        acceptor_.join();
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            connections.swap(connections_);
        }
        for (std::thread& t : connections) t.join();
        ::close(listener_);
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Requests whose head arrived so far.
    int requests() const { return requests_.load(); }

private:
    // Polls, so that the destructor's stop flag is seen within 50 ms.
    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        while (!stopping_) {
            const int ready = ::poll(&p, 1, 50);
            if (ready > 0) return true;
            if (ready < 0) return false;
        }
        return false;
    }

    void acceptLoop() {
        while (readable(listener_)) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // Sends give up now and then to look at the stop flag.
            timeval wait{0, 100000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
            std::lock_guard<std::mutex> lock(mutex_);
            connections_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Reads one request head and its body (by Content-Length); false when
    // the client went away first.
    bool readRequest(int fd) {
        std::string head;
        char buffer[8192];
        size_t end = std::string::npos;
        while (end == std::string::npos) {
            if (!readable(fd)) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            head.append(buffer, static_cast<size_t>(n));
            end = head.find("\r\n\r\n");
        }
        uint64_t bodyLength = 0;
        std::string lower = head.substr(0, end);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const size_t field = lower.find("\r\ncontent-length:");
        if (field != std::string::npos) bodyLength = std::stoull(lower.substr(field + 17));
        uint64_t have = head.size() - (end + 4);
        while (have < bodyLength) {
            if (!readable(fd)) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return false;
            have += static_cast<uint64_t>(n);
        }
        ++requests_;
        return true;
    }

    bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            if (stopping_) return false;
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool sendText(int fd, const std::string& text) { return sendAll(fd, text.data(), text.size()); }

    std::string head(int status, const std::string& framing) {
        return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
               framing + "Connection: close\r\n\r\n";
    }

    void serve(int fd) {
        if (!readRequest(fd)) return;
        const std::string block(64 << 10, mode_.fill);
        switch (mode_.kind) {
            case Kind::Refuse:
                return;
            case Kind::Text:
                sendText(fd, head(mode_.status, "Content-Length: " +
                                                    std::to_string(mode_.text.size()) + "\r\n") +
                                 mode_.text);
                return;
            case Kind::Sized: {
                if (!sendText(fd, head(200, "Content-Length: " + std::to_string(mode_.size) + "\r\n")))
                    return;
                for (uint64_t left = mode_.size; left > 0;) {
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
                    if (!sendAll(fd, block.data(), n)) return;
                    left -= n;
                }
                return;
            }
            case Kind::Chunked:
            case Kind::Endless: {
                if (!sendText(fd, head(200, "Transfer-Encoding: chunked\r\n"))) return;
                uint64_t left = mode_.size;
                while (mode_.kind == Kind::Endless || left > 0) {
                    size_t n = block.size();
                    if (mode_.kind == Kind::Chunked) n = static_cast<size_t>(std::min<uint64_t>(left, n));
                    char size[32];
                    std::snprintf(size, sizeof(size), "%zx\r\n", n);
                    if (!sendText(fd, size) || !sendAll(fd, block.data(), n) || !sendText(fd, "\r\n"))
                        return;
                    left -= std::min<uint64_t>(left, n);
                }
                sendText(fd, "0\r\n\r\n");
                return;
            }
            case Kind::Trickle: {
                if (!sendText(fd, head(200, "Content-Length: " +
                                                std::to_string(mode_.text.size()) + "\r\n")))
                    return;
                for (size_t at = 0; at < mode_.text.size(); at += 2) {
                    if (!sendText(fd, mode_.text.substr(at, 2))) return;
                    for (int i = 0; i < 20 && !stopping_; ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                }
                return;
            }
        }
    }

    const Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;  // guarded by mutex_
};

}  // namespace misbehaving
