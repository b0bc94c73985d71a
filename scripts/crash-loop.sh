#!/usr/bin/env bash
# The crash loop: a sign-in of the sandbox's large family (uploading items made
# on the device beforehand) is killed with SIGKILL at seeded random moments
# spread over the whole run. After every kill the working database must pass
# SQLite's integrity check, every item made before the kill must still be
# there (offline, or uploaded with its server number), and the next sign-in
# must complete with the same row counts as a clean sign-in into an empty home.
# Half the runs go into a fresh home, half into a synced home while the
# sandbox's family grows between rounds.
#
#   scripts/crash-loop.sh [RUNS] [SEED] [RESULTS]
#                                   (defaults: 200 runs, seed 1, the family as
#                                   generated)
#
# RESULTS grows the family's first child first, so that the family holds
# that many study results: a long history's sign-in is killed (for example
# scripts/crash-loop.sh 20 1 72000). A results list held whole is over the
# answer cap from about 83,000 results on, until the list is read as it
# arrives.
#
# Builds what it needs into $BUILD_DIR (default build/). Last line:
#   runs R, killed mid-run K, integrity failures F, lost items L, count mismatches M
# Exits non-zero when F, L or M is not 0.
set -uo pipefail
runs=${1:-200}
seed=${2:-1}
results=${3:-0}
source "$(dirname "$0")/preset.sh" || exit 1
build=${BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure_preset default "$build" >/dev/null || exit 1
fi
build_tree "$build" sandbox parents-cli crash-probe >/dev/null || exit 1
cli=$build/tools/parents-cli
probe=$build/tests/faults/crash-probe

work=$(mktemp -d)
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null && wait "$sandbox_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/sandbox.sh"
start_sandbox "$build/sandbox/sandbox" "$work/ports" --family large --data "$work/data" ||
  { echo "the sandbox did not start"; exit 1; }
procedure=$(sandbox_url procedure "$work/ports")
api=$(sandbox_url api "$work/ports")
web=$(sandbox_url web "$work/ports")
args=(sync --procedure "$procedure" --api "$api" --web "$web" --id demo --password demo1234)
child=$(curl -s "$web/__sandbox/family" | grep -o '"customer_no":[0-9]*' | head -1 | cut -d: -f2)
if [ "$results" -gt 0 ]; then
  "$cli" "${args[@]}" --home "$work/count" >/dev/null 2>&1 || { echo "the first sign-in failed"; exit 1; }
  have=$("$probe" counts --home "$work/count" | awk -F'\t' '$1 == "result_study" { print $2 }')
  rm -rf "$work/count"
  if [ "$results" -gt "$have" ]; then
    curl -s -X POST "$web/__sandbox/grow" -d "{\"customer_no\":$child,\"results\":$((results - have))}" >/dev/null
  fi
  echo "the family holds $results study results (grown from $have)"
fi

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# A clean sign-in into a new empty home; prints its row counts to $1.
reference() {
  rm -rf "$work/ref"
  "$cli" "${args[@]}" --home "$work/ref" >/dev/null 2>&1 || return 1
  "$probe" counts --home "$work/ref" >"$1"
}
# Median of three timed sign-ins of the given kind, in milliseconds.
measure() {
  local kind=$1 t=() i start
  for i in 1 2 3; do
    if [ "$kind" = fresh ]; then rm -rf "$work/m"; fi
    start=$(now_ms)
    "$cli" "${args[@]}" --home "$work/m" >/dev/null 2>&1 || { echo "a clean sign-in failed" >&2; return 1; }
    t+=($(( $(now_ms) - start )))
  done
  printf '%s\n' "${t[@]}" | sort -n | sed -n 2p
}

fresh_ms=$(measure fresh) || exit 1
synced_ms=$(measure synced) || exit 1
echo "clean sign-in: ${fresh_ms} ms into an empty home, ${synced_ms} ms into a synced one"

RANDOM=$seed
synced_home=$work/synced
"$cli" "${args[@]}" --home "$synced_home" >/dev/null 2>&1 || { echo "the first sync failed"; exit 1; }
killed=0 integrity=0 lost=0 mismatches=0
# Praise written on the device is uploaded but never fetched back by a
# sign-in, so the synced home holds those beyond what a clean sign-in holds.
synced_praise=0
for run in $(seq 1 "$runs"); do
  list=$work/items-$run
  : >"$list"
  if [ $((run % 2)) -eq 1 ]; then
    mode=fresh home=$work/fresh
    rm -rf "$home"
    span=$fresh_ms
  else
    mode=synced home=$synced_home
    curl -s -X POST "$web/__sandbox/grow" -d "{\"customer_no\":$child,\"results\":40,\"portfolios\":2,\"visits\":1,\"praise\":2}" >/dev/null
    "$probe" offline --home "$home" --tag "run$run" --count 2 --list "$list" >/dev/null
    synced_praise=$((synced_praise + $(grep -c '^praise' "$list")))
    span=$synced_ms
  fi
  # A moment inside the measured run: 2 % to 98 % of its length.
  delay_ms=$(( span * (2 + RANDOM % 97) / 100 ))
  "$cli" "${args[@]}" --home "$home" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null && killed=$((killed + 1))
  fi
  wait "$pid" 2>/dev/null

  "$probe" check --home "$home" --list "$list" >"$work/check" 2>&1
  grep -q '^integrity ok' "$work/check" || { integrity=$((integrity + 1)); echo "run $run ($mode): $(head -1 "$work/check")"; }
  n=$(grep -c '^lost' "$work/check")
  [ "$n" -gt 0 ] && { lost=$((lost + n)); echo "run $run ($mode): $n items lost after the kill"; }

  # The next sign-in completes and holds what a clean one holds.
  if ! "$cli" "${args[@]}" --home "$home" >"$work/resume" 2>&1; then
    mismatches=$((mismatches + 1))
    echo "run $run ($mode): the sign-in after the kill failed: $(tail -1 "$work/resume")"
    continue
  fi
  "$probe" check --home "$home" --list "$list" >"$work/check" 2>&1
  n=$(grep -c -v '^uploaded\|^integrity ok' "$work/check")
  [ "$n" -gt 0 ] && { lost=$((lost + n)); echo "run $run ($mode): $n items not uploaded by the next sign-in"; }
  reference "$work/expected" || { echo "run $run: the clean reference sign-in failed"; mismatches=$((mismatches + 1)); continue; }
  [ "$mode" = synced ] && awk -v n="$synced_praise" -F'\t' -v OFS='\t' \
    '$1 == "message_praise" { $2 += n } { print }' "$work/expected" >"$work/expected.tmp" &&
    mv "$work/expected.tmp" "$work/expected"
  "$probe" counts --home "$home" >"$work/actual"
  if ! diff -q "$work/expected" "$work/actual" >/dev/null; then
    mismatches=$((mismatches + 1))
    echo "run $run ($mode): row counts differ from a clean sign-in:"
    diff "$work/expected" "$work/actual" | sed 's/^/    /'
  fi
done
echo "runs $runs, killed mid-run $killed, integrity failures $integrity, lost items $lost, count mismatches $mismatches"
[ "$integrity" -eq 0 ] && [ "$lost" -eq 0 ] && [ "$mismatches" -eq 0 ]
