#!/usr/bin/env bash
# The reliability lane: the whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset "asan"), then every fuzz target (preset "fuzz") for a
# bounded time each, all at once, from its seed corpus in fuzz/corpus. Any sanitizer report,
# failing test or fuzz finding fails the lane; each target's executions and findings are
# printed at the end. Before the runs, each target's memory is checked to stay flat over
# repeated passes of its seed corpus. QUORBEX_FUZZ_SECONDS sets the time per target (default
# 60), QUORBEX_FUZZ_PASSES the passes of the memory check (default 10). Exit status:
# 0 passed, 1 failed, 2 skipped (no clang with libFuzzer, and not root to install it).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
seconds=${QUORBEX_FUZZ_SECONDS:-60}
targets=(console hooks entities map pak)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if ! command -v clang++ >/dev/null 2>&1 ||
   ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "== installing clang and its sanitizer runtimes with apt-get"
    DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev >/dev/null 2>&1 ||
      { DEBIAN_FRONTEND=noninteractive apt-get update >/dev/null 2>&1 &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev >/dev/null 2>&1; }
  else
    echo "reliability: clang++ with libFuzzer is missing (install clang and libclang-rt-14-dev)" >&2
    exit 2
  fi
fi

status=0

echo "== lane asan: configure and build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
echo "== lane asan: test"
ctest --preset asan -j "$jobs" || status=1

echo "== fuzz targets: configure and build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

out=$PWD/build/fuzz/runs
rm -rf "$out"
mkdir -p "$out"

# Per target, all at once: first the memory check (the seed corpus QUORBEX_FUZZ_PASSES times
# over, 10 by default, with AddressSanitizer's quarantine off: its fixed fill would read as
# growth), then the timed run.
passes=${QUORBEX_FUZZ_PASSES:-10}
unset QUORBEX_FUZZ_PASSES  # set, it turns a target's run into the check
echo "== fuzz targets: memory check of ${passes} passes, then ${seconds} s each: ${targets[*]}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/$t/corpus" "$out/$t/findings"
  # New inputs go to the run's own corpus; the seeds in the repository are only read. Paths are
  # absolute: each target works in a folder of its own.
  (
    QUORBEX_FUZZ_PASSES=$passes ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0" \
      "$PWD"/build/fuzz/fuzz/fuzz_"$t" "$PWD"/fuzz/corpus/"$t" >"$out/$t/memory.log" 2>&1 || true
    exec "$PWD"/build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$out/$t/findings/" \
      "$out/$t/corpus" "$PWD"/fuzz/corpus/"$t" >"$out/$t/log" 2>&1
  ) &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  resident=$(sed -n 's/^memory check: pass [0-9]* of .*: resident \([0-9]*\) KiB.*/\1/p' "$out/$t/memory.log")
  flat=$(grep -c "^memory check passed" "$out/$t/memory.log" || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t/log" | tail -n 1)
  findings=$(find "$out/$t/findings" -type f | wc -l)
  echo "fuzz_$t: resident $(echo "$resident" | head -n 1) KiB after the first pass, $(echo "$resident" | tail -n 1)" \
    "KiB after the last; ${runs:-?} executions, $findings findings (exit $rc)"
  if [ "$flat" -ne 1 ]; then
    status=1
    grep -E "FINDING|ERROR|SUMMARY" "$out/$t/memory.log" | head -n 20 || true
    echo "   memory check log: $out/$t/memory.log"
  fi
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    grep -E "FINDING|ERROR|SUMMARY|runtime error" "$out/$t/log" | head -n 20 || true
    echo "   log: $out/$t/log; inputs: $out/$t/findings/"
  fi
done

if [ "$status" -ne 0 ]; then echo "reliability lane FAILED"; else echo "reliability lane passed"; fi
exit $status
