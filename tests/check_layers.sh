#!/bin/sh
# Checks that the plugin's layers run one way: every file of SRC (src/) includes only files of
# its own folder, of the layers below its own, and of another folder of its own layer only when
# the table of sideways pairs allows it. Each folder of src/ has its layer here, bottom first; a
# folder without one fails the check too, so a new folder is placed before it is used. Below
# every layer lies the SDK (../sdk/ beside src/), which any file may include.
# Usage: check_layers.sh SRC
set -eu
src=${1:?usage: check_layers.sh SRC}

layer_of() {
    case $1 in
    host) echo 0 ;;                                 # the pointers the engine and the host hand over
    state) echo 1 ;;                                # the game state the plugin keeps; prints nothing
    output) echo 2 ;;                               # the console, the log, the outbox, the HUD route
    draw) echo 3 ;;                                 # beams, boxes and the sight tests
    events | listing | dump | probes | extract) echo 4 ;;  # the subsystems
    entry) echo 5 ;;                                # the entry points, hook tables and registry
    *) echo -1 ;;
    esac
}

# The sideways includes allowed between two folders of one layer, "from to" each with why.
allowed_sideways() {
    case "$1 $2" in
    "probes dump") return 0 ;;  # traceline prints the entity it hit as printent does
    "events dump") return 0 ;;  # the frame's observer runs watchent's comparison
    *) return 1 ;;
    esac
}

failures=0
cd "$src"
for file in $(find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort); do
    file=${file#./}
    folder=${file%%/*}
    own=$(layer_of "$folder")
    if [ "$own" -lt 0 ]; then
        echo "$file: folder $folder has no layer" >&2
        failures=$((failures + 1))
        continue
    fi
    dir=$(dirname "$file")
    for include in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        # The included file's folder below src/, from its path relative to the including file.
        target=$(cd "$dir" && realpath -m --relative-to="$PWD/$(echo "$dir" | sed 's|[^/]*|..|g')" "$include")
        case $target in
        ../sdk/*)
            continue
            ;;
        ../*)
            echo "$file: includes $include, outside the plugin's sources" >&2
            failures=$((failures + 1))
            continue
            ;;
        esac
        theirfolder=${target%%/*}
        theirs=$(layer_of "$theirfolder")
        if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
            echo "$file: includes $include, from a layer above its own ($folder)" >&2
            failures=$((failures + 1))
        elif [ "$theirs" -eq "$own" ] && [ "$theirfolder" != "$folder" ] && ! allowed_sideways "$folder" "$theirfolder"; then
            echo "$file: includes $include, sideways from $folder to $theirfolder of the same layer" >&2
            failures=$((failures + 1))
        fi
    done
done
if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) against the layers" >&2
    exit 1
fi
echo "the layers run one way"
