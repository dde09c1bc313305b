#!/usr/bin/env bash
# Runs every benchmark and writes BENCHMARKS.md afresh from what this run measured, so that no
# figure in it is older than the code it describes:
#
#   bench/report.sh [--lane LANE] [--output FILE]    (defaults: i386, BENCHMARKS.md)
#
# It builds the lane's benchmark program (the i386 lane is the release a Linux server loads),
# runs every timing (quorbex_bench --tsv) and every instruction count (bench/callgrind.sh), and
# prints each figure beside the command that reproduces it. Every comparison is taken in the
# same run: the null plugin, the plain loop and cp are measured by the same program, in turn
# with Quorbex. About four minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

lane=i386
output=BENCHMARKS.md
while [ $# -gt 0 ]; do
  case "$1" in
    --lane) lane=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--lane native|i386] [--output FILE]" >&2; exit 2 ;;
  esac
done
command -v valgrind >/dev/null || { echo "report.sh: valgrind is not installed" >&2; exit 2; }

bench=build/$lane/bench/quorbex_bench
echo "report.sh: building the $lane lane's benchmark" >&2
cmake --preset "$lane" >/dev/null
cmake --build --preset "$lane" --target quorbex_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date -u '+%d %b %Y, %H:%M')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "report.sh: timings (quorbex_bench --tsv)" >&2
"$bench" --tsv >"$work/timings.tsv"
echo "report.sh: instruction counts (bench/callgrind.sh)" >&2
bench/callgrind.sh "$bench" >"$work/callgrind.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
finished=$(date -u '+%H:%M')

# The figures of one benchmark as a table: what, value and unit, note. Values of 1000 and more
# are whole numbers with thinned thousands; smaller ones keep four significant digits.
table() {
  printf '| | value | |\n|---|---:|---|\n'
  awk -F'\t' -v group="$1" '
    function thin(v,    s, out) {
      s = sprintf("%.0f", v); out = ""
      while (length(s) > 3) { out = " " substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out
    }
    $1 == group {
      v = $3 + 0
      shown = (v >= 1000 || v <= -1000) ? thin(v) : sprintf("%.4g", v)
      what = $2; gsub(/\|/, "\\|", what); note = $5; gsub(/\|/, "\\|", note)
      if (sub(/^  +/, "", what)) what = "· " what
      printf "| %s | %s %s | %s |\n", what, shown, $4, note
    }' "$work/timings.tsv"
}

# The part of callgrind.sh's report that starts at a line beginning with the given text and
# runs to the next unindented line.
counts() {
  printf '```\n'
  awk -v head="$1" 'index($0, head) == 1 { on = 1; print; next } on && /^[^ ]/ { on = 0 } on { print }' \
    "$work/callgrind.txt"
  printf '```\n'
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
mem=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
system="$(. /etc/os-release && echo "$PRETTY_NAME"), Linux $(uname -r)"
compiler=$(g++ --version | head -n 1)
vg=$(valgrind --version)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo "not a git checkout")
dirty=$([ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] && echo " (with uncommitted changes)" || true)
run="build/$lane/bench/quorbex_bench"

{
cat <<EOF
# Benchmarks: what Quorbex costs a running server

Written by \`bench/report.sh\` from one run of every benchmark on $started-$finished UTC, at
commit $commit$dirty, in the $lane lane: do not edit the figures by hand, run the script again.
Every figure comes from \`quorbex_bench\` (in \`bench/\`), which loads the real plugin library into
the sandbox (a simulated listen server, \`sandbox/\`) exactly as Metamod does, and weighs it against
a baseline taken in the same process and the same run: the same server with no plugin, with the
*null plugin* (\`tests/fixtures/plugins/null_plugin.cpp\`: Quorbex's two hook tables, every hook
empty but for reporting \`MRES_IGNORED\`), or a plain program doing the same file work. Timings are
the best of several rounds, the variants taking turns; instruction counts come from valgrind's
callgrind (\`bench/callgrind.sh\`) and repeat exactly from run to run, whatever else the machine
is doing.

| | |
|---|---|
| lane | $lane ($( [ "$lane" = i386 ] && echo "32-bit Release, the file a Linux server loads" || echo "64-bit Debug, unoptimised: its figures say little about a server")) |
| CPU | $(nproc) cores, $cpu |
| memory | $mem |
| system | $system, $compiler, $vg |
| load average (1, 5, 15 min) | $load_before before the run, $load_after after it |

Reproduce everything: \`bench/report.sh\` (this file), or one part: \`$run --only NAME\`
(NAME: hooks, frame, bots, logfile, listing, extract, memory, outbox) and \`bench/callgrind.sh $run\`.
CI runs one short round of each (\`ctest -R bench.smoke\`), which checks that it works, not what
it measures. The console variable list of every benchmark server holds 415 variables, as an
engine's does (the sandbox engine's 8, 200 registered before the plugin, its own and 200 after);
the benchmarks count the lookups by name the plugin makes, by routing the engine's
\`pfnCVarGetFloat\` and \`pfnCVarGetString\` through counters.

## 1. Hook overhead with tracing off

With every tracing variable at 0, a hooked call costs Quorbex its result, the test of its one
console variable (the \`value\` of the engine's record for the name, compared as an integer, with
no x87 compare) and a return: the traced path is a function of its own, reached by a jump only
when the variable may ask for the line, so the hook has no stack frame, no register saves and no
stack realignment. Three calls: a game-DLL call (\`pfnThink\` of a monster, as the engine makes it
through the host), an engine message call (a small user message the game sends: begin, four
bytes, end, that is six hooked calls) and the local player's \`pfnUpdateClientData\` with nothing
queued, which the engine makes for each packet it builds for that player (the outbox counts its
bytes from one packet to the next there). Goal: each hook at most 8 instructions more than the null
plugin's (goal 5), whole calls through the host, in the i386 lane.

Instructions per hooked call (\`bench/callgrind.sh $run\`; "own code" is what runs inside the
loaded library, "whole" every instruction of the call: host routing, plugin, engine, game):

EOF
counts "game-DLL call (pfnThink)"
counts "engine message call"
counts "game-DLL call (pfnUpdateClientData"
cat <<EOF

Timings, nanoseconds per hooked call (\`$run --only hooks\`; a difference of timings this small is
within the timer's noise, which is why the goal is counted in instructions):

EOF
table hooks
cat <<EOF

## 2. A full server frame

1000 monsters think every frame and are linked (each moves one unit, so the engine has the game
set its collision box and links it into its area nodes again), 32 clients are connected (one the local player, from loopback), no log
file. Goal: the frame rate with tracing off at least 0.95 of the null plugin's, in instructions
as in time.

Instructions per frame (\`bench/callgrind.sh $run\`, ten frames):

EOF
counts "server frame"
cat <<EOF

Frames per second (\`$run --only frame\`, best of 5 rounds of 100 frames; the sandbox's records
are emptied between frames, outside the timing):

EOF
table frame
cat <<EOF

### Moving bots on a crowded level

32 bots (fake clients) walk among 1000 monsters on a floor under a ceiling (a grid 128 units
apart), each given one \`pfnRunPlayerMove\` a frame of 100 ms, as a bot plugin moves its bots,
forward at full speed and turning 9 degrees a frame. Each move runs the game's movement
against the monsters near the bot (the physents the engine gathers from its area nodes), so the
bots collide and slide among them; the monsters think as above. The benchmark fails when a bot
does not move. Instructions per frame (\`bench/callgrind.sh $run\`, ten frames):

EOF
counts "moving bots"
cat <<EOF

Frames per second (\`$run --only bots\`, best of 5 rounds of 100 frames):

EOF
table bots
cat <<EOF

## 3. Tracing throughput with a log file

Think lines at \`hook_dispatch 2\` with \`logfile\` set and no local client: each line is printed
on the server console and appended to the file, which is opened (for appending, without
waiting) and closed for each line, as the variable's contract says, so a file moved or removed
while tracing is made anew at the next line and nothing is lost when the process dies right
after a line. Against the cheapest correct way to do only that file work: a plain loop of open
with append, one write of the same tagged line, close (\`$run --only logfile\`, best of 5 rounds
of 20 000 lines; the log's size is checked against every line, and the benchmark fails if a
traced line looks a variable up by name). What remains beyond the plain loop is the line's
formatting and its copy to the server console.

EOF
table logfile
cat <<EOF

## 4. Listing at scale

\`listent\`, \`asearch 10000\` and \`printent\` (of the entity in the middle of the table) on maps of
512, 2048 and 8192 entities in a grid, run by the local player in the middle. The growth
exponent is the least-squares slope of log(cost) over log(entities): 1 is linear. Goals: linear;
\`listent\`'s whole cost (plugin, host and the sandbox's engine) at most 1.1; the plugin at most
4000 instructions an entity line. The plugin's work is counted in instructions (its own code and
the C library routines it calls); it builds each entity line with its own number text (no printf
formatting). The whole cost and the timings hold the engine's line traces too: \`listent\` traces
a line to each entity, and the sandbox's engine, as a real one, links the entities into area
nodes (\`sandbox/world/areas.h\`: a tree of fixed depth over the map's bounds), so a trace tests
only the entities near its line, not every entity of the map. Each node counts the entities
linked under it, by kind (brush entities, solid boxes, the others), so a walk passes over the
parts of the map that hold nothing it looks for: \`listent\`'s traces ignore monsters, so they
read only the brush entities, of which the grid has none.

Instructions (\`bench/callgrind.sh $run\`):

EOF
counts "listing"
cat <<EOF

Timings (\`$run --only listing\`, best of 7 rounds):

EOF
table listing
cat <<EOF

## 5. Extraction

\`extract maps/big.bin maps/copy.bin\` of a 64 MiB file that the engine serves out of
\`valve/pak0.pak\`, against \`cp\` of the same bytes from a plain file into the same game directory,
all warm in the page cache (\`$run --only extract\`, best of 7 rounds). Goal: at most 1.2 times
\`cp\`. The engine's lend (\`pfnLoadFileForMe\`, the only way the plugin can read the engine's file
cache) reads the whole file into a buffer of its own, which a \`cp\` that copies inside the kernel
does not; it is measured alone as well.

EOF
table extract
cat <<EOF

## 6. Memory

Heap allocations: 0 per hooked call and 0 per command, counted exactly by \`tests/alloc_test.cpp\`
(\`ctest --preset $lane -R Allocation\`): every call of the malloc family and of every global
\`operator new\` made from the library's own code counts, for every command and every traced event,
with tracing off, on, with a log file and a local client. No code of the library runs at load (no
static object has a dynamic initialiser: \`ctest -R build.no_static_init\` checks the built
library), so its zeroed storage, nearly all of it the local player's outbox, stays untouched until
used. Goal: resident memory after load within 64 KB of the library's size.

The library's sections and largest static objects, and its resident pages once a server has
loaded and attached it, run a map and a frame with the local player in (\`$run --only memory\`):

EOF
table memory
cat <<EOF

## 7. The local player's outbox

The plugin keeps its own messages to the local player within 1000 bytes of each packet the
engine sends that player, and, to a player that is not the listen server's own (loopback), within
half the rate the engine gives it; what does not fit waits in a queue and goes out with the
following packets. The engine gathers a client's unreliable messages in its datagram (4000 bytes)
from one of its packets to the next; the listen server's own player gets a packet every frame,
any other one (a game on the same machine, \`127.0.0.1:27005\`) at its update rate
(\`cl_updaterate\`, capped by \`sv_maxupdaterate\`, 30) and as its rate allows, so a datagram may
gather many frames. The plugin sees each packet being built (the game's \`UpdateClientData\`, see
1) and counts its bytes from one to the next. A beam is 26 bytes on the wire, so a packet carries
at most 38 beams (988 bytes).

Time to deliver every beam of an \`asearch\` (\`$run --only outbox\`): the local player among info
targets on a grid, \`asearch 10000\` typed at the console (so it runs at the start of a frame)
taking them all, each a box of twelve beams and the player's own box its eye beam too, for each
setting of the player and the server. The time runs on the server's clock, from the command's
frame to the packet that carries the last beam; "bytes/s" is the plugin's over that time. The
benchmark fails when a packet carries more than 1000 bytes of the plugin's, when a datagram is
lost or left out, and when the plugin sends more than half the player's rate. What binds: for
loopback the packet's budget, a packet every frame; for a game on the same machine at the default
rate of 30 000, half of it, whatever the update rate and the frame rate; on a crowded map (entity
updates in every packet) the rate's chokes.

EOF
table outbox
cat <<EOF

Instructions per queued message (\`bench/callgrind.sh $run\`, among 1000 entities, a loopback
player): queueing a beam is an \`asearch\` whose beams are queued less one whose beams all find the
queue full; sending one is the frames that empty a full queue less as many frames with nothing
queued. Sending a beam is nineteen engine calls (begin, eighteen fields, end); "whole" is
dominated by the sandbox's engine, which copies and decodes every message it records.

EOF
counts "outbox"
} >"$output"
echo "report.sh: wrote $output" >&2
