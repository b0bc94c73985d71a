#!/usr/bin/env bash
# The command-line host against a server that misbehaves, with the default
# answer cap of 128 MiB: an answer of cap + 1 bytes, a 2 GB body, an endless
# fast stream and 64 MiB of "[" each end with exit 1 and the failure text,
# and the peak resident memory of the host stays under cap + 64 MiB.
# Arguments: the misbehaving server program, the parents-cli program, and
# "rss" to check the memory (not in sanitizer builds, whose shadow memory
# counts too).
set -uo pipefail
server_exe=$1
cli=$2
check_rss=${3:-}
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
limit_kb=$(( (128 + 64) * 1024 ))
fail() { echo "FAILED: $*"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }

run_case() {
  local name=$1; shift
  rm -f "$work/in" "$work/ports"
  mkfifo "$work/in"
  "$server_exe" "$@" <"$work/in" >"$work/ports" &
  local pid=$!
  exec 3>"$work/in"
  for _ in $(seq 1 100); do grep -q '^port ' "$work/ports" && break; sleep 0.05; done
  local url="http://127.0.0.1:$(awk '$1 == "port" { print $2 }' "$work/ports")"
  /usr/bin/time -f "%M" -o "$work/rss" "$cli" sync --procedure "$url" --api "$url" --web "$url" \
    --home "$work/home" --id demo --password demo1234 >"$work/out" 2>"$work/err"
  local status=$?
  exec 3>&-
  wait "$pid"
  [ "$status" -eq 1 ] || fail "$name: exit status $status"
  grep -Eq '^(version check|sign-in) failed: .' "$work/err" || fail "$name: no failure text"
  local rss
  rss=$(tail -n 1 "$work/rss")
  echo "$name: exit 1, peak RSS ${rss} KiB (limit ${limit_kb} KiB)"
  [ "$check_rss" != rss ] || [ "$rss" -lt "$limit_kb" ] || fail "$name: peak RSS ${rss} KiB"
}

cap=$((128 * 1024 * 1024))
run_case "cap + 1 bytes, chunked" chunked $((cap + 1))
run_case "2 GB body, announced" sized $((2 * 1024 * 1024 * 1024))
run_case "endless fast stream" endless 0
run_case "64 MiB of [" sized $((64 * 1024 * 1024)) '['
echo "bounds cli ok"
