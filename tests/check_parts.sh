#!/bin/sh
# Checks that the sandbox's parts reach one another only through their interfaces (ROOT is the
# repository):
# - the game DLL, the world, the recorder and the snapshot include only their own files, what
#   they are handed and the SDK (sdk/); the console program the server's interface (sandbox.h),
#   the parts' public headers and the snapshot; no file of the sandbox includes the plugin's;
# - each part's own headers (engine/state.h and engine/shared.h, host/state.h and
#   host/shared.h) are included by that part's files alone (the server, which composes the
#   parts, sees the engine's);
# - only the engine (engine/, with its fs/, and server.cpp) names the engine's state (TheEngine(),
#   EngineState) and only the host (host/) the host's (TheHost(), HostState); only the engine,
#   the host and the composition (sandbox.h) name the server's state (TheServer(), ServerState;
#   nor g_server, the one Server, in the sandbox's other parts); no part reaches another's
#   members through the composition, in any spelling (sv.engine.clients, server.host.plugins);
#   the engine tells the host of its steps only through what it is handed (hostSteps), never
#   by the host's functions.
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
        echo "sandbox/console/ sandbox/snapshot/ sandbox/sandbox.h sandbox/recorder.h sandbox/world/" \
            "sandbox/game/classes.h sandbox/engine/engine.h sandbox/host/host.h sdk/"
        ;;
    sandbox/*) echo "sandbox/ sdk/" ;;
    *) echo "*" ;;
    esac
}

# The files that may include a part's own header, and whose it is.
private_to() {
    case $1 in
    sandbox/engine/state.h | sandbox/engine/shared.h) echo "sandbox/engine/ sandbox/server.cpp" ;;
    sandbox/host/state.h | sandbox/host/shared.h) echo "sandbox/host/" ;;
    *) echo "" ;;
    esac
}
owner_of() {
    case $1 in
    sandbox/engine/*) echo "the engine's" ;;
    sandbox/host/*) echo "the host's" ;;
    esac
}

# Which part a file belongs to, for the names of state it may use.
part_of() {
    case $1 in
    sandbox/engine/* | sandbox/server.cpp) echo engine ;;
    sandbox/host/*) echo host ;;
    sandbox/sandbox.h) echo server ;;
    *) echo other ;;
    esac
}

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
            [ "$ok" -eq 0 ] || fail "$file: includes $include, $(owner_of "$target") own header"
        fi
    done
    part=$(part_of "$file")
    refuse() {  # $1: the pattern, $2: what it reaches
        if grep -nE "$1" "$file" >/dev/null; then
            fail "$file: reaches $2: $(grep -nE "$1" "$file" | head -1)"
        fi
    }
    [ "$part" = engine ] || refuse '\bTheEngine\(\)|\bEngineState\b' "the engine's state"
    [ "$part" = host ] || refuse '\bTheHost\(\)|\bHostState\b' "the host's state"
    case $part in
    engine | host | server) ;;
    *)
        case $file in
        sandbox/*) refuse '\bTheServer\(\)|\bServerState\b|\bg_server\b' "the server's state" ;;
        *) refuse '\bTheServer\(\)|\bServerState\b' "the server's state" ;;  # a test has its Server
        esac
        ;;
    esac
    [ "$part" = engine ] || [ "$part" = server ] || refuse '(\.|->)engine(\.|->)' "the engine's state"
    case $file in
    sandbox/engine/*) refuse '\b(AttachAtMapChange|UnloadPendingPlugins|RouteGameToEngine)\b' \
        "the host's steps, which it is handed (hostSteps)" ;;
    esac
    [ "$part" = host ] || [ "$part" = server ] || refuse '(\.|->)host(\.|->)' "the host's state"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures reach(es) across the sandbox's parts" >&2
    exit 1
fi
echo "the sandbox's parts meet only through their interfaces"
