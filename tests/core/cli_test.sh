#!/usr/bin/env bash
# The command-line host against sandboxes of its own: a sign-in to the
# development servers that ends with exit 0 and the summary, and a rejected
# one to the production servers (a second sandbox standing for them) that
# ends with exit 1 and the rejection text.  Arguments: the sandbox program,
# the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
work=$(mktemp -d)
pid=""
prod_pid=""
trap 'kill $pid $prod_pid 2>/dev/null; wait $pid $prod_pid 2>/dev/null; rm -rf "$work"' EXIT

"$sandbox_exe" --procedure-port 0 --api-port 0 --web-port 0 --data "$work/data" >"$work/ports" &
pid=$!
"$sandbox_exe" --procedure-port 0 --api-port 0 --web-port 0 --data "$work/prod-data" --production \
  >"$work/prod-ports" &
prod_pid=$!
for _ in $(seq 1 100); do
  [ "$(grep -c '^\(procedure\|api\|web\) ' "$work/ports")" -ge 3 ] &&
    [ "$(grep -c '^\(procedure\|api\|web\) ' "$work/prod-ports")" -ge 3 ] && break
  sleep 0.1
done
url() { awk -v k="$1" '$1 == k { print $2; exit }' "${2:-$work/ports}"; }
args=(sync --procedure "$(url procedure)" --api "$(url api)" --web "$(url web)")
prod_args=(sync --procedure "$(url procedure "$work/prod-ports")" --api "$(url api "$work/prod-ports")"
           --web "$(url web "$work/prod-ports")")
fail() { echo "FAILED: $*"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }

"$cli" "${args[@]}" --home "$work/home" --id demo --password demo1234 >"$work/out" 2>"$work/err" \
  || fail "sign-in exit status $?"
for expected in "100% (10/10)" "Children (2)" "Books (" "Latest study" "Portfolios" \
                "Unread chats" "Notices (" "Next visits" "Schedule "; do
  grep -qF "$expected" "$work/out" || fail "summary lacks '$expected'"
done
[ -s "$work/home/wrenny.sqlite" ] || fail "no working database kept"

"$cli" "${prod_args[@]}" --home "$work/home2" --id demo --password wrong --production >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "rejected sign-in exit status $status"
grep -qF "아이디 패스워드를 확인해 주세요." "$work/err" || fail "no rejection text"

"$cli" sync --api x >"$work/out" 2>"$work/err"
[ $? -eq 2 ] || fail "usage error not reported"
echo "cli ok"
