# Sourced by the benchmark scripts: the preset bench (the release build with
# debug info, in ./build or $BUILD_DIR) and the targets they run. Sets $root
# and $build.
source "$(dirname "${BASH_SOURCE[0]}")/preset.sh"
build=${BUILD_DIR:-$root/build}
build_benchmarks() {
    configure_preset bench "$build" >/dev/null
    build_tree "$build" "$@"
    echo "cores: $jobs"
}
