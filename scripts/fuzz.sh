#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time on a copy of
# its seed corpus. Prints each target's exec count; exits non-zero when a
# target crashed (the crash input is kept in the build folder).
#
#   bash scripts/fuzz.sh [SECONDS]      default 60 s per target
#   FUZZ_TARGETS="dispatcher url_decode" bash scripts/fuzz.sh 10    only these
#
# Build folder: $FUZZ_BUILD_DIR, default ./build-fuzz.
set -euo pipefail
seconds=${1:-60}
source "$(dirname "$0")/preset.sh"
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang)" >&2; exit 1; }

# The preset fuzz instruments the whole tree for coverage and the sanitizers
# with asserts on (rapidjson's included), so a misuse of the JSON API is a
# crash here; its description says why pointer overflows stay recoverable.
configure_preset fuzz "$build" >/dev/null
build_tree "$build" fuzzers

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a names <<<"$FUZZ_TARGETS"
else
  names=()
  for f in "$root"/fuzz/targets/*.cpp; do names+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/ubsan.supp}
failed=0
summary=()
for name in "${names[@]}"; do
  exe=$(find "$build/fuzz" -maxdepth 1 -type f -name "fuzz_$name" | head -n1)
  if [ ! -x "$exe" ]; then
    summary+=("fuzz_$name: no such target (fuzz/targets/$name.cpp)")
    failed=1
    continue
  fi
  work="$build/runs/$name"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/corpus/"
  echo "== fuzz_$name for $seconds s"
  set +e
  "$exe" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)
  crashes=$(find "$work/artifacts" -type f | wc -l)
  if [ $rc -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    tail -n 60 "$work/log"
    summary+=("fuzz_$name: ${execs:-?} execs, FAILED (exit $rc, $crashes inputs in $work/artifacts)")
  else
    summary+=("fuzz_$name: ${execs:-?} execs in $seconds s, 0 crashes")
  fi
done
echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit $failed
