#!/usr/bin/env bash
# Builds and runs the weekly-analysis and bridge-conversion benchmarks; each
# figure is printed beside its floor, measured in the same run, with the ratio.
# Extra arguments go to both programs (for example --benchmark_repetitions=5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/env.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target analysis_bench bridge_bench
echo "cores: $(nproc)"
"$build/bench/analysis/analysis_bench" "$@" | tee "$build/bench-analysis.txt"
"$build/bench/bridge/bridge_bench" "$@" | tee "$build/bench-bridge.txt"
echo
echo "== figures (value, floor, ratio) =="
grep -h '^FIGURE' "$build/bench-analysis.txt" "$build/bench-bridge.txt" | sed 's/^FIGURE //'
