#!/usr/bin/env bash
# Power loss: scenarios of the core run under the power-cut simulator
# (tests/powerloss), cut at seeded random steps. Each cut leaves the disk
# image a phone could have after its battery died there (synced data, any
# subset of the unsynced writes in any order, a torn last write, folder
# entries only as last synced, no shared memory). The core then starts on
# every image, and its next sign-in must end with a clean sign-in's rows.
#
#   scripts/power-loss.sh [CUTS] [SEED]        (defaults: 2000 cuts, seed 1)
#
# Scenarios: a sign-in into an empty home and into a synced home (family
# $PL_SIGNIN_FAMILY, default large), the fifteen device-made writes with
# sign-ins between them, one book's package download, every book's download
# (each followed by a praise, a write that syncs the store), the first start
# (the skeleton copy) and the rebuild of a damaged working database.
#
# Prints a table of cuts per scenario and, last:
#   cuts C, unreadable databases U, lost device items L, books marked downloaded with damaged files B, failed recoveries R
# and exits non-zero unless U, L, B and R are 0. A device item is lost when
# its call returned before the cut and it is neither offline nor uploaded
# afterwards (nor, for a change or a delete, in effect); a recovery fails
# when the next sign-in fails or ends with rows other than a clean one's.
#
# Settings: BUILD_DIR (default build/), PL_NO_BUILD=1 (use the built tree as
# it is), PL_JOBS (images checked at once), PL_SIGNIN_FAMILY (demo|large),
# PL_KEEP=1 (keep the work folder and say where), PL_ONLY=N (the Nth
# scenario alone, with all the cuts).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cuts=${1:-2000}
seed=${2:-1}
build=${BUILD_DIR:-$root/build}
if [ "${PL_NO_BUILD:-0}" != 1 ]; then
  source "$root/scripts/preset.sh" || exit 1
  if [ ! -f "$build/CMakeCache.txt" ]; then
    configure_preset default "$build" >/dev/null || exit 1
  fi
  build_tree "$build" sandbox powerloss powerloss-host >/dev/null || exit 1
fi
host=$build/tests/powerloss/powerloss-host
lib=$build/tests/powerloss/libpowerloss.so
[ -x "$host" ] && [ -f "$lib" ] || { echo "power-loss: $host or $lib is not built"; exit 1; }
cpus=$(nproc)
jobs=${PL_JOBS:-$(( cpus > 8 ? 8 : cpus ))}
signin_family=${PL_SIGNIN_FAMILY:-large}

work=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/power-loss-$$-XXXX")" && pwd -P)
pids=()
cleanup() {
  [ "${#pids[@]}" -gt 0 ] && kill "${pids[@]}" 2>/dev/null && wait "${pids[@]}" 2>/dev/null
  if [ "${PL_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

source "$root/scripts/sandbox.sh"
declare -A servers
for family in demo $signin_family; do
  [ -n "${servers[$family]:-}" ] && continue
  start_sandbox "$build/sandbox/sandbox" "$work/ports-$family" --family "$family" --data "$work/data-$family" ||
    { echo "the $family sandbox did not start"; exit 1; }
  pids+=("$sandbox_pid")
  p=$work/ports-$family
  servers[$family]="--procedure $(sandbox_url procedure "$p") --api $(sandbox_url api "$p") --web $(sandbox_url web "$p")"
done

device_steps="signin"
for kind in portfolio portfolio-delete local-portfolio praise praise-seen chat chat-read chats-deleted memo \
            visit visit-items visit-changed visit-done setting visit-deleted; do
  device_steps+=" device:$kind signin"
done
# name|family|home before the run|steps|share of the cuts
scenarios=(
  "large sign-in, empty home|$signin_family|empty|signin|3"
  "large sign-in, synced home|$signin_family|synced|signin|3"
  "device-made writes|demo|synced|$device_steps|6"
  "book download|demo|synced|download:S1B01 device:praise|2"
  "download all|demo|synced|download:all device:praise|3"
  "first start|demo|empty|open signin|2"
  "damaged file rebuilt|demo|damaged|open signin|2"
)
[ "$signin_family" = large ] || { scenarios[0]=${scenarios[0]/large /}; scenarios[1]=${scenarios[1]/large /}; }
shares=0
for s in "${scenarios[@]}"; do shares=$((shares + ${s##*|})); done

# Chooses K cuts for a run: half uniform over the run's T steps, half inside
# the steps other than sign-ins (the writes, downloads and starts under
# test), and sometimes one after the end.
choose_cuts() {  # journal T K seed
  awk -v T="$2" -v K="$3" -v seed="$4" -F'\t' '
    BEGIN { n = 0 }
    $1 == "step" && $2 != "signin" && $4 > $3 { lo[n] = $3 + 1; hi[n] = $4 + 1; n++ }
    END {
      srand(seed)
      for (i = 0; i < K; i++) {
        if (n > 0 && rand() < 0.5) { w = int(rand() * n); c = lo[w] + int(rand() * (hi[w] - lo[w] + 1)) }
        else c = 1 + int(rand() * T)
        if (c > T) c = T + 1
        if (rand() < 0.05) c = T + 1
        cut[c] = 1
      }
      for (c in cut) printf "%d\n", c
    }' "$1" | sort -n | paste -sd, -
}

total_cuts=0 total_u=0 total_l=0 total_b=0 total_r=0
table=()
findings=$work/findings
: >"$findings"
left_over=$cuts
index=0
for s in "${scenarios[@]}"; do
  IFS='|' read -r name family before steps share <<<"$s"
  index=$((index + 1))
  [ -n "${PL_ONLY:-}" ] && [ "$PL_ONLY" != "$index" ] && continue
  if [ -n "${PL_ONLY:-}" ]; then quota=$cuts
  elif [ "$index" -eq "${#scenarios[@]}" ]; then quota=$left_over
  else quota=$((cuts * share / shares)); fi
  left_over=$((left_over - quota))
  srv=${servers[$family]}
  dir=$work/s$index
  mkdir -p "$dir/base" "$dir/files"
  if [ "$before" != empty ]; then
    $host run --home "$dir/base" $srv signin >"$dir/prepare.out" 2>&1 || { echo "$name: preparing the home failed"; cat "$dir/prepare.out"; exit 1; }
    [ "$before" = damaged ] && { $host damage --home "$dir/base" || exit 1; }
  fi
  # The calibration run: how many steps the scenario takes, and where.
  cp -a "$dir/base" "$dir/cal"
  LD_PRELOAD=$lib PL_ROOT=$dir/cal PL_COUNT_FILE=$dir/steps \
    $host run --home "$dir/cal" $srv --journal "$dir/cal.journal" --files "$dir/files" --tag "c$index" $steps \
    >"$dir/cal.out" 2>&1 || { echo "$name: the uncut run failed"; tail -3 "$dir/cal.out"; exit 1; }
  steps_total=$(cat "$dir/steps")
  done_cuts=0 u=0 l=0 b=0 r=0 run=0
  while [ "$done_cuts" -lt "$quota" ]; do
    run=$((run + 1))
    want=$((quota - done_cuts))
    [ "$want" -gt 25 ] && want=25
    list=$(choose_cuts "$dir/cal.journal" "$steps_total" "$want" $((seed * 100003 + index * 1009 + run)))
    rm -rf "$dir/home" "$dir/images" "$dir/ref" "$dir/run.journal"
    cp -a "$dir/base" "$dir/home"
    LD_PRELOAD=$lib PL_ROOT=$dir/home PL_IMAGES=$dir/images PL_CUTS=$list PL_SEED=$((seed * 7919 + run)) \
      PL_EXIT_AFTER_LAST=1 $host run --home "$dir/home" $srv --journal "$dir/run.journal" --files "$dir/files" \
      --tag "s$seed-$index-$run" $steps >"$dir/run.out" 2>&1
    status=$?
    [ "$status" -eq 97 ] && { echo "$name: the simulator stopped the run:"; tail -3 "$dir/run.out"; exit 1; }
    [ -d "$dir/images" ] || { echo "$name: run $run left no image (status $status, cuts $list of $steps_total)"; tail -3 "$dir/run.out"; exit 1; }
    # The rows and the files of a clean sign-in and download, made now.
    $host run --home "$dir/ref" $srv signin download:all >"$dir/ref.out" 2>&1 ||
      { echo "$name: the clean reference sign-in failed"; tail -3 "$dir/ref.out"; exit 1; }
    ls "$dir/images" | grep '^cut-[0-9]*$' |
      xargs -P "$jobs" -I{} sh -c '"$1" check-image --home "$2/images/$3" --reference "$2/ref" --journal "$2/run.journal" \
          --cut "${3#cut-}" $4 >"$2/images/$3.out" 2>&1' _ "$host" "$dir" {} "$srv"
    for out in "$dir"/images/cut-*.out; do
      cut=${out##*/cut-}; cut=${cut%.out}
      summary=$(grep '^summary ' "$out" | tail -1)
      if [ -z "$summary" ]; then
        r=$((r + 1)); echo "$name, run $run, cut $cut: the check did not finish: $(tail -1 "$out")" >>"$findings"
      else
        read -r _ cu cl cb cr <<<"$summary"
        u=$((u + cu)) l=$((l + cl)) b=$((b + cb)) r=$((r + cr))
        grep -v '^summary ' "$out" | grep -v '^ ' | sed "s|^|$name, run $run, cut $cut: |" >>"$findings"
      fi
      done_cuts=$((done_cuts + 1))
    done
  done
  table+=("$(printf '%-30s %6d %11d %5d %14d %18d' "$name" "$done_cuts" "$u" "$l" "$b" "$r")")
  total_cuts=$((total_cuts + done_cuts)) total_u=$((total_u + u)) total_l=$((total_l + l))
  total_b=$((total_b + b)) total_r=$((total_r + r))
  rm -rf "$dir"
done

if [ -s "$findings" ]; then
  echo "findings (first ${PL_FINDINGS:-40} of $(wc -l <"$findings")):"
  head -"${PL_FINDINGS:-40}" "$findings" | sed 's/^/  /'
fi
printf '%-30s %6s %11s %5s %14s %18s\n' scenario cuts unreadable lost damaged-books failed-recoveries
printf '%s\n' "${table[@]}"
echo "cuts $total_cuts, unreadable databases $total_u, lost device items $total_l, books marked downloaded with damaged files $total_b, failed recoveries $total_r"
[ "$total_u" -eq 0 ] && [ "$total_l" -eq 0 ] && [ "$total_b" -eq 0 ] && [ "$total_r" -eq 0 ]
