# Sourced by the scripts that build the tree. Installs what is missing
# (scripts/deps.sh), finds the JDK, sets $root and $jobs (one a core) and
# defines
#   configure_preset PRESET DIR [CMAKE ARGUMENTS...]
#       configures DIR from the configure preset PRESET of CMakePresets.json;
#       DIR takes the place of the preset's own folder, so that BUILD_DIR works
#   build_tree DIR [TARGET...]
#       builds the targets of DIR (every target without any), one job a core
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh" || return 1
# CMake's FindJNI needs JAVA_HOME: the JDK of the javac on the path.
if [ -z "${JAVA_HOME:-}" ] && command -v javac >/dev/null 2>&1; then
  JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")
  export JAVA_HOME
fi
jobs=$(nproc)

configure_preset() {
  local preset=$1 dir=$2
  shift 2
  cmake -S "$root" -B "$dir" --preset "$preset" "$@"
}

build_tree() {
  local dir=$1
  shift
  if [ "$#" -gt 0 ]; then
    cmake --build "$dir" -j"$jobs" --target "$@"
  else
    cmake --build "$dir" -j"$jobs"
  fi
}
