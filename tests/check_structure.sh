#!/bin/sh
# Checks the shape of the sources below ROOT, in the folders given (default: sdk src sandbox):
# - every quoted include names a file relative to the including file (one include style);
# - no include cycle between components (a component is a header and its source file: a.h and
#   a.cpp), so no two files lean on each other, however far round;
# - no function longer than 100 lines (a definition that starts at the line's start and ends at
#   the first closing brace there, as the formatter lays them out; tables are not functions).
# Usage: check_structure.sh ROOT [FOLDER...]
set -eu
root=${1:?usage: check_structure.sh ROOT [FOLDER...]}
shift
cd "$root"
[ "$#" -gt 0 ] || set -- sdk src sandbox

files=$(find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
failures=0

for file in $files; do
    dir=$(dirname "$file")
    for include in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        if [ ! -f "$dir/$include" ]; then
            echo "$file: includes \"$include\", which is not a path from its own folder" >&2
            failures=$((failures + 1))
            continue
        fi
        target=$(realpath -m --relative-to=. "$dir/$include")
        echo "${file%.*} ${target%.*}" >>"$edges"
    done
done

# Cycles between components: a depth-first walk of the include graph, one line per cycle found.
cycles=$(awk '
    $1 != $2 { out[$1] = out[$1] " " $2; nodes[$1] = 1; nodes[$2] = 1 }
    function walk(n,   k, list, i, m) {
        state[n] = 1; stack[++depth] = n
        k = split(out[n], list, " ")
        for (i = 1; i <= k; i++) {
            m = list[i]
            if (state[m] == 1) {
                path = m
                for (j = depth; j >= 1 && stack[j] != m; j--) path = stack[j] " -> " path
                print m " -> " path
            } else if (state[m] == 0) walk(m)
        }
        depth--; state[n] = 2
    }
    END { for (n in nodes) if (state[n] == 0) walk(n) }' "$edges")
if [ -n "$cycles" ]; then
    echo "$cycles" | sed 's/^/include cycle: /' >&2
    failures=$((failures + $(echo "$cycles" | wc -l)))
fi

# shellcheck disable=SC2086
long=$(awk '
    FNR == 1 { start = 0 }
    /^[A-Za-z_].*[)] *(const *)?(noexcept *)?[{] *$/ && !/^(namespace|struct|class|enum|union|extern)/ && !/=/ {
        start = FNR; name = $0
    }
    /^}/ && start {
        if (FNR - start - 1 > 100) printf "%s:%d: a function of %d lines: %s\n", FILENAME, start, FNR - start - 1, name
        start = 0
    }' $files)
if [ -n "$long" ]; then
    echo "$long" >&2
    failures=$((failures + $(echo "$long" | wc -l)))
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures fault(s) in the sources' structure" >&2
    exit 1
fi
echo "one include style, no include cycle, no function over 100 lines"
