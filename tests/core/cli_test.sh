#!/usr/bin/env bash
# The command-line host against a sandbox of its own: a sign-in that ends with
# exit 0 and the summary, and a rejected one that ends with exit 1 and the
# rejection text.  Arguments: the sandbox program, the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT

"$sandbox_exe" --procedure-port 0 --api-port 0 --web-port 0 --data "$work/data" >"$work/ports" &
pid=$!
for _ in $(seq 1 100); do
  [ "$(grep -c '^\(procedure\|api\|web\) ' "$work/ports")" -ge 3 ] && break
  sleep 0.1
done
url() { awk -v k="$1" '$1 == k { print $2; exit }' "$work/ports"; }
args=(sync --procedure "$(url procedure)" --api "$(url api)" --web "$(url web)")
fail() { echo "FAILED: $*"; cat "$work/out" "$work/err" 2>/dev/null; exit 1; }

"$cli" "${args[@]}" --home "$work/home" --id demo --password demo1234 >"$work/out" 2>"$work/err" \
  || fail "sign-in exit status $?"
for expected in "100% (10/10)" "Children (2)" "Books (" "Latest study" "Portfolios" \
                "Unread chats" "Notices (" "Next visits" "Schedule "; do
  grep -qF "$expected" "$work/out" || fail "summary lacks '$expected'"
done
[ -s "$work/home/wrenny.sqlite" ] || fail "no working database kept"

"$cli" "${args[@]}" --home "$work/home2" --id demo --password wrong --production >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "rejected sign-in exit status $status"
grep -qF "아이디 패스워드를 확인해 주세요." "$work/err" || fail "no rejection text"

"$cli" sync --api x >"$work/out" 2>"$work/err"
[ $? -eq 2 ] || fail "usage error not reported"
echo "cli ok"
