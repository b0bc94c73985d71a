#!/usr/bin/env bash
# A fresh sign-in of a long history, killed with SIGKILL at random moments
# while its results list streams in: after every kill the working database
# must pass SQLite's integrity check and hold either none or all of the
# results, and the next sign-in into the same home must complete with every
# result a clean sign-in stores.
#
#   bash scripts/kill-streamed.sh [KILLS] [RESULTS] [SEED]   (defaults 20, 192000, 1)
#
# Uses the build in $BUILD_DIR (default ./build): sandbox, parents-net-signin.
# Last line: kills K, killed mid-run M, integrity failures F, count mismatches C
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-20}
results=${2:-192000}
seed=${3:-1}
build=${BUILD_DIR:-$root/build}
host=$build/bench/net/parents-net-signin
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing"; exit 1; }
work=$(mktemp -d)
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/scripts/sandbox.sh"
start_sandbox "$build/sandbox/sandbox" "$work/ports" --family large --data "$work/data" ||
  { echo "the sandbox did not start"; exit 1; }
procedure=$(sandbox_url procedure "$work/ports")
api=$(sandbox_url api "$work/ports")
web=$(sandbox_url web "$work/ports")
read -r child have < <(curl -s "$api/__sandbox/family" |
  python3 -c 'import json,sys; f=json.load(sys.stdin); print(f["children"][0]["customer_no"], len(f["results"]))')
curl -s -X POST -H 'Content-Type: application/json' "$api/__sandbox/grow" \
  -d "{\"customer_no\":$child,\"results\":$((results - have))}" >/dev/null
signin() { "$host" --procedure "$procedure" --api "$api" --web "$web" --home "$1" --id demo; }
count() { sqlite3 "$1/wrenny.sqlite" 'select count(*) from result_study' 2>/dev/null || echo -1; }

# the clean sign-in: its time spreads the kills, its rows are the reference
read -r _ clean_seconds _ < <(signin "$work/clean")
clean=$(count "$work/clean")
echo "clean sign-in of $results results: $clean_seconds s, $clean results stored"
RANDOM=$seed
mid=0 integrity=0 mismatch=0
for i in $(seq 1 "$kills"); do
  home=$work/home-$i
  delay_ms=$(( 300 + RANDOM * RANDOM % ( ${clean_seconds%.*} * 1000 + 1000 ) ))
  # the host itself in the background (not a subshell around it), so that
  # the kill reaches it
  "$host" --procedure "$procedure" --api "$api" --web "$web" --home "$home" --id demo > "$work/out" 2>/dev/null &
  pid=$!
  sleep "$(awk -v m="$delay_ms" 'BEGIN {print m / 1000}')"
  if kill -KILL "$pid" 2>/dev/null; then mid=$((mid + 1)); fi
  wait "$pid" 2>/dev/null
  check=$(sqlite3 "$home/wrenny.sqlite" 'pragma integrity_check' 2>&1 | head -1)
  after=$(count "$home")
  if [ "$check" != ok ]; then integrity=$((integrity + 1)); echo "kill $i: integrity: $check"; fi
  if [ "$after" != 0 ] && [ "$after" != "$clean" ]; then
    mismatch=$((mismatch + 1)); echo "kill $i: $after results stored after the kill (none or $clean expected)"
  fi
  if ! signin "$home" > "$work/next" 2>&1; then echo "kill $i: the next sign-in failed: $(head -2 "$work/next")"; fi
  final=$(count "$home")
  if [ "$final" != "$clean" ]; then mismatch=$((mismatch + 1)); echo "kill $i: next sign-in stored $final"; fi
  echo "kill $i at $delay_ms ms: integrity $check, results after the kill $after, after the next sign-in $final"
  rm -rf "$home"
done
echo "kills $kills, killed mid-run $mid, integrity failures $integrity, count mismatches $mismatch"
[ "$integrity" -eq 0 ] && [ "$mismatch" -eq 0 ]
