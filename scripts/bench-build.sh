# Sourced by the benchmark scripts: installs what is missing, configures the
# release build with debug info (./build or $BUILD_DIR) and builds the given
# targets. Sets $root and $build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
source "$root/scripts/env.sh"
build=${BUILD_DIR:-$root/build}
build_benchmarks() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target "$@"
    echo "cores: $(nproc)"
}
