#!/usr/bin/env bash
# Instructions counted by callgrind (repeatable where timings are not): per hooked call with
# tracing off (a think, a message, the local player's UpdateClientData), and per listing
# command on maps of 512, 2048 and 8192 entities.
#
#   bench/callgrind.sh [path/to/quorbex_bench]     (default: build/native/bench/quorbex_bench)
#
# The benchmark's --callgrind mode runs each hook loop (20000 iterations) and each listing
# command with collection on around it alone, and dumps it under its own name. From each dump:
#   - own code: instructions executed inside the loaded plugin library's own code (the self
#     cost of its object: neither the host's routing nor the engine is in it);
#   - C library: instructions of the C library routines that the plugin's code calls
#     (formatting, string search), inclusive;
#   - lookups: instructions of the engine's console variable lookups that the plugin makes
#     (inclusive cost of its calls of pfnCVarGetFloat and pfnCVarGetString);
#   - whole: every instruction of the loop (host, plugin, engine, game, the loop itself).
# "Beyond the lookup" is whole less lookups less the null plugin's whole, per hooked call.
# Listing: the plugin's own work (own code and its C library calls) per command and per entity
# listed (the command's few fixed lines spread over them), and its growth exponent, the
# least-squares slope of log(instructions) over log(entities), with the whole cost's.
# Frame: the whole instructions of ten server frames of 1000 monsters with Quorbex (tracing off)
# and with the null plugin; their ratio is the frame rate Quorbex leaves, counted in instructions.
# Moving bots: the same of ten frames of 32 bots walking among 1000 monsters.
# Outbox: the plugin's own code to queue one beam (an asearch whose beams are queued, less one
# whose beams all find the queue full), and to send one from the queue at a frame's start (the
# frames that empty a full queue, less as many frames with nothing queued).
set -euo pipefail

bench=${1:-build/native/bench/quorbex_bench}
[ -x "$bench" ] || { echo "callgrind.sh: no benchmark program at $bench" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --callgrind-out-file="$out/cg" \
  "$bench" --callgrind >"$out/stdout" 2>"$out/stderr" || { cat "$out/stderr" >&2; exit 1; }

# One line per dump: label, own code, C library, lookups, whole. The plugin libraries are those
# the host loaded from where they lie: Quorbex and the null plugin.
for dump in "$out"/cg.*; do
  awk -v plugins='/(quorbex_mm_[a-z0-9]+|null_plugin)[.]so$' '
    /^desc: Trigger: Client Request: / { label = $0; sub(/^desc: Trigger: Client Request: /, "", label) }
    /^ob=/ { ob = substr($0, 4); next }
    /^cob=/ { cob = substr($0, 5); next }
    /^cfn=/ { callee = substr($0, 5); next }
    /^calls=/ { inclusive = 1; next }
    /^[0-9+*-]/ {
      n = split($0, f, " "); cost = f[n] + 0
      if (inclusive) {
        inclusive = 0
        target = (cob != "") ? cob : ob
        cob = ""
        if (ob ~ plugins) {
          if (callee ~ /(CVarGet|CountedGet)(Float|String)\(/) lookups += cost
          else if (target ~ /\/lib(c|m)\.so/) libc += cost
        }
        next
      }
      whole += cost
      if (ob ~ plugins) own += cost
      next
    }
    END { if (label != "") printf "%s %.0f %.0f %.0f %.0f\n", label, own, libc, lookups, whole }
  ' "$dump"
done >"$out/costs"

awk '
  FNR == NR { own[$1] = $2; libc[$1] = $3; lookups[$1] = $4; whole[$1] = $5; next }
  $1 == "callgrind" { calls[$2] = $4 * $6 }
  $1 == "callgrind-list" { listed[++nlisted] = $2; entities[$2] = $4 }
  $1 == "callgrind-outbox" && $2 == "queue" { queued = $4; full = $6 }
  $1 == "callgrind-outbox" && $2 == "drain" { drained = $4; frames = $6 }
  $1 == "callgrind-frame" { frameCount[$2] = $4 }
  # The frames counted under the labels NAME-quorbex and NAME-null, per frame.
  function frameblock(name, title,    q, n) {
    q = name "-quorbex"; n = name "-null"
    if (!(frameCount[q] > 0)) return
    printf "%s, instructions per frame:\n", title
    printf "  whole frame, quorbex tracing off             %10.0f\n", whole[q] / frameCount[q]
    printf "  whole frame, null plugin                     %10.0f\n", whole[n] / frameCount[n]
    printf "  quorbex own code                             %10.0f\n", own[q] / frameCount[q]
    printf "  frame rate by instructions, quorbex / null   %10.3f\n", whole[n] / whole[q]
  }
  END {
    split("think message clientdata", kinds, " ")
    names["think"] = "game-DLL call (pfnThink)"
    names["message"] = "engine message call (begin, 4 bytes, end)"
    names["clientdata"] = "game-DLL call (pfnUpdateClientData of the local player, nothing queued)"
    for (k = 1; k <= 3; k++) {
      q = kinds[k] "-quorbex"; n = kinds[k] "-null"
      printf "%s, instructions per hooked call:\n", names[kinds[k]]
      printf "  quorbex own code                             %10.1f\n", own[q] / calls[q]
      printf "  quorbex C library calls                      %10.1f\n", libc[q] / calls[q]
      printf "  null plugin own code                         %10.1f\n", own[n] / calls[n]
      printf "  quorbex lookups (engine)                     %10.1f\n", lookups[q] / calls[q]
      printf "  whole call, quorbex                          %10.1f\n", whole[q] / calls[q]
      printf "  whole call, null plugin                      %10.1f\n", whole[n] / calls[n]
      printf "  quorbex / null plugin (whole)                %10.2f\n", whole[q] / whole[n]
      printf "  quorbex beyond the lookup, less null plugin  %10.1f\n", (whole[q] - lookups[q] - whole[n]) / calls[q]
    }
    frameblock("frame", "server frame (1000 monsters thinking and linked, 32 clients)")
    frameblock("bots", "moving bots frame (32 bots walking among 1000 monsters)")
    if (queued > 0) {
      printf "outbox, instructions per queued message (asearch among 1000 entities):\n"
      printf "  queueing a beam, plugin own code             %10.1f\n", (own["outbox-queue"] - own["outbox-full"]) / queued
      printf "  sending it from the queue, plugin own code   %10.1f\n", (own["outbox-drain"] - own["outbox-idle"]) / drained
      printf "  sending it from the queue, whole             %10.1f\n", (whole["outbox-drain"] - whole["outbox-idle"]) / drained
      printf "  (%d beams queued, %d sent in %d frames)\n", queued, drained, frames
    }
    if (nlisted == 0) exit
    printf "listing, instructions per command (plugin: own code and its C library calls; whole: everything):\n"
    for (i = 1; i <= nlisted; i++) {
      l = listed[i]; name = l; sub(/^list-/, "", name); sub(/-[0-9]+$/, "", name); gsub(/_/, " ", name)
      printf "  %-16s %5d entities  plugin %14.0f  whole %14.0f  plugin per entity %6.0f\n", name, entities[l],
             own[l] + libc[l], whole[l], (own[l] + libc[l]) / entities[l]
      if (!(name in seen)) { seen[name] = 1; order[++norder] = name }
      sx[name] += log(entities[l]); sy[name] += log(own[l] + libc[l]); sw[name] += log(whole[l])
      sxx[name] += log(entities[l]) ^ 2; sxy[name] += log(entities[l]) * log(own[l] + libc[l])
      sxw[name] += log(entities[l]) * log(whole[l]); cnt[name]++
    }
    for (j = 1; j <= norder; j++) {
      m = order[j]; d = cnt[m] * sxx[m] - sx[m] ^ 2
      printf "  %-16s growth exponent: plugin %.3f, whole %.3f\n", m,
             (cnt[m] * sxy[m] - sx[m] * sy[m]) / d, (cnt[m] * sxw[m] - sx[m] * sw[m]) / d
    }
  }
' "$out/costs" "$out/stdout"
