#!/usr/bin/env bash
# Builds the library, its programs and the C++ test suites for 64-bit Arm
# with Debian's cross compiler and runs the suites under qemu-user.
#
#   bash scripts/test-arm64.sh        (BUILD_DIR, default ./build-arm64)
#
# The sandbox the C++ suites talk to is built for the host and runs natively;
# the tests reach it over loopback. CTest starts the test programs through the
# emulator. Every other arm64 program of the build (parents-cli, ...) gets a
# small host wrapper in its place that starts it under the emulator, so tests
# and scripts that start programs of their own run them emulated too (the
# program itself is kept beside it as NAME.arm64; the next run puts it back
# before building). Two kinds of test cannot run here and are listed as
# skipped: one that starts a host JVM (it cannot load the arm64 library), and
# one whose program starts itself again through /proc/self/exe (the kernel
# cannot start an arm64 file without a binfmt_misc handler, which this
# script does not install).
set -euo pipefail
start=$(date +%s)
source "$(dirname "$0")/preset.sh"
build=${BUILD_DIR:-$root/build-arm64}

# The cross compiler, the emulator and the arm64 packages of the libraries
# (multiarch: they install beside the host's).
arm64_pkgs=(crossbuild-essential-arm64 qemu-user libc6:arm64 libsqlite3-dev:arm64
            libsqlitecpp-dev:arm64 libcurl4-openssl-dev:arm64 libjansson-dev:arm64
            libminizip-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
            libbenchmark-dev:arm64 libcpp-httplib-dev:arm64)
bash "$root/scripts/deps.sh" --arch arm64 "${arm64_pkgs[@]}"

# 1. The sandbox for the host.
configure_preset default "$build/host" >/dev/null
build_tree "$build/host" sandbox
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
configure_preset arm64 "$build/target" -DPARENTS_SANDBOX_EXE="$host_sandbox" "${jni[@]}"
marker="parents-arm64-wrapper"
# Programs wrapped by the last run are put back, so that the build (and the
# build-time programs it runs through the emulator) sees real arm64 files.
while IFS= read -r -d '' wrapped; do
  program=${wrapped%.arm64}
  if [ -f "$program" ] && grep -q "$marker" "$program" 2>/dev/null; then
    mv -f "$wrapped" "$program"
  fi
done < <(find "$build/target" -name '*.arm64' -type f -print0)
build_tree "$build/target"
built=$(date +%s)

# 3. The tests.
cd "$build/target"
emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' CMakeCache.txt)
[ -n "$emulator" ] || emulator=$(command -v qemu-aarch64)
ctest --show-only=json-v1 > "$build/tests.json"
exclude=$(python3 - "$build/tests.json" "$emulator" "$build/target" "$marker" <<'PY'
import json, os, re, struct, sys
tests = json.load(open(sys.argv[1]))["tests"]
emulator, tree, marker = sys.argv[2], sys.argv[3], sys.argv[4]

def is_arm64_program(path):
    # An aarch64 ELF executable: EXEC, or DYN with a program interpreter (PIE).
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:4] != b"\x7fELF" or head[4] != 2:
                return False
            e_type, e_machine = struct.unpack_from("<HH", head, 16)
            if e_machine != 183:
                return False
            if e_type == 2:
                return True
            if e_type != 3:
                return False
            phoff, = struct.unpack_from("<Q", head, 32)
            phentsize, phnum = struct.unpack_from("<HH", head, 54)
            for i in range(phnum):
                f.seek(phoff + i * phentsize)
                if struct.unpack("<I", f.read(4))[0] == 3:  # PT_INTERP
                    return True
    except OSError:
        pass
    return False

# The test programs CTest starts through the emulator stay as they are.
test_programs = {os.path.realpath(t["command"][1]) for t in tests
                 if len(t.get("command") or []) > 1 and t["command"][0] == emulator}
for folder, dirs, files in os.walk(tree):
    dirs[:] = [d for d in dirs if d != "CMakeFiles"]
    for name in files:
        path = os.path.join(folder, name)
        if ".so" in name or name.endswith(".arm64") or os.path.realpath(path) in test_programs:
            continue
        if not os.access(path, os.X_OK) or not is_arm64_program(path):
            continue
        os.replace(path, path + ".arm64")
        with open(path, "w") as w:
            w.write("#!/bin/sh\n# %s: runs the arm64 program beside it under qemu-user.\n"
                    "exec '%s' '%s.arm64' \"$@\"\n" % (marker, emulator, path))
        os.chmod(path, 0o755)
        print("wrapped for emulation: %s" % os.path.relpath(path, tree), file=sys.stderr)

def starts_jvm(cmd):
    jvm = re.compile(r"(^|[\s;&|(])(java|\S*/java)\s")
    texts = [" ".join(cmd) + " "]
    for arg in cmd[:3]:
        if arg.endswith(".sh") and os.path.isfile(arg):
            texts.append(open(arg, errors="replace").read())
    return any(jvm.search(line) for text in texts for line in text.splitlines())

def relaunches_itself(path):
    # A program that starts itself again through /proc/self/exe gets the arm64
    # file, which this kernel cannot start without a binfmt_misc handler.
    try:
        return b"/proc/self/exe" in open(path, "rb").read()
    except OSError:
        return False

skipped = []
for t in tests:
    cmd = t.get("command") or []
    reason = None
    if cmd and cmd[0] != emulator and starts_jvm(cmd):
        reason = "starts a host JVM, which cannot load arm64 code"
    elif len(cmd) > 1 and cmd[0] == emulator and relaunches_itself(cmd[1]):
        reason = "its program starts itself again through /proc/self/exe, which needs binfmt_misc"
    if reason:
        skipped.append(t["name"])
        print("skipped under arm64 emulation: %s (%s)" % (t["name"], reason), file=sys.stderr)
print("|".join("^" + re.escape(n) + "$" for n in skipped))
PY
)
# Tests that stop threads from starting by their stack size skip themselves
# under the emulator, which maps guest stacks its own way.
export PARENTS_UNDER_EMULATION=1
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
