#!/usr/bin/env bash
# The requests a build of the client sends, as the sandbox received them, for
# comparing two builds byte for byte: a clean sign-in of the command-line
# host, and every cell of the fault matrix (also through the front server
# with --edge). Each sandbox traces what it receives (SANDBOX_RECORD_DIR, see
# sandbox/RecordDump.h); the traces are written to OUT with the ports,
# temporary folders, times and multipart boundaries masked, one file per
# sandbox, named by the fault rules it was given.
# What a run does not decide is left out, so that two runs of one build
# agree: a trace is cut into the parts between the matrix's resets; a part
# ends at its faulted request (the host ends the exchange there, and how many
# of its queued requests still leave before it exits is a race), and in the
# part after it (the next sign-in) the cursors of the lists asked for
# ("notice_seq=N", "upload_seq":N) are masked and the uploads of items made
# on the device left out, since both depend on how far that race got.
#   bash scripts/request-records.sh BUILD_DIR OUT_DIR [--edge]
#   diff -r OUT_A OUT_B          # two builds: no output when they agree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$2
edge=${3:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "/tmp/request-records-$$-XXXXXX")
trap 'kill "${sandbox_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$root/scripts/sandbox.sh"

# A clean sign-in of the command-line host into an empty home.
mkdir -p "$work/signin"
SANDBOX_RECORD_DIR=$work/signin start_sandbox "$build/sandbox/sandbox" "$work/ports" --data "$work/data"
echo demo1234 | "$build/tools/parents-cli" sync --procedure "$(sandbox_url procedure "$work/ports")" \
  --api "$(sandbox_url api "$work/ports")" --web "$(sandbox_url web "$work/ports")" \
  --home "$work/home" --id demo --password-stdin >"$work/signin.out"
kill "$sandbox_pid"
wait "$sandbox_pid" 2>/dev/null || true
sandbox_pid=

# The fault matrix.
mkdir -p "$work/matrix"
tests='^FaultMatrix$'
[ "$edge" = "--edge" ] && tests='^FaultMatrix(Edge)?$'
(cd "$build" && SANDBOX_RECORD_DIR=$work/matrix ctest -R "$tests" --output-on-failure >"$work/matrix.out") ||
  { tail -50 "$work/matrix.out"; echo "request-records: the fault matrix failed" >&2; exit 1; }

python3 - "$work" "$out" <<'PY'
import hashlib, json, os, re, sys
work, out = sys.argv[1], sys.argv[2]
masks = [
    (re.compile(rb'(127\.0\.0\.1|localhost):\d+'), rb'\1:PORT'),
    (re.compile(rb'/tmp/[A-Za-z0-9._-]+'), rb'/tmp/FOLDER'),
    (re.compile(rb'\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d'), rb'TIME'),
    (re.compile(rb'-{2,}[A-Za-z0-9]{16,}'), rb'--BOUNDARY'),
    (re.compile(rb'"Content-Length":"\d+"'), rb'"Content-Length":"N"'),
]
def mask(line):
    for pattern, replacement in masks:
        line = pattern.sub(replacement, line)
    return line
cursors = [(re.compile(rb'notice_seq=\d+'), rb'notice_seq=N'),
           (re.compile(rb'(\\"upload_seq\\":)\d+'), rb'\1N')]
device_uploads = [b'"tag":"%s/customers/%d/message/praise"', b'"tag":"%s/customers/portfolio"',
                  b'"tag":"%s/customers/study/result"', b'"tag":"%s/customers/visit/report"']
def settled(lines):
    kept, faulted, after = [], False, False
    for line in lines:
        if b'"kind":"control"' in line and b'/__sandbox/reset' in line:
            after, faulted = faulted, False
        elif faulted:
            continue
        if after and b'"kind":"request"' in line:
            if any(tag in line for tag in device_uploads):
                continue
            for pattern, replacement in cursors:
                line = pattern.sub(replacement, line)
        kept.append(line)
        if b'"kind":"request"' in line and not line.endswith(b'"fault":""}'):
            faulted = True
            kept.append(b'(the rest of this exchange races with the end of its host)')
    return kept
for part in ("signin", "matrix"):
    folder = os.path.join(work, part)
    for name in sorted(os.listdir(folder)):
        lines = settled([mask(l.rstrip(b"\n")) for l in open(os.path.join(folder, name), "rb")])
        rules = [json.loads(l.decode("utf-8", "surrogateescape"))["body"] for l in lines
                 if b'"kind":"control"' in l and b'/__sandbox/fault' in l]
        # A trace through the front server shows the proxy's host names.
        kind = "edge" if part == "matrix" and any(b'"Host":"sandbox_' in l for l in lines) else part
        key = kind + "-" + (hashlib.sha1("\n".join(rules).encode("utf-8", "surrogateescape")).hexdigest()[:12]
                            if rules else "clean")
        label = re.sub(r'[^A-Za-z0-9]+', '_', rules[0])[:60] if rules else "clean"
        path = os.path.join(out, key + "-" + label + ".jsonl")
        if os.path.exists(path):
            path = path[:-6] + "-" + hashlib.sha1(b"\n".join(lines)).hexdigest()[:8] + ".jsonl"
        with open(path, "wb") as f:
            f.write(b"\n".join(lines) + b"\n")
PY
echo "request-records: $(ls "$out" | wc -l) traces, $(cat "$out"/* | wc -l) lines in $out"
