# Sourced by the scripts and shell tests that run a sandbox of their own.
#
#   start_sandbox EXE PORTS_FILE [ARGS...]
#       Starts the sandbox program EXE on free loopback ports with ARGS, its
#       standard output (the "procedure|api|web URL" lines) in PORTS_FILE, and
#       its pid in $sandbox_pid; waits until it has reported its three
#       servers. Returns 1 when it exits first or does not report them in 10 s.
#   sandbox_url KIND PORTS_FILE
#       The base URL of the server KIND ("procedure", "api" or "web").

start_sandbox() {
  local exe=$1 ports=$2
  shift 2
  "$exe" --procedure-port 0 --api-port 0 --web-port 0 "$@" >"$ports" &
  sandbox_pid=$!
  local _
  for _ in $(seq 1 100); do
    [ "$(grep -c '^\(procedure\|api\|web\) ' "$ports" || true)" -ge 3 ] && return 0
    kill -0 "$sandbox_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

sandbox_url() {
  awk -v k="$1" '$1 == k { print $2; exit }' "$2"
}
