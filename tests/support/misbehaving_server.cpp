// The misbehaving loopback server as a program of its own, for tests that
// run host programs against it. Prints "port N" once listening and serves
// until its standard input closes.
//
//   misbehaving_server sized|chunked|endless BYTES [FILL]
//   misbehaving_server trickle|text|status STATUS TEXT
//   misbehaving_server refuse
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/MisbehavingServer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    misbehaving::Mode mode;
    const std::string kind = argv[1];
    if (kind == "sized" || kind == "chunked" || kind == "endless") {
        mode.kind = kind == "sized" ? misbehaving::Kind::Sized
                    : kind == "chunked" ? misbehaving::Kind::Chunked
                                        : misbehaving::Kind::Endless;
        mode.size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
        if (argc > 3) mode.fill = argv[3][0];
    } else if (kind == "trickle" || kind == "text") {
        mode.kind = kind == "trickle" ? misbehaving::Kind::Trickle : misbehaving::Kind::Text;
        if (argc > 2) mode.status = std::atoi(argv[2]);
        if (argc > 3) mode.text = argv[3];
    } else if (kind == "refuse") {
        mode.kind = misbehaving::Kind::Refuse;
    } else {
        return 2;
    }
    misbehaving::Server server(mode);
    std::printf("port %d\n", server.port());
    std::fflush(stdout);
    char buffer[256];
    while (std::fread(buffer, 1, sizeof(buffer), stdin) > 0) {
    }
    return 0;
}
