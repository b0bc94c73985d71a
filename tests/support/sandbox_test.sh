# Sourced by the shell tests that run a program against sandboxes of their
# own. Makes the folder $work; on exit every sandbox started here is stopped
# and the folder removed.
#
#   own_sandbox EXE NAME [ARGS...]
#       Starts the sandbox program EXE with ARGS, its data in $work/NAME and
#       its "procedure|api|web URL" lines in $work/NAME-ports; sets $servers
#       to the --procedure, --api and --web arguments of its three servers.
#       Prints "FAILED: the sandbox did not start" and exits 1 when it does
#       not report them.
#   url KIND [PORTS_FILE]
#       The base URL of the server KIND of the sandbox whose lines are in
#       PORTS_FILE (the first one started here when omitted).
#   fail MESSAGE
#       Prints "FAILED: MESSAGE", then $work/out and $work/err; exits 1.

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/sandbox.sh"
work=$(mktemp -d)
own_sandbox_pids=()
first_ports=""
trap 'kill "${own_sandbox_pids[@]}" 2>/dev/null; wait "${own_sandbox_pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT

own_sandbox() {
  local exe=$1 name=$2
  shift 2
  local ports="$work/$name-ports"
  sandbox_pid=""
  start_sandbox "$exe" "$ports" --data "$work/$name" "$@"
  local started=$?
  [ -n "$sandbox_pid" ] && own_sandbox_pids+=("$sandbox_pid")
  [ "$started" -eq 0 ] || { echo "FAILED: the sandbox did not start"; exit 1; }
  [ -n "$first_ports" ] || first_ports=$ports
  servers=(--procedure "$(url procedure "$ports")" --api "$(url api "$ports")" --web "$(url web "$ports")")
}

url() { sandbox_url "$1" "${2:-$first_ports}"; }

fail() { echo "FAILED: $*"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }
