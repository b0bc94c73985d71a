#!/usr/bin/env bash
# The command-line host against sandboxes of its own: a sign-in to the
# development servers that ends with exit 0 and the summary, and a rejected
# one to the production servers (a second sandbox standing for them) that
# ends with exit 1 and the rejection text.  Arguments: the sandbox program,
# the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
source "$(dirname "$0")/../support/sandbox_test.sh"
own_sandbox "$sandbox_exe" data
args=(sync "${servers[@]}")
own_sandbox "$sandbox_exe" prod-data --production
prod_args=(sync "${servers[@]}")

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
