#!/usr/bin/env bash
# Builds the tree (release build with debug info, into ./build or $BUILD_DIR)
# and runs every benchmark once: the large sign-in and the second sign-in
# beside their floors, the screens' store reads beside their optimum, and the
# peak memory of the large and of a 48,000-result sign-in. Extra arguments go
# to the benchmark program (for example --benchmark_filter=Query).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/env.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target parents_bench sandbox
echo "cores: $(nproc)"
exec "$build/bench/parents_bench" --benchmark_counters_tabular=false "$@"
