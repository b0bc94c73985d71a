#!/usr/bin/env bash
# The network benchmark: the large and the second sign-in over shaped links
# (scripts/shape.sh: 4g, 3g, lossy), through the front server
# (scripts/edge.sh: nginx, https with a test CA, gzip, keep-alive), each
# beside the link floor measured in the same run: the same requests replayed
# with curl over one compressed keep-alive connection per server, one after
# the other, through the same link. Prints each ratio, the bytes on the wire,
# the TCP connections and TLS handshakes, the time from the results list's
# last byte to its step's completion, peak memory, and the large sign-in
# without compression on the server.
#
#   bash scripts/bench-net.sh [--profiles "4g 3g lossy"] [--runs N] [--family large|demo]
#                             [--no-plain] [--quick]
#   --quick: the demo family over 4g, one sign-in, no floor (the shaped-link
#            test of CTest); exits 77 when links cannot be shaped here.
# Uses the build in $BUILD_DIR (default ./build): targets sandbox and
# parents-net-signin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
profiles="4g 3g lossy"
runs=3
family=large
plain=1
quick=0
while [ $# -gt 0 ]; do
  case $1 in
    --profiles) profiles=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --family) family=$2; shift 2 ;;
    --no-plain) plain=0; shift ;;
    --quick) quick=1; profiles=4g; runs=1; family=demo; plain=0; shift ;;
    *) echo "bench-net.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

source "$root/scripts/shaped-rig.sh"
host_exe=$build/bench/net/parents-net-signin
rig_require bench-net.sh "$build/sandbox/sandbox" "$host_exe"
command -v python3 >/dev/null || { echo "skipped: python3 is missing (replaying the floor)"; exit 77; }

rig_up pn
# The sandbox on the server side's loopback; the front server compresses.
rig_sandbox "$family"
rig_edge

login_id=$(sandbox_ctl GET family | python3 -c 'import json,sys; print(json.load(sys.stdin)["login_id"])')

# One sign-in in the client namespace into HOME; sets s_seconds, s_peak,
# s_tail (ms from the results list's last byte to its completion, "-" when
# none streamed), s_wire (bytes the server sent), s_conns, s_reused.
sign_in() {
  local home=$1
  : > "$e_log"
  sandbox_ctl POST reset >/dev/null
  local out
  out=$(PARENTS_CA_FILE=$ca PARENTS_LOG=1 ip netns exec "$client" "$host_exe" --procedure "$e_proc" \
        --api "$e_api" --web "$e_web" --home "$home" --id "$login_id" 2>"$work/host.err") || {
    echo "sign-in failed: $out" >&2; tail -5 "$work/host.err" >&2; exit 1; }
  read -r _ s_seconds s_peak <<< "$out"
  s_tail=$(grep -o 'study/result/list": [0-9]* bytes, completion returned [0-9.]* ms' "$work/host.err" \
           | awk '{print $(NF-1)}' | tail -1)
  s_tail=${s_tail:--}
  read -r s_wire s_conns s_reused <<< "$(awk '{b+=$(NF-4); c[$(NF-1) "-" $1]=1; if ($3=="r") r++}
      END {n=0; for (k in c) n++; print b+0, n, r+0}' "$e_log")"
  sandbox_ctl GET requests > "$work/requests.json"
}

# The link floor: the requests of the last sign-in replayed by one curl over
# one compressed keep-alive connection per server, one after the other.
floor() {
  python3 - "$work/requests.json" "$e_proc" "$e_api" "$e_web" "$ca" "$work/floor" > "$work/floor.cfg" <<'EOF'
import json, os, sys
records, proc, api, web, ca, folder = sys.argv[1:]
base = {"procedure": proc, "api": api, "web": web}
os.makedirs(folder, exist_ok=True)
blocks = []
for i, r in enumerate(json.load(open(records))):
    if not r["tag"]:
        continue
    lines = ['url = "%s%s"' % (base[r["server"]], r["target"]), 'output = "/dev/null"', "compressed",
             'cacert = "%s"' % ca, 'request = "%s"' % r["method"]]
    for k, v in r["headers"].items():
        if k.lower() == "content-type":
            lines.append('header = "Content-Type: %s"' % v)
    if r["method"] != "GET":
        body = os.path.join(folder, "body%d" % i)
        open(body, "wb").write(r["body"].encode("utf-8"))
        lines.append('data-binary = "@%s"' % body)
    blocks.append("\n".join(lines))
print("\nnext\n".join(blocks))
EOF
  local start end
  start=$(date +%s%N)
  ip netns exec "$client" curl -s -K "$work/floor.cfg" > /dev/null
  end=$(date +%s%N)
  f_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}')
}

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc), family: $family, runs: $runs"
printf '%-6s %-7s %9s %9s %6s %11s %6s %9s %9s %9s\n' profile signin time_s floor_s ratio wire_bytes conns reused tail_ms peak_MiB
for profile in $profiles; do
  bash "$root/scripts/shape.sh" set "$name" "$profile"
  first=() firstFloor=() second=() secondFloor=() tails=()
  for run in $(seq 1 "$runs"); do
    home=$work/home-$profile-$run
    rm -rf "$home"
    sign_in "$home"
    first+=("$s_seconds"); tails+=("$s_tail"); f_wire=$s_wire; f_conns=$s_conns; f_reused=$s_reused; f_peak=$s_peak
    if [ "$quick" -eq 1 ]; then
      printf '%-6s %-7s %9s %9s %6s %11s %6s %9s %9s %9.1f\n' "$profile" first "$s_seconds" - - "$s_wire" \
        "$s_conns" "$s_reused" "$s_tail" "$(awk -v k="$s_peak" 'BEGIN {print k / 1024}')"
      [ "$s_conns" -le 3 ] || { echo "more than one connection per server" >&2; exit 1; }
      [ "$s_tail" != "-" ] || { echo "the results list did not stream" >&2; exit 1; }
      exit 0
    fi
    floor; firstFloor+=("$f_seconds")
    sign_in "$home"
    second+=("$s_seconds"); s2_wire=$s_wire; s2_conns=$s_conns
    floor; secondFloor+=("$f_seconds")
  done
  t=$(echo "${first[*]}" | median); f=$(echo "${firstFloor[*]}" | median)
  printf '%-6s %-7s %9s %9s %6s %11s %6s %9s %9s %9.1f\n' "$profile" large "$t" "$f" "$(ratio "$t" "$f")" "$f_wire" \
    "$f_conns" "$f_reused" "$(echo "${tails[*]}" | median)" "$(awk -v k="$f_peak" 'BEGIN {print k / 1024}')"
  t=$(echo "${second[*]}" | median); f=$(echo "${secondFloor[*]}" | median)
  printf '%-6s %-7s %9s %9s %6s %11s %6s %9s %9s %9s\n' "$profile" second "$t" "$f" "$(ratio "$t" "$f")" "$s2_wire" \
    "$s2_conns" - - -
  if [ "$plain" -eq 1 ] && [ "$profile" != 3g ]; then
    # the large sign-in again with a server that does not compress
    rig_edge --no-gzip
    plainTimes=()
    for run in $(seq 1 "$runs"); do
      home=$work/plain-$profile-$run
      rm -rf "$home"
      sign_in "$home"
      plainTimes+=("$s_seconds"); p_wire=$s_wire; p_peak=$s_peak
    done
    rig_edge
    t=$(echo "${plainTimes[*]}" | median); g=$(echo "${first[*]}" | median)
    printf '%-6s %-7s %9s %9s %6s %11s %6s %9s %9s %9.1f   (compressed is %sx faster)\n' "$profile" plain "$t" - - \
      "$p_wire" - - - "$(awk -v k="$p_peak" 'BEGIN {print k / 1024}')" "$(ratio "$t" "$g")"
  fi
done
