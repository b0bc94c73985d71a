#!/usr/bin/env bash
# The main job: builds the sandbox and the command-line host, starts the
# sandbox on free loopback ports, signs in as its demo parent through the core,
# prints what the core then holds, downloads the first book's package
# (DEMO_DOWNLOAD: another product code, "all", or empty for none) and writes
# the first child's week as a page, week.html. The working database stays in
# ./demo-home/wrenny.sqlite (or $DEMO_HOME) for inspection afterwards.
# Exits with the host program's status.
#   bash scripts/demo.sh --tls   the same through the front server of the test
#                                rig (nginx, https with certificates of a test
#                                CA made here, gzip, keep-alive), the CA given
#                                to the host by PARENTS_CA_FILE
set -euo pipefail
tls=0
if [ "${1:-}" = --tls ]; then
  tls=1
  shift
fi
source "$(dirname "$0")/preset.sh"
build=${BUILD_DIR:-$root/build}
home=${DEMO_HOME:-$PWD/demo-home}
download=${DEMO_DOWNLOAD-S1B01}

configure_preset default "$build" >/dev/null
build_tree "$build" sandbox parents-cli

# A fresh working database for every run.
mkdir -p "$home"
rm -f "$home/wrenny.sqlite"
rm -rf "$home"/Season[0-9]*

ports=$(mktemp)
edge=$(mktemp -d)
sandbox_pid=""
cleanup() {
  bash "$root/scripts/edge.sh" stop "$edge/server" 2>/dev/null || true
  if [ -n "$sandbox_pid" ]; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
  rm -f "$ports"
  rm -rf "$edge"
}
trap cleanup EXIT

# The sandbox prints one line per server once it listens.
source "$root/scripts/sandbox.sh"
if ! start_sandbox "$build/sandbox/sandbox" "$ports" --family demo; then
  echo "the sandbox did not start" >&2
  exit 1
fi
procedure=$(sandbox_url procedure "$ports")
api=$(sandbox_url api "$ports")
web=$(sandbox_url web "$ports")
echo "sandbox: procedure $procedure, api $api, web $web"
if [ "$tls" -eq 1 ]; then
  if ! why=$(bash "$root/scripts/edge.sh" available); then
    echo "--tls needs the front server: $why" >&2
    exit 1
  fi
  bash "$root/scripts/edge.sh" certs "$edge/certs"
  bash "$root/scripts/edge.sh" start "$edge/server" "$edge/certs" good "$procedure" "$api" "$web" --parent $$ \
    > "$edge/urls"
  procedure=$(awk '/^procedure/{print $2}' "$edge/urls")
  api=$(awk '/^api/{print $2}' "$edge/urls")
  web=$(awk '/^web/{print $2}' "$edge/urls")
  export PARENTS_CA_FILE=$edge/certs/ca.pem
  echo "front server (nginx, verified https): procedure $procedure, api $api, web $web"
fi

status=0
servers=(--procedure "$procedure" --api "$api" --web "$web")
echo demo1234 | "$build/tools/parents-cli" sync "${servers[@]}" \
  --home "$home" --id demo --password-stdin ${download:+--download "$download"} || status=$?
# The first child's week as a page.
child=$(sqlite3 "$home/wrenny.sqlite" "select min(customer_no) from customer" 2>/dev/null || true)
if [ "$status" -eq 0 ] && [ -n "$child" ]; then
  echo demo1234 | "$build/tools/parents-cli" report "${servers[@]}" --home "$home/report" --id demo \
    --password-stdin --child "$child" --html "$home/week.html" || status=$?
fi
if [ "$tls" -eq 1 ]; then
  echo "front server's log (connection, request on it, TLS session reused, protocol, request, status, ...):"
  sed 's/^/  /' "$edge/server/access.log" | head -20
fi
echo "working database kept in $home/wrenny.sqlite"
exit $status
