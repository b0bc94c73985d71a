#!/usr/bin/env bash
# The screens' store reads while large sign-ins store their results: p50, p99
# and the longest read through the screens' read connections and, for
# comparison, through the writer's connection (as every screen read ran
# before), on a quiet store and during the sign-ins, with the load average.
#   bash scripts/bench-screens.sh [SYNCS [RESULTS]]   (default 4 sign-ins of
#                                                      each kind, 6000 new
#                                                      results each)
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks screen_reads_bench sandbox assets
exec "$build/bench/screen_reads_bench" --syncs "${1:-4}" --results "${2:-6000}"
