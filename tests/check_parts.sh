#!/bin/sh
# Checks that the sandbox's parts reach one another only through their interfaces (ROOT is the
# repository):
# - the game DLL, the world and the recorder include only their own files and the platform's
#   records (sdk/), and never name the server's state (TheServer(), ServerState, g_server): the
#   game sees the engine table and the globals it is handed, the world the entities it is
#   handed;
# - the console program includes the server's interface (sandbox.h) and the parts' public
#   headers, never the engine's own (engine/internal.h) nor the host's files; the tests, the
#   fuzz harness and the benchmarks never include the engine's own header either;
# - the host names none of the engine's fields, and the engine and its file system none of the
#   host's: each asks the other through its functions (UserMsgId, UserMessageOf, Fault, ...).
# Usage: check_parts.sh ROOT
set -eu
root=${1:?usage: check_parts.sh ROOT}
cd "$root"

# What a file may include, as paths from the repository root (a trailing / for a folder).
allowed_includes() {
    case $1 in
    sandbox/game/*) echo "sandbox/game/ sdk/" ;;
    sandbox/world/*) echo "sandbox/world/ sdk/" ;;
    sandbox/recorder.*) echo "sandbox/recorder.h sdk/" ;;
    sandbox/snapshot/*) echo "sandbox/snapshot/ sandbox/sandbox.h sandbox/recorder.h sandbox/world/ sdk/" ;;
    sandbox/console/*)
        echo "sandbox/console/ sandbox/snapshot/ sandbox/sandbox.h sandbox/recorder.h sandbox/world/ sandbox/game/classes.h sdk/" \
            "src/entry/commands.h src/state/variables.h"
        ;;
    *) echo "*" ;;
    esac
}

# Headers no file outside their part includes.
private_to() {
    case $1 in
    sandbox/engine/internal.h) echo "sandbox/engine/ sandbox/fs/ sandbox/host/ sandbox/server.cpp" ;;
    *) echo "" ;;
    esac
}

engine_fields='edicts|clients|globals|stringPool|stringPoolUsed|stringIndex|cvarList|cvarStrings|ownCvars|ownCvarNames|commands|cvarRegistrations|registrationOrder|argv|args|messageOpen|gameMessageBegin|current|frameNumber|realtime|commandBuffer|userMessages|precached|gameInitialised|spawning|active|mapName|world|savedMap|savedEntities|lentBuffers'
host_fields='host|plugin|lastPluginPath|hostCvars|hostCommands|pluginEngineTable|gameEngineTable|metaGlobals|gamedllFuncs|metaUtil'

failures=0
fail() {
    echo "$1" >&2
    failures=$((failures + 1))
}

under() {  # whether path $1 is $2 or lies in folder $2
    case $2 in
    */) case $1 in "$2"*) return 0 ;; esac ;;
    *) [ "$1" = "$2" ] && return 0 ;;
    esac
    return 1
}

folders=""
for folder in sandbox tests fuzz bench; do [ -d "$folder" ] && folders="$folders $folder"; done
# shellcheck disable=SC2086
for file in $(find $folders -type f \( -name '*.h' -o -name '*.cpp' \) ! -path 'tests/fixtures/*' | sort); do
    dir=$(dirname "$file")
    allowed=$(allowed_includes "$file")
    for include in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        target=$(realpath -m --relative-to=. "$dir/$include")
        if [ "$allowed" != "*" ]; then
            ok=1
            for a in $allowed; do under "$target" "$a" && ok=0; done
            [ "$ok" -eq 0 ] || fail "$file: includes $include, outside what its part may see"
        fi
        owners=$(private_to "$target")
        if [ -n "$owners" ]; then
            ok=1
            for o in $owners; do under "$file" "$o" && ok=0; done
            [ "$ok" -eq 0 ] || fail "$file: includes $include, the engine's own header"
        fi
    done
    case $file in
    sandbox/game/* | sandbox/world/* | sandbox/recorder.*)
        if grep -nE '\bS\(\)|\bServerState\b|\bg_server\b' "$file" >/dev/null; then
            fail "$file: reaches the server's state: $(grep -nE '\bS\(\)|\bServerState\b|\bg_server\b' "$file" | head -1)"
        fi
        ;;
    sandbox/host/*)
        if grep -nE "\b(sv|S\(\))\.($engine_fields)\b" "$file" >/dev/null; then
            fail "$file: reads the engine's state: $(grep -nE "\b(sv|S\(\))\.($engine_fields)\b" "$file" | head -1)"
        fi
        ;;
    sandbox/engine/* | sandbox/fs/*)
        if grep -nE "\b(sv|S\(\))\.($host_fields)\b" "$file" >/dev/null; then
            fail "$file: reads the host's state: $(grep -nE "\b(sv|S\(\))\.($host_fields)\b" "$file" | head -1)"
        fi
        ;;
    esac
done

if [ "$failures" -gt 0 ]; then
    echo "$failures reach(es) across the sandbox's parts" >&2
    exit 1
fi
echo "the sandbox's parts meet only through their interfaces"
