#!/usr/bin/env bash
# Runs the JVM suite: starts the sandbox on free loopback ports, points the
# library at it through the environment (read when the library loads), runs
# JUnit under -Xcheck:jni and fails on any -Xcheck:jni warning line.
# usage: run_suite.sh SANDBOX LIBDIR CLASSES ASSETS JUNIT_JAR CLI [JUnit args...]
#        run_suite.sh SANDBOX LIBDIR CLASSES ASSETS JUNIT_JAR CLI --main [JVM options] CLASS [args...]
#        (the second form runs a class's main instead of JUnit, for the soak)
set -euo pipefail
sandbox=$1 libdir=$2 classes=$3 assets=$4 junit=$5 cli=$6
shift 6
work=$(mktemp -d "${TMPDIR:-/tmp}/parents-jvm.XXXXXX")
sandbox_pid=
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/ports"
"$sandbox" --procedure-port 0 --api-port 0 --web-port 0 --family demo --seed 1 \
  --data "$work/sandbox-data" --parent-pid $$ >"$work/ports" &
sandbox_pid=$!
exec 3<"$work/ports"
for _ in 1 2 3; do
  read -r -t 30 name url <&3
  case $name in
    procedure) export PARENTS_PROCEDURE_URL=$url ;;
    api) export PARENTS_API_URL=$url ;;
    web) export PARENTS_WEB_URL=$url ;;
  esac
done
exec 3<&-

mkdir -p "$work/home" "$work/files"
export PARENTS_HOME="$work/home" PARENTS_ASSET_DIR="$assets" PARENTS_JVM_FILES="$work/files" PARENTS_CLI="$cli" PARENTS_JVM_CLASSES="$classes"

set +e
if [ "${1:-}" = "--main" ]; then
  shift
  java -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes:$junit" "$@" 2>&1 | tee "$work/out.txt"
else
  java -Xcheck:jni -Djava.library.path="$libdir" -jar "$junit" \
    --class-path "$classes" --scan-class-path --disable-banner --details=tree \
    --config=junit.jupiter.testclass.order.default='org.junit.jupiter.api.ClassOrderer$OrderAnnotation' "$@" 2>&1 | tee "$work/out.txt"
fi
status=${PIPESTATUS[0]}
set -e
if grep -n 'WARNING' "$work/out.txt"; then
  echo "FAILED: -Xcheck:jni reported warnings (lines above)"
  exit 1
fi
exit "$status"
