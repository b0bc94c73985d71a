#!/usr/bin/env bash
# parents-cli analysis against a sandbox of its own: ten name<TAB>json lines
# (nine that parse as JSON, then the week's title), exit 0; an unknown child
# and a rejected sign-in exit 1 with their messages; bad arguments exit 2; the
# sync summary shows the "This week" block.  Arguments: the sandbox program,
# the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
source "$(dirname "$0")/../support/sandbox_test.sh"
own_sandbox "$sandbox_exe" data

# The sync summary names the children; take the first child's number from it.
"$cli" sync "${servers[@]}" --home "$work/home" --id demo --password demo1234 >"$work/out" 2>"$work/err" \
  || fail "sync exit status $?"
grep -qF "This week " "$work/out" || fail "summary lacks 'This week'"
grep -A1 -F "This week " "$work/out" | grep -qF "Mon  Tue  Wed  Thu  Fri  Sat  Sun  total" \
  || fail "no weekday header"
child=$(awk '/^Children/ { getline; for (i = 1; i <= NF; ++i) if ($i == "no.") { print $(i + 1); exit } }' "$work/out")
[ -n "$child" ] || fail "no child number in the summary"

check_lines() {
  local names=(thumb recent word sentence result activity activity_graph goal_graph day_of_week title)
  [ "$(wc -l <"$work/out")" -eq 10 ] || fail "expected 10 lines, got $(wc -l <"$work/out")"
  for i in "${!names[@]}"; do
    line=$(sed -n "$((i + 1))p" "$work/out")
    [ "${line%%$'\t'*}" = "${names[$i]}" ] || fail "line $((i + 1)) is not ${names[$i]}"
    value=${line#*$'\t'}
    if [ "${names[$i]}" = title ]; then
      [[ "$value" =~ ^[0-9]{4}년[0-9]{2}월[0-9]{2}일\ ~\ [0-9]{4}년[0-9]{2}월[0-9]{2}일$ ]] || fail "title '$value'"
    else
      printf '%s' "$value" | python3 -c 'import json,sys; json.load(sys.stdin)' 2>/dev/null \
        || fail "${names[$i]} is not JSON"
    fi
  done
}

a=(analysis "${servers[@]}" --home "$work/home2" --id demo --password demo1234)
"$cli" "${a[@]}" --child "$child" >"$work/out" 2>"$work/err" || fail "analysis exit status $?"
check_lines
"$cli" "${a[@]}" --child "$child" --book-index 3 --season 2 --week -1 >"$work/out" 2>"$work/err" \
  || fail "analysis with a selection exit status $?"
check_lines
# Season 2, index 3 selects the 16th book: its cover is season 2 book 4, seq 16.
grep '^recent' "$work/out" | grep -qF '"seq":16,' || fail "season shift not applied"
"$cli" "${a[@]}" --child "$child" --book-index 40 >"$work/out" 2>"$work/err" || fail "index 40 exit status $?"
check_lines
grep '^word' "$work/out" | grep -qxF $'word\t[]' || fail "a book outside the catalogue has words"

# --json: one document holding the nine texts as JSON values and the title.
"$cli" "${a[@]}" --child "$child" --json >"$work/out" 2>"$work/err" || fail "analysis --json exit status $?"
python3 -m json.tool "$work/out" >/dev/null || fail "analysis --json is not one JSON document"
python3 - "$work/out" <<'PY' || fail "analysis --json lacks a text"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
names = ["thumb", "recent", "word", "sentence", "result", "activity", "activity_graph", "goal_graph", "day_of_week"]
assert all(not isinstance(d["texts"][n], str) for n in names), d["texts"].keys()
assert len(d["texts"]["day_of_week"]) == 18 and d["texts"]["title"] == d["week"]["title"]
PY

"$cli" "${a[@]}" --child 999999 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "unknown child exit status $status"
grep -qF "unknown child: customer no. 999999 is not a child of this family" "$work/err" || fail "no unknown-child message"
[ -s "$work/out" ] && fail "output for an unknown child"

"$cli" analysis "${servers[@]}" --home "$work/home3" --id demo --password wrong --child "$child" \
  >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "rejected sign-in exit status"
grep -qF "sign-in failed: 아이디 패스워드를 확인해 주세요." "$work/err" || fail "no rejection text"

bad_usage() {
  "$cli" "${a[@]}" "$@" >"$work/out" 2>"$work/err"
  [ $? -eq 2 ] || fail "bad arguments '$*' not reported"
}
bad_usage --child "$child" --season 3
bad_usage --child "$child" --week x
bad_usage --child "$child" --book-index
bad_usage --child abc
bad_usage --child "$child" --unknown 1
bad_usage
echo "cli analysis ok"
