# Sourced by the scripts that run a client over a shaped link through the
# front server (bench-net.sh, upload-net.sh). Expects $root and $build; the
# sandbox and the front server run in the server namespace, the client in
# the client one.
#
#   rig_require TOOL PROGRAM...  exits 2 when a program is not built (TOOL
#                                names the caller in the message), 77 (a
#                                skip, with the reason) when links cannot
#                                be shaped or the front server cannot run
#   rig_up PREFIX                the two namespaces ($name-c, $name-s,
#                                unshaped), $work, the test CA and the front
#                                server's certificates ($ca); everything is
#                                taken down at exit (KEEP=1 keeps $work;
#                                a function rig_before_cleanup, if defined,
#                                runs first)
#   rig_sandbox FAMILY           the sandbox without compression of its own
#                                (the front server compresses); sets
#                                $sandbox_pid and $sb_api
#   sandbox_ctl METHOD PATH      a control request to the sandbox
#   rig_edge [ARGS...]           (re)starts the front server before the
#                                sandbox; sets $e_proc, $e_api, $e_web, $e_log

rig_require() {
  local tool=$1 exe
  shift
  for exe in "$@"; do
    [ -x "$exe" ] || { echo "$tool: $exe is not built" >&2; exit 2; }
  done
  local why
  if ! why=$(bash "$root/scripts/shape.sh" available); then echo "skipped: $why"; exit 77; fi
  if ! why=$(bash "$root/scripts/edge.sh" available); then echo "skipped: $why"; exit 77; fi
}

rig_cleanup() {
  if declare -F rig_before_cleanup >/dev/null; then rig_before_cleanup; fi
  bash "$root/scripts/edge.sh" stop "$work/edge" 2>/dev/null || true
  [ -n "${sandbox_pid:-}" ] && kill "$sandbox_pid" 2>/dev/null || true
  bash "$root/scripts/shape.sh" down "$name" >/dev/null 2>&1 || true
  if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}

rig_up() {
  name=$1$$
  work=$(mktemp -d "/tmp/parents-$1-XXXXXX")
  client=$name-c
  server=$name-s
  sandbox_pid=""
  trap rig_cleanup EXIT
  bash "$root/scripts/shape.sh" up "$name" none >/dev/null
  bash "$root/scripts/edge.sh" certs "$work/certs" 10.200.0.2
  ca=$work/certs/ca.pem
}

rig_sandbox() {
  ip netns exec "$server" "$build/sandbox/sandbox" --procedure-port 0 --api-port 0 --web-port 0 --family "$1" \
    --no-compression --data "$work/data" --parent-pid $$ > "$work/sandbox.out" 2>"$work/sandbox.err" &
  sandbox_pid=$!
  for _ in $(seq 1 300); do [ "$(wc -l < "$work/sandbox.out")" -ge 3 ] && break; sleep 0.1; done
  [ "$(wc -l < "$work/sandbox.out")" -ge 3 ] || { echo "the sandbox did not start" >&2; exit 1; }
  sb_api=$(awk '/^api/{print $2}' "$work/sandbox.out")
}

sandbox_ctl() { ip netns exec "$server" curl -s -X "$1" "$sb_api/__sandbox/$2"; }

rig_edge() {
  bash "$root/scripts/edge.sh" stop "$work/edge" 2>/dev/null || true
  rm -rf "$work/edge"
  ip netns exec "$server" bash "$root/scripts/edge.sh" start "$work/edge" "$work/certs" good \
    $(awk '{print $2}' "$work/sandbox.out" | tr '\n' ' ') --listen 10.200.0.2 --host 10.200.0.2 --parent $$ "$@" \
    > "$work/edge.out"
  e_proc=$(awk '/^procedure/{print $2}' "$work/edge.out")
  e_api=$(awk '/^api/{print $2}' "$work/edge.out")
  e_web=$(awk '/^web/{print $2}' "$work/edge.out")
  e_log=$(awk '/^log/{print $2}' "$work/edge.out")
}
