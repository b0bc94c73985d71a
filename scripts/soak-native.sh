#!/usr/bin/env bash
# The library's own heap over a long mix, without a JVM: the C++ mix of eight
# screens' threads (ConcurrentMixTest, with faults and repeated sign-ins)
# runs under heaptrack for SECONDS and again for three times as long. For
# each run it prints the peak heap, what the library still holds at exit
# (the facade's lists, the store's connections and caches: everything the
# test body made is gone by then) and the largest holders. Memory held per
# call and never given back, or a list that only grows, makes the longer
# run hold more; the command fails when it holds more than 10 % + 1 MiB
# above the shorter one.
#   bash scripts/soak-native.sh [SECONDS]     (30 by default)
set -euo pipefail
source "$(dirname "$0")/bench-build.sh"
build_benchmarks core_tests sandbox
seconds=${1:-30}
command -v heaptrack >/dev/null || { echo "heaptrack is not installed"; exit 2; }
out=$(mktemp -d "${TMPDIR:-/tmp}/parents-soak-native.XXXXXX")
trap 'rm -rf "$out"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# Bytes in heaptrack's figures such as "1.23M" or "456.78K".
bytes() {
    python3 -c 'import sys; t=sys.argv[1]; m={"K":1<<10,"M":1<<20,"G":1<<30}; print(int(float(t[:-1])*m[t[-1]]) if t[-1] in m else int(float(t)))' "$1"
}

held=()
for s in "$seconds" "$((seconds * 3))"; do
    (cd "$build/tests/core" && PARENTS_MIX_SECONDS=$s heaptrack -o "$out/mix-$s" ./core_tests \
        --gtest_filter='ConcurrentMixTest.EightScreensAtOnceEachWaitEndsOnItsOwnExchange' >"$out/run-$s.txt" 2>&1) || {
        cat "$out/run-$s.txt"; echo "FAILED: the mix of $s s failed"; exit 1; }
    heaptrack_print -f "$out/mix-$s.zst" -l -m 0 -n 6 -s 0 -a 0 -p 0 -T 0 >"$out/print-$s.txt" 2>/dev/null
    peak=$(sed -n 's/^peak heap memory consumption: //p' "$out/print-$s.txt")
    leaked=$(sed -n 's/^total memory leaked: //p' "$out/print-$s.txt")
    echo "mix of $s s: peak heap $peak, held at exit $leaked; largest holders:"
    # Each holder: its size, then the first frame of our code or the library it is in.
    python3 - "$out/print-$s.txt" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().split("\n")
shown = 0
for i, line in enumerate(lines):
    m = re.match(r"^([0-9.]+[KMG]?) leaked over (\d+) calls from", line)
    if not m or shown == 6:
        continue
    where = ""
    for frame in lines[i + 1:i + 60]:
        if not frame.strip() or re.match(r"^[0-9.]+[KMG]? leaked over", frame):
            break
        frame = frame.strip()
        if frame.startswith("in "):
            where = where or frame[3:].rsplit("/", 1)[-1]
        elif frame.startswith("at "):
            continue
        elif not frame.startswith(("0x", "and ")) and not re.search(r"std::|__gnu_cxx|allocate|operator new", frame):
            where = frame.split("(")[0]
            break
    print(f"  {m.group(1):>8}  {where}")
    shown += 1
PY
    held+=("$(bytes "$leaked")")
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
limit=$(( held[0] + held[0] / 10 + (1 << 20) ))
if [ "${held[1]}" -gt "$limit" ]; then
    echo "FAILED: the longer mix holds ${held[1]} bytes at exit, the shorter ${held[0]}"
    exit 1
fi
echo "native soak passed: held at exit ${held[0]} and ${held[1]} bytes"
