#!/usr/bin/env bash
# Runs the exit host 200 times against a server that answers every request
# with status 500 (or drops it), each returning from main while its sign-in
# is failing, at delays from 0 to 4 ms in steps of 25 microseconds. Every
# run must end with status 0.
# Arguments: the misbehaving server program, the exit host program.
set -uo pipefail
server_exe=$1
host=$2
work=$(mktemp -d)
trap 'exec 3>&- 4>&- 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

start_server() {  # fifo, ports file, mode...
  local fifo=$1 ports=$2; shift 2
  mkfifo "$fifo"
  "$server_exe" "$@" <"$fifo" >"$ports" &
}
start_server "$work/in500" "$work/ports500" text 500 '{"error":"always"}'
exec 3>"$work/in500"
start_server "$work/indrop" "$work/portsdrop" refuse
exec 4>"$work/indrop"
for _ in $(seq 1 100); do
  grep -q '^port ' "$work/ports500" && grep -q '^port ' "$work/portsdrop" && break
  sleep 0.05
done
url500="http://127.0.0.1:$(awk '$1 == "port" { print $2 }' "$work/ports500")"
urldrop="http://127.0.0.1:$(awk '$1 == "port" { print $2 }' "$work/portsdrop")"

crashes=0
for i in $(seq 1 200); do
  url=$url500
  [ $((i % 2)) -eq 0 ] && url=$urldrop
  "$host" "$url" "$work/home$((i % 4))" $((i * 25 % 5000)) >"$work/out" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    crashes=$((crashes + 1))
    echo "run $i ($url, delay $((i * 25 % 5000)) us): status $status"
    cat "$work/out"
  fi
done
echo "200 runs, $crashes ended with a status other than 0"
[ "$crashes" -eq 0 ]
