#!/usr/bin/env bash
# The command-line host against sandboxes of its own: the help and version,
# a reason for every kind of bad command line (exit 2), the password from
# standard input, the environment, the option (with its warning) and a
# prompt on a terminal that does not echo; a sign-in to the development
# servers that ends with exit 0 and the summary (text and --json), a
# rejected one to the production servers (a second sandbox standing for
# them), and a failed one that shows the service-error text with its cause
# on the next line. Arguments: the sandbox program, the parents-cli program.
set -uo pipefail
sandbox_exe=$1
cli=$2
source "$(dirname "$0")/../support/sandbox_test.sh"
own_sandbox "$sandbox_exe" data
dev_servers=("${servers[@]}")
args=(sync "${servers[@]}")
own_sandbox "$sandbox_exe" prod-data --production
prod_args=(sync "${servers[@]}")

# ---- help and version ----
"$cli" --help >"$work/out" 2>"$work/err" || fail "--help exit status $?"
[ -s "$work/err" ] && fail "--help wrote to standard error"
for expected in sync analysis report --procedure --api --web --home --id --password-stdin --password \
                --production --json --download --child --book-index --season --week --initialize --html \
                PARENTS_PASSWORD "Exit status"; do
  grep -qF -- "$expected" "$work/out" || fail "--help lacks '$expected'"
done
"$cli" -h | cmp -s - "$work/out" || fail "-h differs from --help"
"$cli" sync --help >"$work/out" 2>"$work/err" || fail "sync --help exit status $?"
grep -qF -- "--download" "$work/out" || fail "sync --help lacks --download"
grep -qF -- "--html" "$work/out" && fail "sync --help lists an option of report"
"$cli" --version >"$work/out" 2>"$work/err" || fail "--version exit status $?"
grep -qE '^parents-cli [0-9]+\.[0-9]+\.[0-9]+ \(SQLite [0-9.]+, libcurl [0-9.]+\)$' "$work/out" \
  || fail "version line '$(cat "$work/out")'"

# ---- bad command lines: exit 2, nothing on standard output, the reason on standard error ----
home=(--home "$work/h0" --id demo)
while IFS='|' read -r reason line; do
  read -ra words <<<"$line"
  expanded=()
  for w in "${words[@]}"; do
    case "$w" in
      @servers) expanded+=("${dev_servers[@]}") ;;
      @home) expanded+=("${home[@]}") ;;
      "") ;;
      *) expanded+=("$w") ;;
    esac
  done
  "$cli" "${expanded[@]}" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "'$line' exit status $status"
  [ -s "$work/out" ] && fail "'$line' wrote to standard output"
  grep -qF -- "$reason" "$work/err" || fail "'$line' gives '$(head -1 "$work/err")', not '$reason'"
done <<'EOF'
unknown command 'frobnicate'|frobnicate
unknown option --bogus (a command comes first)|--bogus
usage: parents-cli COMMAND|
sync: unknown option --bogus|sync @servers @home --password-stdin --bogus
sync: unexpected argument 'extra'|sync @servers @home --password-stdin extra
sync: missing --procedure URL|sync --api http://127.0.0.1:1 --web http://127.0.0.1:1 @home
sync: --api 'ftp://x' is not an http:// or https:// address|sync --procedure http://127.0.0.1:1 --api ftp://x --web http://127.0.0.1:1 @home
sync: --api is given twice|sync @servers --api http://127.0.0.1:1 @home
sync: --id wants a value: ID|sync @servers --home x --id
sync: --password wants a PASSWORD, not an empty text|sync @servers @home --password=
sync: --production takes no value|sync @servers @home --production=yes --password-stdin
sync: --html is not an option of this command|sync @servers @home --html x.html
sync: --download draws progress and cannot be combined with --json|sync @servers @home --json --download all
analysis: --season '3' is not a season (1 or 2)|analysis @servers @home --child 1 --season 3
analysis: --week 'x' is not a whole number|analysis @servers @home --child 1 --week x
analysis: --child '99999999999' is not a whole number|analysis @servers @home --child 99999999999
analysis: missing --child CUSTOMER_NO|analysis @servers @home --password-stdin
report: missing --html FILE|report @servers @home --child 1 --password-stdin
no password: give --password-stdin, set PARENTS_PASSWORD, or run on a terminal to be asked|sync @servers @home
give the password one way only|sync @servers @home --password-stdin --password x
EOF
printf '\n' | "$cli" "${args[@]}" --home "$work/h0" --id demo --password-stdin >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -qF "the password is empty" "$work/err" || fail "an empty password from stdin not refused"

# ---- the sign-in, with the password from standard input; the summary ----
printf 'demo1234\n' | "$cli" "${args[@]}" --home "$work/home" --id demo --password-stdin >"$work/out" 2>"$work/err" \
  || fail "sign-in exit status $?"
[ -s "$work/err" ] && fail "a sign-in with the password from stdin wrote to standard error"
for expected in "100% (10/10)" "Children (2)" "Books (" "Latest study" "Portfolios" \
                "Unread chats" "Notices (" "Next visits" "Schedule " "This week "; do
  grep -qF "$expected" "$work/out" || fail "summary lacks '$expected'"
done
grep -qE 'took [0-9]+ (s|min)|took [0-9]+ h [0-9]{2} min' "$work/out" || fail "a duration without its unit"
[ -s "$work/home/wrenny.sqlite" ] || fail "no working database kept"
# The month grid: its day numbers stand under the weekday headings (the
# last digit under the last letter), and the days with visits are marked.
python3 - "$work/out" <<'PY' || fail "the month grid"
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = next(i for i, l in enumerate(lines) if l.startswith("Schedule "))
header = lines[start + 1]
ends = [m.end() for m in re.finditer(r"Sun|Mon|Tue|Wed|Thu|Fri|Sat", header)]
assert len(ends) == 7, header
marks = 0
for line in lines[start + 2:start + 8]:
    if not line.startswith(" ") or not line.strip() or not line.strip()[0].isdigit():
        break
    for m in re.finditer(r"(\d+)([*+]?)", line):
        assert m.end(1) in ends, "day %s at column %d: %r" % (m.group(1), m.end(1), line)
        marks += bool(m.group(2))
assert marks >= 4, "%d marked days" % marks
PY
# The week's columns likewise: each number ends under its heading.
python3 - "$work/out" <<'PY' || fail "the week's columns"
import re, sys, unicodedata
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = next(i for i, l in enumerate(lines) if l.startswith("This week "))
width = lambda s: sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)
ends = [width(lines[start + 1][:m.end()]) for m in re.finditer(r"Mon|Tue|Wed|Thu|Fri|Sat|Sun|total", lines[start + 1])]
rows = [l for l in lines[start + 2:] if l.startswith("  ") and "(" in l]
assert rows
for row in rows:
    cut = row.index(")") + 1
    numbers = [width(row[cut:cut + m.end()]) for m in re.finditer(r"\d+", row[cut:])]
    assert [n + width(row[:cut]) for n in numbers] == ends, (row, ends)
PY

# ---- --json: one document ----
PARENTS_PASSWORD=demo1234 "$cli" "${args[@]}" --home "$work/home-json" --id demo --json >"$work/out" 2>"$work/err" \
  || fail "sync --json exit status $?"
python3 - "$work/out" <<'PY' || fail "sync --json"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert len(d["children"]) == 2 and len(d["books"]) == 24, d.keys()
assert len(d["this_week"]["days"]) == 7 and all(len(r["per_day"]) == 7 for r in d["this_week"]["minutes"])
assert any(v["report"] or v["note"] for v in d["schedule"]["visits"])
PY

# ---- the password option works, with a warning; a terminal is asked without echo ----
"$cli" "${args[@]}" --home "$work/home-option" --id demo --password demo1234 >"$work/out" 2>"$work/err" \
  || fail "sign-in with --password exit status $?"
grep -qF "can be read by other users" "$work/err" || fail "no warning for --password"
python3 - "$cli" "${args[@]}" --home "$work/home-tty" --id demo <<'PY' || fail "the prompt on a terminal"
import os, pty, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
seen = b""
def read_until(marker, seconds):
    global seen
    end = time.time() + seconds
    while marker not in seen and time.time() < end:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return marker in seen
assert read_until(b"Password for demo: ", 10), seen
os.write(fd, b"demo1234\r")
read_until(b"\x00never", 30)
# A host still running by now never read the password: it fails here, not at
# the test's time-out. The terminal reads its end a moment before the exit is
# reported (the files close first), so the exit gets a few seconds more.
done, status = os.waitpid(pid, os.WNOHANG)
end = time.time() + 5
while done == 0 and time.time() < end:
    time.sleep(0.02)
    done, status = os.waitpid(pid, os.WNOHANG)
if done == 0:
    os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    raise AssertionError(("the host did not finish after the password", seen[-500:]))
assert os.WEXITSTATUS(status) == 0, (status, seen[-500:])
assert b"demo1234" not in seen, "the password was echoed"
assert b"Children (2)" in seen, seen[-500:]
PY

# ---- failures: the rejection, and a server error with its cause ----
"$cli" "${prod_args[@]}" --home "$work/home2" --id demo --password-stdin --production <<<"wrong" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "rejected sign-in exit status $status"
grep -qF "sign-in failed: 아이디 패스워드를 확인해 주세요." "$work/err" || fail "no rejection text"
python3 - "$(url api)" <<'PY' || fail "could not set the fault"
import json, sys, urllib.request
body = json.dumps({"tag": "%s/study", "body": "garbage"}).encode()
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/__sandbox/fault", body, method="POST"), timeout=10)
PY
"$cli" "${args[@]}" --home "$work/home3" --id demo --password-stdin <<<"demo1234" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "a failed sign-in did not exit 1"
grep -A1 -F "sign-in failed: 서비스 오류:" "$work/err" | tail -1 | grep -qF "  cause: unreadable answer: <!DOCTYPE html>" \
  || fail "the failure's cause is not on the line after the service-error text"
echo "cli ok"
