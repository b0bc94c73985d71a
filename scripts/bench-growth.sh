#!/usr/bin/env bash
# The growth curve: for each history size (study results of the sandbox's
# large family, grown), the first sign-in beside an overlapped floor on the
# same answers (the same rows into a copy of the skeleton, its tables and
# indexes, in one transaction), its peak memory, the second sign-in, a start
# that only opens the store (after a clean and after an unclean end), and
# every screen read beside its best equivalent, each with its slope per 1,000
# results. Builds
# the release build with debug info (./build or $BUILD_DIR). Takes minutes at
# the larger sizes.
#
#   bash scripts/bench.sh growth [--sizes 6000,24000,96000,192000] [--runs N]
#                                [--query-iterations N]
#
# The results list is read as it arrives, so no size needs the answer cap
# raised (the former --answer-cap-mib is gone).
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks parents_growth sandbox
"$build/bench/parents_growth" "$@" | tee "$build/bench-growth.txt"
