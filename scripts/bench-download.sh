#!/usr/bin/env bash
# Book downloads of this tree timed against an earlier tree's, in
# alternating runs on one sandbox, so that both see the same machine and the
# same load. Each run is one download-timer process per tree (the order of
# the two swapped every run) timing ROUNDS downloads; every round starts
# with the books' folders removed and the file system synced.
#
#   bash scripts/bench-download.sh [--before REV] [--book CODE|all] [--runs N]
#                                  [--rounds N] [--link 4g|3g|lossy] [--dirty MB]
#
#   --before REV   the earlier tree (default c8fa403, the last commit before
#                  downloads were made durable); built once into
#                  ${BENCH_BEFORE_DIR:-/tmp/parents-bench-before-REV}
#   --book         one book (default S1B01) or every book of the demo family
#   --runs/--rounds  runs per tree (default 10) and downloads per run (5)
#   --link         the downloads over a shaped link (scripts/shape.sh; needs
#                  root and network namespaces), the sandbox on its far side
#   --dirty MB     before each timed round, MB megabytes of another file are
#                  written and left unsynced on the same file system
#
# Prints the median and quartiles of each tree in milliseconds, the ratio of
# the medians (this tree / before), the time of one flush of the disk's cache
# measured between the runs (an fdatasync with nothing to write: the least
# that making anything durable adds), and the load average at the start and
# the end. Uses the build in $BUILD_DIR (default ./build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
before_rev=c8fa403
book=S1B01
runs=10
rounds=5
link=""
dirty=0
while [ $# -gt 0 ]; do
  case $1 in
    --before) before_rev=$2; shift 2 ;;
    --book) book=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --link) link=$2; shift 2 ;;
    --dirty) dirty=$2; shift 2 ;;
    *) echo "bench-download.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

# Both trees' download-timer, built from this tree's source.
cmake --build "$build" -j"$(nproc)" --target download-timer sandbox skeleton_db >/dev/null
before=${BENCH_BEFORE_DIR:-/tmp/parents-bench-before-$before_rev}
if [ ! -d "$before/.git" ] && [ ! -f "$before/.git" ]; then
  git -C "$root" worktree add --detach "$before" "$before_rev" >/dev/null 2>&1 ||
    { echo "bench-download.sh: cannot check out $before_rev into $before" >&2; exit 1; }
fi
cmake -S "$before" -B "$before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PROJECT_parents_core_INCLUDE="$root/bench/download/download-timer.cmake" >/dev/null
cmake --build "$before/build" -j"$(nproc)" --target download-timer skeleton_db >/dev/null
declare -A timer=([before]="$before/build/bench/download-timer" [after]="$build/bench/download-timer")
[ -x "${timer[before]}" ] || timer[before]=$(find "$before/build" -name download-timer -type f -perm -u+x | head -1)
[ -x "${timer[after]}" ] || timer[after]=$(find "$build/bench" -name download-timer -type f -perm -u+x | head -1)

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-download-$$-XXXX")
pids=()
name=bd$$
cleanup() {
  [ "${#pids[@]}" -gt 0 ] && kill "${pids[@]}" 2>/dev/null && wait "${pids[@]}" 2>/dev/null
  [ -n "$link" ] && bash "$root/scripts/shape.sh" down "$name" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

client=()
if [ -z "$link" ]; then
  source "$root/scripts/sandbox.sh"
  start_sandbox "$build/sandbox/sandbox" "$work/ports" --family demo --data "$work/data" --parent-pid $$ ||
    { echo "bench-download.sh: the sandbox did not start" >&2; exit 1; }
  pids+=("$sandbox_pid")
  servers=(--procedure "$(sandbox_url procedure "$work/ports")" --api "$(sandbox_url api "$work/ports")"
           --web "$(sandbox_url web "$work/ports")")
  base=()
else
  if ! why=$(bash "$root/scripts/shape.sh" available); then echo "skipped: $why"; exit 77; fi
  bash "$root/scripts/shape.sh" up "$name" "$link" >/dev/null
  ip netns exec "$name-s" "$build/sandbox/sandbox" --procedure-port 0 --api-port 0 --web-port 0 --family demo \
    --data "$work/data" --parent-pid $$ > "$work/ports" &
  pids+=($!)
  for _ in $(seq 1 100); do [ "$(grep -c '^\(procedure\|api\|web\) ' "$work/ports")" -ge 3 ] && break; sleep 0.1; done
  # The sandbox listens on its namespace's loopback: a relay on the link's
  # address carries each of its three ports.
  ip netns exec "$name-s" python3 -u - "$work/ports" > "$work/relayed" <<'EOF' &
import asyncio, sys
targets = [line.split() for line in open(sys.argv[1]) if line.split()[:1] in (["procedure"], ["api"], ["web"])]
async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    finally:
        writer.close()
def handler(port):
    async def handle(r, w):
        tr, tw = await asyncio.open_connection("127.0.0.1", port)
        await asyncio.gather(pipe(r, tw), pipe(tr, w), return_exceptions=True)
    return handle
async def main():
    for kind, url in targets:
        server = await asyncio.start_server(handler(int(url.rsplit(":", 1)[1])), "10.200.0.2", 0)
        print(kind, "http://10.200.0.2:%d" % server.sockets[0].getsockname()[1])
    await asyncio.Event().wait()
asyncio.run(main())
EOF
  pids+=($!)
  for _ in $(seq 1 100); do [ "$(wc -l < "$work/relayed")" -ge 3 ] && break; sleep 0.1; done
  url() { awk -v k="$1" '$1 == k { print $2; exit }' "$work/relayed"; }
  servers=(--procedure "$(url procedure)" --api "$(url api)" --web "$(url web)")
  base=(--package-base "$(url web)")
  client=(ip netns exec "$name-c")
fi

for tree in before after; do
  "${client[@]}" "${timer[$tree]}" signin --home "$work/home-$tree" "${servers[@]}" ||
    { echo "bench-download.sh: the $tree tree's sign-in failed" >&2; exit 1; }
done
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for run in $(seq 1 "$runs"); do
  order="before after"
  [ $((run % 2)) = 0 ] && order="after before"
  for tree in $order; do
    "${client[@]}" "${timer[$tree]}" time --home "$work/home-$tree" "${servers[@]}" "${base[@]}" --book "$book" \
      --rounds "$rounds" --dirty "$dirty" >> "$work/ms-$tree" ||
      { echo "bench-download.sh: the $tree tree's downloads failed" >&2; exit 1; }
  done
  "${timer[after]}" flush --home "$work/home-after" --rounds 5 >> "$work/ms-flush"
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

quartiles() { sort -g "$1" | awk '{a[NR]=$1} END {printf "%.1f %.1f %.1f", a[int((NR+3)/4)], a[int((NR+1)/2)], a[int((3*NR+3)/4)]}'; }
read -r b1 b2 b3 <<< "$(quartiles "$work/ms-before")"
read -r a1 a2 a3 <<< "$(quartiles "$work/ms-after")"
n=$(wc -l < "$work/ms-after")
echo "book $book, link ${link:-loopback}, dirty ${dirty} MB, $n downloads per tree ($runs runs of $rounds)"
echo "before ($before_rev): median $b2 ms, quartiles $b1-$b3 ms"
echo "after  ($(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . 2>/dev/null || echo '+changes')): median $a2 ms, quartiles $a1-$a3 ms"
awk -v a="$a2" -v b="$b2" 'BEGIN {printf "after / before: %.3f\n", (b > 0 ? a / b : 0)}'
read -r f1 f2 f3 <<< "$(quartiles "$work/ms-flush")"
echo "one flush of the disk's cache: median $f2 ms, quartiles $f1-$f3 ms"
echo "load average: $load_start at the start, $load_end at the end"
