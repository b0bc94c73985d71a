#!/usr/bin/env bash
# Builds everything with clang (C++17, -Wall -Wextra on the project's own code,
# and -Wpedantic on everything outside the system headers, so that nothing
# beyond standard C++17 is used) in a build folder of its own and runs every
# test. Fails when the build printed a single warning or a test failed.
#
#   bash scripts/test-clang.sh        (BUILD_DIR, default ./build-clang)
#
# The build starts clean so that every source is compiled, and so counted,
# again; CLANG_INCREMENTAL=1 skips that.
set -euo pipefail
source "$(dirname "$0")/preset.sh"
build=${BUILD_DIR:-$root/build-clang}
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang)" >&2; exit 1; }

configure_preset clang "$build"
clean=(--clean-first)
[ "${CLANG_INCREMENTAL:-0}" = 1 ] && clean=()
log="$build/build.log"
set +e
cmake --build "$build" "${clean[@]}" -j"$jobs" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
warnings=$(grep -c 'warning:' "$log" || true)
echo "clang build: $warnings warnings"
if [ "$rc" -ne 0 ]; then
  echo "clang build failed" >&2
  exit "$rc"
fi
if [ "$warnings" -ne 0 ]; then
  grep 'warning:' "$log" >&2
  exit 1
fi
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600
