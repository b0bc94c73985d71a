#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and builds a consumer
# project against it with find_package(Parents): its program links the
# installed libparents.so, and its JVM check starts a host JVM, where
# java loads the installed library through the installed Java classes. The
# installed parents-cli runs from the prefix with the installed assets.
# Arguments: the cmake program, the build tree, the source tree.
set -uo pipefail
cmake=$1
build=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; cat "$work/log" 2>/dev/null | tail -40; exit 1; }
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || fail "cmake --install"
for file in lib/libparents.so lib/cmake/Parents/ParentsConfig.cmake lib/cmake/Parents/ParentsConfigVersion.cmake \
            lib/cmake/Parents/ParentsTargets.cmake share/parents/assets/wrenny.sqlite \
            share/parents/assets/json/error_codes.json share/parents/entry_points.txt \
            share/parents/java/com/fz/common/JNIActivity.java bin/parents-cli; do
  [ -e "$prefix/$file" ] || fail "the install lacks $file"
done
# Nothing of the build tree's tests, sandbox or benchmarks.
[ -z "$(find "$prefix" -name '*test*' -o -name 'sandbox*' -o -name '*bench*')" ] || fail "the install holds test programs"

"$cmake" -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/log" 2>&1 || fail "configuring the consumer"
grep -q "Parents 1\.[0-9.]*, assets in $prefix/share/parents/assets" "$work/log" || fail "the package's variables"
"$cmake" --build "$work/consumer" >"$work/log" 2>&1 || fail "building the consumer"
(cd "$work/consumer" && ctest -V >"$work/log" 2>&1) || fail "the consumer's checks"
grep -q "links $prefix/lib/libparents.so: 68 entry points" "$work/log" || fail "the consumer linked another library"

# A version of another major number is refused.
mkdir -p "$work/other"
cat >"$work/other/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(other LANGUAGES NONE)
find_package(Parents 2 REQUIRED)
CMAKE
"$cmake" -S "$work/other" -B "$work/other/build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 \
  && fail "find_package(Parents 2) accepted version 1"

"$prefix/bin/parents-cli" --version >"$work/log" 2>&1 || fail "the installed parents-cli"
echo "install ok: $(head -1 "$work/log")"
