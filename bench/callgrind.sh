#!/usr/bin/env bash
# Instructions per hooked call, counted by callgrind (repeatable where timings are not).
#
#   bench/callgrind.sh [path/to/quorbex_bench]     (default: build/native/bench/quorbex_bench)
#
# The benchmark's --callgrind mode runs each hook loop (20000 iterations) with collection on
# around it alone, and dumps it under its own name. From each dump this script takes:
#   - own code: the instructions executed inside the loaded plugin library's own code (the self
#     cost of its object; the host's routing, the engine and the C library are not in it);
#   - lookups: the instructions of the engine's console variable lookups that the plugin makes
#     (inclusive cost of the calls of pfnCVarGetFloat and pfnCVarGetString);
#   - whole: every instruction of the loop (host, plugin, engine, game, the loop itself).
# "Beyond the lookup" is whole less lookups less the null plugin's whole, per hooked call.
set -euo pipefail

bench=${1:-build/native/bench/quorbex_bench}
[ -x "$bench" ] || { echo "callgrind.sh: no benchmark program at $bench" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --callgrind-out-file="$out/cg" \
  "$bench" --callgrind >"$out/stdout" 2>"$out/stderr" || { cat "$out/stderr" >&2; exit 1; }

# One line per dump: label, own code, lookups, whole.
for dump in "$out"/cg.*; do
  awk '
    /^desc: Trigger: Client Request: / { label = $0; sub(/^desc: Trigger: Client Request: /, "", label) }
    /^ob=/ { ob = substr($0, 4); next }
    /^cfn=/ { callee = substr($0, 5); next }
    /^calls=/ { inclusive = 1; next }
    /^[0-9+*-]/ {
      n = split($0, f, " "); cost = f[n] + 0
      if (inclusive) {
        inclusive = 0
        if (callee ~ /CVarGet(Float|String)\(/ && ob ~ /quorbex-sandbox-/) lookups += cost
        next
      }
      whole += cost
      if (ob ~ /quorbex-sandbox-/) own += cost
      next
    }
    END { if (label != "") printf "%s %d %d %d\n", label, own, lookups, whole }
  ' "$dump"
done >"$out/costs"

awk '
  FNR == NR { own[$1] = $2; lookups[$1] = $3; whole[$1] = $4; next }
  $1 == "callgrind" { calls[$2] = $4 * $6 }
  END {
    split("think message", kinds, " ")
    names["think"] = "game-DLL call (pfnThink)"
    names["message"] = "engine message call (begin, 4 bytes, end)"
    for (k = 1; k <= 2; k++) {
      q = kinds[k] "-quorbex"; n = kinds[k] "-null"
      printf "%s, instructions per hooked call:\n", names[kinds[k]]
      printf "  quorbex own code                 %9.1f\n", own[q] / calls[q]
      printf "  null plugin own code             %9.1f\n", own[n] / calls[n]
      printf "  quorbex lookups (engine)         %9.1f\n", lookups[q] / calls[q]
      printf "  whole call, quorbex              %9.1f\n", whole[q] / calls[q]
      printf "  whole call, null plugin          %9.1f\n", whole[n] / calls[n]
      printf "  quorbex / null plugin (whole)    %9.2f\n", whole[q] / whole[n]
      printf "  quorbex beyond the lookup, less null plugin %9.1f\n", (whole[q] - lookups[q] - whole[n]) / calls[q]
    }
  }
' "$out/costs" "$out/stdout"
