#!/usr/bin/env bash
# The requests the library sends, as the sandbox recorded them, for a clean
# sign-in and for every cell of the fault matrix (the faulted exchange, and
# the next and the reference sign-in after it), with what differs from run to
# run masked: loopback ports, the matrix's temporary folders, local times and
# multipart boundaries. Two builds that send the same requests give the same
# files, byte for byte.
#
#   bash scripts/request-records.sh record OUT [BUILD_DIR]
#       runs the fault matrix of BUILD_DIR (default ./build, built first)
#       and writes the masked records to OUT/masked (the raw ones to OUT/raw)
#   bash scripts/request-records.sh compare OUT_A OUT_B
#       compares two recorded folders file by file; exits 1 when any file
#       differs in more than what is a race of the matrix's hosts (the tail
#       a faulted host sends while it ends, and the cursors that tail leaves
#       for the next sign-in)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mask() {
    python3 - "$1" "$2" <<'PY'
import json, os, re, sys
raw, masked = sys.argv[1], sys.argv[2]
os.makedirs(masked, exist_ok=True)
rules = [
    (re.compile(r'127\.0\.0\.1:\d+'), '127.0.0.1:PORT'),
    (re.compile(r'localhost:\d+'), 'localhost:PORT'),
    (re.compile(r'/tmp/fault-matrix-[A-Za-z0-9]{6}'), '/tmp/fault-matrix-FOLDER'),
    (re.compile(r'\d{4}-\d\d-\d\d(?:%20| |\+|T)\d\d(?:%3A|%3a|:)\d\d(?:%3A|%3a|:)\d\d'), 'DATETIME'),
    (re.compile(r'\d{4}-\d\d-\d\d'), 'DATE'),
    (re.compile(r'-{2,}[0-9A-Za-z]{16,}'), '--BOUNDARY'),
    (re.compile(r'boundary=[0-9A-Za-z\-]+'), 'boundary=BOUNDARY'),
]
def clean(text):
    for pattern, replacement in rules:
        text = pattern.sub(replacement, text)
    return text
for name in sorted(os.listdir(raw)):
    with open(os.path.join(raw, name), 'rb') as f:
        records = json.loads(f.read().decode('utf-8', 'surrogateescape'))
    for r in records:
        body = r.get('body', '')
        r['body'] = clean(body)
        r['target'] = clean(r.get('target', ''))
        r['tag'] = clean(r.get('tag', ''))
        headers = r.get('headers', {})
        for k in list(headers):
            headers[k] = clean(headers[k])
        # A masked body may have changed length: its length is masked too.
        if r['body'] != body and 'Content-Length' in headers:
            headers['Content-Length'] = 'LENGTH'
    with open(os.path.join(masked, name), 'w', encoding='utf-8', errors='surrogateescape') as f:
        json.dump(records, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write('\n')
print(f"{len(os.listdir(masked))} records masked into {masked}")
PY
}

case "${1:-}" in
record)
    out=${2:?usage: request-records.sh record OUT [BUILD_DIR]}
    build=${3:-$root/build}
    cmake --build "$build" -j"$(nproc)" --target fault_matrix_tests fault-host crash-probe sandbox >/dev/null
    rm -rf "$out/raw" "$out/masked"
    mkdir -p "$out/raw"
    FAULT_HOST_SETTLE_MS=${FAULT_HOST_SETTLE_MS:-1500} FAULT_MATRIX_RECORDS=$(cd "$out/raw" && pwd) \
        "$build/tests/faults/fault_matrix_tests" \
        --gtest_filter='FaultMatrix.EveryRequestUnderEveryFaultFailsCleanlyAndLosesNothing' >"$out/matrix.log" 2>&1 ||
        { tail -30 "$out/matrix.log"; echo "the fault matrix failed (see $out/matrix.log)" >&2; exit 1; }
    mask "$out/raw" "$out/masked"
    ;;
compare)
    a=${2:?usage: request-records.sh compare OUT_A OUT_B}
    b=${3:?usage: request-records.sh compare OUT_A OUT_B}
    python3 - "$a/masked" "$b/masked" <<'PY'
import json, os, re, sys
a, b = sys.argv[1], sys.argv[2]
# A faulted host ends as soon as its wait sees the failure, while the HTTP
# client's worker may still be sending what the chain queued before it: how
# far that tail gets is a race, and so is what the next sign-in's cursors
# then ask for. So a file that is not the same in full is held to what is
# not a race: a faulted exchange's requests up to and including the faulted
# one, and a next sign-in's requests with the cursor values masked.
cursor = re.compile(r'((?:upload_seq|notice_seq|seq)(?:\\?"?:|=))-?\d+')
def load(folder, name):
    path = os.path.join(folder, name)
    return json.load(open(path, encoding='utf-8', errors='surrogateescape')) if os.path.exists(path) else None
def through_fault(records):
    last = max((i for i, r in enumerate(records) if r.get('fault')), default=len(records) - 1)
    return records[:last + 1]
def masked_cursors(records):
    out = [json.loads(cursor.sub(r'\1N', json.dumps(r, sort_keys=True))) for r in records]
    for r in out:
        r.get('headers', {}).pop('Content-Length', None)
    return out
names = sorted(set(os.listdir(a)) | set(os.listdir(b)))
full = held = 0
broken = []
for name in names:
    ra, rb = load(a, name), load(b, name)
    if ra is None or rb is None:
        broken.append(name + ' (only in ' + ('B' if ra is None else 'A') + ')')
    elif ra == rb:
        full += 1
    elif name.endswith('.fault.json') and through_fault(ra) == through_fault(rb):
        held += 1
    elif name.endswith('.next.json') and masked_cursors(ra) == masked_cursors(rb):
        held += 1
    else:
        broken.append(name)
print(f"{len(names)} records: {full} identical in full, {held} identical in what is not a race, "
      f"{len(broken)} different")
for name in broken:
    print("DIFFERENT " + name)
sys.exit(1 if broken else 0)
PY
    ;;
*)
    sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
