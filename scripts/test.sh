#!/usr/bin/env bash
# Builds everything from a clean checkout and runs every test.
set -euo pipefail
source "$(dirname "$0")/preset.sh"
build=${BUILD_DIR:-$root/build}
configure_preset default "$build"
build_tree "$build"
cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600
