#!/usr/bin/env bash
# Builds the tree (release build with debug info, into ./build or $BUILD_DIR)
# and runs the benchmarks once, each figure beside its floor measured in the
# same run.
#   bash scripts/bench.sh          every benchmark: the large and the second
#                                  sign-in, the screens' store reads, the peak
#                                  memory of the large and of a 48,000-result
#                                  sign-in, then the weekly analysis and the
#                                  bridge's conversions (scripts/bench-extra.sh)
#   bash scripts/bench.sh net [OPTIONS]
#                                  the sign-ins over shaped mobile links
#                                  through the front server, beside their
#                                  link floor (scripts/bench-net.sh)
#   bash scripts/bench.sh ARGS     only the sign-in, memory and store-read
#                                  program, with ARGS (for example
#                                  --benchmark_filter=Query)
#   bash scripts/bench.sh growth [ARGS]
#                                  the growth curve (scripts/bench-growth.sh)
set -euo pipefail
case "${1:-}" in
    growth) shift; exec bash "$(dirname "$0")/bench-growth.sh" "$@" ;;
esac
source "$(dirname "$0")/bench-build.sh"
if [ "${1:-}" = net ]; then
    shift
    build_benchmarks sandbox parents-net-signin
    BUILD_DIR=$build exec bash "$root/scripts/bench-net.sh" "$@"
fi
build_benchmarks parents_bench sandbox
if [ "$#" -gt 0 ]; then
    exec "$build/bench/parents_bench" --benchmark_counters_tabular=false "$@"
fi
"$build/bench/parents_bench" --benchmark_counters_tabular=false
BUILD_DIR=$build bash "$root/scripts/bench-extra.sh"
