#!/usr/bin/env bash
# The growth curve: for each history size (study results of the sandbox's
# large family, grown), the first sign-in beside an overlapped floor on the
# same answers, its peak memory, the second sign-in, a start that only opens
# the store (after a clean and after an unclean end), and every screen read
# beside its best equivalent, each with its slope per 1,000 results. Builds
# the release build with debug info (./build or $BUILD_DIR). Takes minutes at
# the larger sizes.
#
#   bash scripts/bench.sh growth [--sizes 6000,24000,96000,192000] [--runs N]
#                                [--answer-cap-mib M] [--query-iterations N]
#
# --answer-cap-mib raises the answer cap in the sign-in processes for a
# trial run (a results list held whole is over the default cap from about
# 83,000 results on); the output says so when it is used.
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks parents_growth sandbox
"$build/bench/parents_growth" "$@" | tee "$build/bench-growth.txt"
