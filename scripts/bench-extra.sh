#!/usr/bin/env bash
# Builds and runs the weekly-analysis and bridge-conversion benchmarks; each
# figure is printed beside its floor, measured in the same run, with the ratio.
# Extra arguments go to both programs (for example --benchmark_repetitions=5).
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks analysis_bench bridge_bench
"$build/bench/analysis/analysis_bench" "$@" | tee "$build/bench-analysis.txt"
"$build/bench/bridge/bridge_bench" "$@" | tee "$build/bench-bridge.txt"
echo
echo "== figures (value, floor, ratio) =="
grep -h '^FIGURE' "$build/bench-analysis.txt" "$build/bench-bridge.txt" | sed 's/^FIGURE //'
