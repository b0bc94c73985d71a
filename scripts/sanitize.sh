#!/usr/bin/env bash
# Builds the whole tree with a sanitizer into a folder of its own and runs
# every test of the CTest suite under it.
#
#   bash scripts/sanitize.sh tsan   ThreadSanitizer, in build-tsan/
#   bash scripts/sanitize.sh asan   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#
# Any report fails the test that caused it. The one suppression, for a race
# inside the uninstrumented cpp-httplib library of the sandbox, is in
# scripts/tsan.supp with the reason next to it.
set -euo pipefail
kind=${1:-}
case "$kind" in
  tsan | asan) ;;
  *) echo "usage: $0 tsan|asan" >&2; exit 2 ;;
esac
source "$(dirname "$0")/preset.sh"
build=${BUILD_DIR:-$root/build-$kind}
configure_preset "$kind" "$build"
build_tree "$build"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 strict_string_checks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 1800
