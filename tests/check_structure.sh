#!/bin/sh
# Checks the shape of the sources below ROOT, in the folders given (default: sdk src sandbox):
# - every quoted include names a file relative to the including file (one include style);
# - no include cycle between components (a component is a header and its source file: a.h and
#   a.cpp), so no two files lean on each other, however far round;
# - no function longer than 100 lines, measured by its braces (below; tables are not functions).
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

# Functions by their real extent: the braces are counted (comments, strings and characters set
# aside), and a block opened outside any function after a closing parenthesis (and const,
# noexcept, override, a return type or an initialiser list) is a function, wherever its
# signature starts, however it is wrapped and whether it is defined inside a class or not;
# its length is the lines between the line of its opening brace and that of its closing one.
# shellcheck disable=SC2086
long=$(awk '
    FNR == 1 { depth = 0; infn = 0; pending = ""; pstart = 0; incomment = 0 }
    {
        line = $0
        # Comments and the contents of strings and characters do not count.
        if (incomment) {
            if (index(line, "*/") == 0) next
            line = substr(line, index(line, "*/") + 2); incomment = 0
        }
        gsub(/\\./, "", line)
        gsub(/"[^"]*"/, "\"\"", line)
        gsub(/\047[^\047]*\047/, "0", line)
        gsub(/\/\*[^*]*\*+([^\/*][^*]*\*+)*\//, "", line)
        sub(/\/\/.*/, "", line)
        if (index(line, "/*")) { line = substr(line, 1, index(line, "/*") - 1); incomment = 1 }
        if (line ~ /^[ \t]*#/) next
        for (i = 1; i <= length(line); i++) {
            c = substr(line, i, 1)
            if (c == "{") {
                depth++
                if (!infn) {
                    text = pending
                    gsub(/[ \t]+/, " ", text)
                    if (text ~ /[)] *(const|noexcept|override|final|mutable| )*(-> *[A-Za-z_:<>*& ]+)? *$/ ||
                        text ~ /[)] *:.*[)] *$/) {
                        if (text !~ /(^|[^A-Za-z_])(if|for|while|switch|catch)[ (]/ && text !~ /=/) {
                            infn = depth; fstart = pstart; fbrace = FNR; fname = text
                        }
                    }
                }
                pending = ""; pstart = 0
            } else if (c == "}") {
                if (infn == depth) {
                    if (FNR - fbrace - 1 > 100) {
                        sub(/^ /, "", fname)
                        printf "%s:%d: a function of %d lines: %s\n", FILENAME, fstart, FNR - fbrace - 1, fname
                    }
                    infn = 0
                }
                depth--; pending = ""; pstart = 0
            } else if (c == ";") {
                pending = ""; pstart = 0
            } else if (!infn) {
                if (pstart == 0 && c !~ /[ \t]/) pstart = FNR
                pending = pending c
            }
        }
        if (!infn && pstart) pending = pending " "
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
