#!/usr/bin/env bash
# Checks that a library exports exactly the listed entry points: the dynamic
# symbol table's defined names compared with the list, both sorted.
set -euo pipefail
lib=$1 list=$2
diff <(nm -D --defined-only "$lib" | awk '{print $3}' | sort) <(sort "$list") && echo "exports: $(wc -l <"$list") entry points, nothing else"
