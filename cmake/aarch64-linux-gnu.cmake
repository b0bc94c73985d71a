# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (crossbuild-essential-arm64) and the arm64 Debian packages of the
# dependencies, installed beside the host's through multiarch
# (dpkg --add-architecture arm64; apt-get install libsqlite3-dev:arm64 ...).
#
# Programs built here run on this machine under qemu-user: CMake prefixes
# build-time programs (the skeleton generator) and the tests it registers
# with the emulator. Used by scripts/test-arm64.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 libraries live in the multiarch folders of the host's own root
# (/usr/lib/aarch64-linux-gnu); headers are shared by every architecture.
# Programs (pkg-config, javac) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Only arm64 libraries: never fall back to the host's x86-64 folders.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# pkg-config reads the arm64 .pc files (minizip, jansson, cpp-httplib).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(PARENTS_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PARENTS_QEMU_AARCH64})
