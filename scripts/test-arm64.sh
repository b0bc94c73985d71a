#!/usr/bin/env bash
# Builds the library, its programs and the C++ test suites for 64-bit Arm
# with Debian's cross compiler and runs the suites under qemu-user.
#
#   bash scripts/test-arm64.sh        (BUILD_DIR, default ./build-arm64)
#
# The sandbox the tests talk to is built for the host and runs natively; the
# tests reach it over loopback. Tests that CTest would start as host programs
# (shell scripts, the JVM suite) cannot load arm64 code on this machine: they
# are listed as skipped, and every other test runs under the emulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-arm64}
start=$(date +%s)

bash "$root/scripts/deps.sh"
source "$root/scripts/env.sh"

# The cross compiler, the emulator and the arm64 packages of the libraries
# (multiarch: they install beside the host's).
arm64_pkgs=(crossbuild-essential-arm64 qemu-user libc6:arm64 libsqlite3-dev:arm64
            libsqlitecpp-dev:arm64 libcurl4-openssl-dev:arm64 libjansson-dev:arm64
            libminizip-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
            libbenchmark-dev:arm64 libcpp-httplib-dev:arm64)
missing=()
for p in "${arm64_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  exec 9>/tmp/parents-apt.lock
  flock 9
  dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
  flock -u 9
fi

jobs=$(nproc)

# 1. The sandbox for the host.
cmake -S "$root" -B "$build/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/host" --target sandbox -j"$jobs"
host_sandbox=$(find "$build/host" -type f -name sandbox -perm -u+x | head -n1)
[ -x "$host_sandbox" ] || { echo "no host sandbox built" >&2; exit 1; }

# 2. Everything else for arm64. The JNI headers are the JDK's (the same for
# every Linux architecture); the JVM libraries are the host's, named only so
# that the configuration is complete: the library itself never links them.
jni=()
if [ -n "${JAVA_HOME:-}" ]; then
  jni=(-DJAVA_HOME="$JAVA_HOME"
       -DJAVA_INCLUDE_PATH="$JAVA_HOME/include" -DJAVA_INCLUDE_PATH2="$JAVA_HOME/include/linux"
       -DJAVA_AWT_INCLUDE_PATH="$JAVA_HOME/include"
       -DJAVA_JVM_LIBRARY="$JAVA_HOME/lib/server/libjvm.so" -DJAVA_AWT_LIBRARY="$JAVA_HOME/lib/libjawt.so")
fi
cmake -S "$root" -B "$build/target" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DPARENTS_SANDBOX_EXE="$host_sandbox" "${jni[@]}"
cmake --build "$build/target" -j"$jobs"
built=$(date +%s)

# 3. The tests: those CTest starts through the emulator run; the rest are
# named as skipped.
cd "$build/target"
emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' CMakeCache.txt)
[ -n "$emulator" ] || emulator=$(command -v qemu-aarch64)
ctest --show-only=json-v1 > "$build/tests.json"
exclude=$(python3 - "$build/tests.json" "$emulator" <<'PY'
import json, re, sys
tests = json.load(open(sys.argv[1]))["tests"]
emulator = sys.argv[2]
skipped = []
for t in tests:
    cmd = t.get("command") or []
    if not cmd or cmd[0] != emulator:
        skipped.append(t["name"])
        print("skipped under arm64 emulation: %s (a host program: %s)"
              % (t["name"], " ".join(cmd[:2]) if cmd else "no command"), file=sys.stderr)
print("|".join("^" + re.escape(n) + "$" for n in skipped))
PY
)
set +e
if [ -n "$exclude" ]; then
  ctest --output-on-failure -j"$jobs" --timeout 1800 -E "$exclude"
else
  ctest --output-on-failure -j"$jobs" --timeout 1800
fi
rc=$?
set -e
end=$(date +%s)
echo "arm64: build $((built - start)) s, tests $((end - built)) s, total $((end - start)) s"
exit $rc
