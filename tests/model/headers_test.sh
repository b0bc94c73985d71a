#!/usr/bin/env bash
# The model's headers stand on their own and on the standard library alone:
# each compiles by itself, and none of them reaches a header of SQLite,
# rapidjson, JNI or any other library above the model (the conversions that
# need those live in store/, net/ and bridge/).
#   headers_test.sh COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1
root=$2
status=0
for header in "$root"/model/*.h; do
    name=${header#"$root"/}
    # -H lists every header the compiler opens, one a line, on standard error.
    if ! opened=$("$compiler" -std=c++17 -fsyntax-only -H -I"$root" -x c++ "$header" 2>&1 >/dev/null); then
        echo "FAIL $name does not compile on its own:"
        echo "$opened" | grep -v '^\.' | head -20
        status=1
        continue
    fi
    foreign=$(echo "$opened" | grep '^\.' | sed 's/^\.* //' |
        grep -E '(rapidjson|SQLiteCpp|sqlite3|jni|curl|jansson|minizip|zlib)' || true)
    outside=$(echo "$opened" | grep '^\.' | sed 's/^\.* //' | grep -F "$root/" | grep -vF "$root/model/" || true)
    if [ -n "$foreign$outside" ]; then
        echo "FAIL $name includes headers beyond the model and the standard library:"
        printf '%s\n' $foreign $outside
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "model headers: standard library only"
exit "$status"
