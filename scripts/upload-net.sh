#!/usr/bin/env bash
# Uploads on a slow uplink: a photo uploaded over a shaped link
# (scripts/shape.sh) through the front server (scripts/edge.sh: nginx, https
# with a test CA), the way the screens upload it, in three runs:
#
#   1. progress: the photo goes up whole; the facade's upload progress must
#      move at least once a second from the first byte to the end, never
#      backwards, and end at all of the form's bytes; the server holds the
#      file once;
#   2. cut: a portfolio is made on the device with a second photo, whose
#      upload is cut in the middle (the link stops carrying packets); it must
#      fail with the upload tag's service-error text within its deadline,
#      keep the transport's cause, store nothing on the server and leave the
#      portfolio offline;
#   3. next sign-in: with the link back, the sign-in uploads the portfolio:
#      afterwards nothing is offline, the server received it in exactly one
#      portfolio upload and holds exactly one copy.
#
#   bash scripts/upload-net.sh [--profile 3g] [--size BYTES] [--cut-at PERCENT]
#                              [--low-speed-seconds N] [--quick]
#   defaults: 3g, a 3 MiB photo, cut at 30 %, the library's own low-speed
#   abort (30 s). --quick (the CTest test): 192 KiB and 256 KiB photos, a
#   3 s low-speed abort; exits 77 when links cannot be shaped here.
# Uses the build in $BUILD_DIR (default ./build): targets sandbox and
# parents-upload-host. Exits 1 with the reason when a check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
profile=3g
size=$((3 * 1024 * 1024))
cut_size=""
cut_at=30
low_speed=""
quick=0
while [ $# -gt 0 ]; do
  case $1 in
    --profile) profile=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --cut-at) cut_at=$2; shift 2 ;;
    --low-speed-seconds) low_speed=$2; shift 2 ;;
    --quick) size=$((192 * 1024)); cut_size=$((256 * 1024)); low_speed=3; quick=1; shift ;;
    *) echo "upload-net.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
cut_size=${cut_size:-$size}

source "$root/scripts/shaped-rig.sh"
host_exe=$build/tests/edge/parents-upload-host
rig_require upload-net.sh "$build/sandbox/sandbox" "$host_exe"
command -v python3 >/dev/null || { echo "skipped: python3 is missing (reading the server's data)"; exit 77; }

host_pid=""
rig_before_cleanup() { [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true; }
rig_up pu
fail() { echo "FAILED: $*" >&2; exit 1; }

rig_sandbox demo
rig_edge
servers=(--procedure "$e_proc" --api "$e_api" --web "$e_web")

home=$work/home
limits=()
[ -n "$low_speed" ] && limits=(--low-speed-seconds "$low_speed")
host() { PARENTS_CA_FILE=$ca ip netns exec "$client" "$host_exe" "$1" "${servers[@]}" --home "$home" "${@:2}"; }
field() { awk -v k="$1" '$1 == k {$1 = ""; sub(/^ /, ""); print; exit}' "$2"; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc), profile: $profile"
# The home is prepared over the unshaped link; the runs below go over the profile.
host signin > "$work/signin0.out" || fail "the first sign-in: $(cat "$work/signin0.out")"
bash "$root/scripts/shape.sh" set "$name" "$profile"

# 1. The whole photo, its progress as the facade shows it.
head -c "$size" /dev/urandom > "$work/photo-whole.jpg"
host upload --file "$work/photo-whole.jpg" "${limits[@]}" > "$work/whole.out" ||
  fail "the whole upload: $(grep -v '^progress' "$work/whole.out")"
python3 - "$work/whole.out" "$size" <<'EOF' || exit 1
import sys
lines = [l.split() for l in open(sys.argv[1])]
size = int(sys.argv[2])
start = next(int(l[1]) for l in lines if l[0] == "start")
end = next(int(l[1]) for l in lines if l[0] == "ok")
progress = [(int(l[1]), int(l[2]), int(l[3])) for l in lines if l[0] == "progress"]
problems = []
if not progress:
    problems.append("no progress was shown")
else:
    sent = [p[1] for p in progress]
    if any(b < a for a, b in zip(sent, sent[1:])):
        problems.append("the progress went backwards")
    last = progress[-1]
    if last[1] != last[2] or last[2] < size:
        problems.append("the progress ended at %d of %d, not at all of a form of at least %d bytes" % (last[1], last[2], size))
    moving = [p for p in progress if p[1] > 0]
    times = [moving[0][0]] + [p[0] for p in moving[1:]] + [end] if moving else []
    gaps = [b - a for a, b in zip(times, times[1:])]
    longest = max(gaps) if gaps else 0
    print("whole upload: %d bytes in %.2f s, %d progress reports, first byte after %d ms, longest gap %d ms, "
          "%.1f KiB/s" % (size, (end - start) / 1000, len(progress), moving[0][0] - start if moving else -1,
                          longest, size / 1024 / max((end - start) / 1000, 0.001)))
    if longest > 1000:
        problems.append("the progress stood still for %d ms" % longest)
for p in problems:
    print("FAILED: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
sandbox_ctl GET family > "$work/family1.json"
python3 - "$work/family1.json" "$size" <<'EOF' || fail "the server does not hold the whole photo once"
import json, sys
files = [f for f in json.load(open(sys.argv[1]))["files"] if f["file_name"].endswith("photo-whole.jpg")]
print("server: %d copy of the photo, %s bytes" % (len(files), [f["size"] for f in files]))
sys.exit(0 if len(files) == 1 and files[0]["size"] == int(sys.argv[2]) else 1)
EOF

if [ "$quick" -eq 0 ]; then
  # The link floor: the same photo uploaded by curl over the same link, with
  # its own default buffers.
  child=$(python3 -c 'import json,sys; print(min(c["customer_no"] for c in json.load(open(sys.argv[1]))["children"]))' \
          "$work/family1.json")
  floor=$(ip netns exec "$client" curl -s --cacert "$ca" -H 'Expect:' -F "file=@$work/photo-whole.jpg" \
          -o /dev/null -w '%{time_total}' "${servers[3]}/customers/$child/upload")
  echo "link floor: curl uploads the same photo in $floor s"
fi

# 2. A portfolio made on the device; its photo's upload cut in the middle.
message="made on a slow uplink $$"
head -c "$cut_size" /dev/urandom > "$work/photo-cut.jpg"
sandbox_ctl POST reset > /dev/null
host upload --file "$work/photo-cut.jpg" --message "$message" "${limits[@]}" > "$work/cut.out" &
host_pid=$!
cut_ms=""
for _ in $(seq 1 3000); do
  if awk -v at="$cut_at" '$1 == "progress" && $5 >= at {found = 1} END {exit !found}' "$work/cut.out"; then
    bash "$root/scripts/shape.sh" cut "$name"
    cut_ms=$(date +%s%3N)
    break
  fi
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$cut_ms" ] || fail "the upload never reached ${cut_at} %: $(grep -v '^progress' "$work/cut.out")"
cut_percent=$(awk '$1 == "progress" {p = $5} END {print p}' "$work/cut.out")
status=0
wait "$host_pid" || status=$?
host_pid=""
[ "$status" -ne 0 ] || fail "the cut upload reported success"
bash "$root/scripts/shape.sh" mend "$name"
error_line=$(grep '^error ' "$work/cut.out") || fail "the cut upload ended without an error: $(cat "$work/cut.out")"
error_ms=$(echo "$error_line" | awk '{print $2}')
error_text=$(echo "$error_line" | cut -d' ' -f3-)
start_ms=$(field start "$work/cut.out")
deadline=$(field deadline "$work/cut.out")
echo "cut upload: cut at ${cut_percent:-?} % after $(( (cut_ms - start_ms) )) ms; failed $(( error_ms - cut_ms )) ms" \
     "after the cut ($(( error_ms - start_ms )) ms after its start, deadline ${deadline} s)"
echo "  shows: $error_text"
echo "  cause: $(field cause "$work/cut.out")"
[ "$error_text" = "$(field expected "$work/cut.out")" ] || fail "not the upload tag's service-error text"
[ -n "$(field cause "$work/cut.out")" ] || fail "the failure kept no cause"
[ $(( error_ms - start_ms )) -le $(( deadline * 1000 )) ] || fail "the failure came after the upload's deadline"
[ "$(field offline "$work/cut.out")" = 1 ] || fail "the portfolio is not offline after the cut"
sandbox_ctl GET family > "$work/family2.json"
python3 - "$work/family2.json" <<'EOF' || fail "the server stored something of the cut upload"
import json, sys
files = [f for f in json.load(open(sys.argv[1]))["files"] if f["file_name"].endswith("photo-cut.jpg")]
sys.exit(1 if files else 0)
EOF

# 3. The next sign-in uploads the portfolio, once.
host signin --message "$message" > "$work/signin1.out" || fail "the next sign-in: $(cat "$work/signin1.out")"
[ "$(field offline "$work/signin1.out")" = 0 ] || fail "the portfolio is still offline after the next sign-in"
sandbox_ctl GET requests > "$work/requests.json"
sandbox_ctl GET family > "$work/family3.json"
python3 - "$work/requests.json" "$work/family3.json" "$message" <<'EOF' || exit 1
import json, sys
requests = json.load(open(sys.argv[1]))
family = json.load(open(sys.argv[2]))
message = sys.argv[3]
uploads = [r for r in requests if r["tag"] == "%s/customers/portfolio" and message in r["body"]]
copies = [p for p in family["portfolios"] if p.get("message") == message]
print("next sign-in: the portfolio went up in %d portfolio upload(s); the server holds %d copy" % (len(uploads), len(copies)))
if len(uploads) != 1 or len(copies) != 1:
    print("FAILED: not exactly once", file=sys.stderr)
    sys.exit(1)
EOF
echo "ok"
