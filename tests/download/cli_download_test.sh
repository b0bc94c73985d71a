#!/usr/bin/env bash
# parents-cli --download against a sandbox of its own: one book (its folder,
# file count and download date), then every remaining book as one sequence,
# then a failing package (the connection dropped) that exits 1 with the
# service-error text. Arguments: the sandbox program, the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
source "$(dirname "$0")/../support/sandbox_test.sh"
own_sandbox "$sandbox_exe" data
args=(sync "${servers[@]}" --id demo --password demo1234)
datetime='[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\} [0-9]\{2\}:[0-9]\{2\}:[0-9]\{2\}'

"$cli" "${args[@]}" --home "$work/home" --download S1B01 >"$work/out" 2>"$work/err" \
  || fail "single download exit status $?"
grep -q "S1B01 .*/Season1/S1B01/ ([1-9][0-9]* files), downloaded $datetime" "$work/out" \
  || fail "no folder, file count and date for S1B01"
[ -f "$work/home/Season1/S1B01/book.json" ] || fail "package not unpacked"
[ ! -e "$work/home/Season1/S1B01/zq-update-temp-package.zip" ] || fail "temporary package left"

# The same home: S1B01 is downloaded already, so "all" fetches the other 23.
"$cli" "${args[@]}" --home "$work/home" --download all >"$work/out" 2>"$work/err" \
  || fail "download of all exit status $?"
grep -q "S1B01 .*downloaded $datetime" "$work/out" || fail "summary does not show S1B01 downloaded"
grep -qF "23 books downloaded" "$work/out" || fail "not every remaining book downloaded"
grep -q "S2B12 .*/Season2/S2B12/ ([1-9][0-9]* files), downloaded $datetime" "$work/out" \
  || fail "no result line for S2B12"

curl -s -X POST "$(url web)/__sandbox/fault" -d '{"tag":"CONTENT_PACKAGE","drop":true}' >/dev/null
"$cli" "${args[@]}" --home "$work/home2" --download S1B02 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "failed download exit status $status"
grep -qF "download of S1B02 failed: " "$work/err" || fail "no failure line"
grep -qF "4002" "$work/err" || fail "not the cdn_access service error"

"$cli" "${args[@]}" --home "$work/home2" --download NOSUCHBOOK >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "unknown book not reported"
echo "cli download ok"
