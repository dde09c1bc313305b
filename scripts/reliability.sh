#!/usr/bin/env bash
# The reliability lane: the whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset "asan"), then every fuzz target (preset "fuzz") for a
# bounded time each, all at once, from its seed corpus in fuzz/corpus. Any sanitizer report,
# failing test or fuzz finding fails the lane; each target's executions and findings are
# printed at the end. Before its timed run, each target's memory is checked to stay flat over
# repeated passes of its seed corpus. QUORBEX_FUZZ_SECONDS sets the time per target (default
# 60), QUORBEX_FUZZ_PASSES the passes of the memory check (default 10). Exit status:
# 0 passed, 1 failed, 2 skipped (no clang with libFuzzer: scripts/setup.sh installs it as root).
# scripts/test.sh sources this file and calls reliability_lane.

reliability_targets=(console hooks entities map pak)

# The fuzz targets, built and run; their outcome goes to the summary as the lane "fuzz".
fuzz_lane() {
  local seconds=${QUORBEX_FUZZ_SECONDS:-60} passes=${QUORBEX_FUZZ_PASSES:-10} log out t i rc runs findings
  local status=0 start resident flat
  log=$(lane_log fuzz)
  echo "== fuzz: the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan), a memory check of ${passes} passes, then ${seconds} s each (preset fuzz)"
  : >"$log"
  lane_build fuzz || return 1
  out=$PWD/build/fuzz/runs
  rm -rf "$out"
  mkdir -p "$out"
  start=$SECONDS
  local pids=()
  for t in "${reliability_targets[@]}"; do
    mkdir -p "$out/$t/corpus" "$out/$t/findings"
    # Per target, all at once: first the memory check (the seed corpus $passes times over, with
    # AddressSanitizer's quarantine off: its fixed fill would read as growth), then the timed
    # run. New inputs go to the run's own corpus; the seeds in the repository are only read.
    # Paths are absolute: each target works in a folder of its own.
    (
      QUORBEX_FUZZ_PASSES=$passes ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0" \
        "$PWD"/build/fuzz/fuzz/fuzz_"$t" "$PWD"/fuzz/corpus/"$t" >"$out/$t/memory.log" 2>&1 || true
      unset QUORBEX_FUZZ_PASSES  # set, it turns a target's run into the check
      exec "$PWD"/build/fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$out/$t/findings/" \
        "$out/$t/corpus" "$PWD"/fuzz/corpus/"$t" >"$out/$t/log" 2>&1
    ) &
    pids+=($!)
  done
  for i in "${!reliability_targets[@]}"; do
    t=${reliability_targets[$i]}
    rc=0
    wait "${pids[$i]}" || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t/log" | tail -n 1)
    findings=$(find "$out/$t/findings" -type f | wc -l)
    resident=$(sed -n 's/^memory check: pass [0-9]* of .*: resident \([0-9]*\) KiB.*/\1/p' "$out/$t/memory.log")
    flat=$(grep -c "^memory check passed" "$out/$t/memory.log" || true)
    echo "   fuzz_$t: memory $(echo "$resident" | head -n 1) KiB after the first pass, $(echo "$resident" | tail -n 1)" \
      "KiB after the last; ${runs:-?} executions, $findings findings (exit status $rc)"
    { echo "==== fuzz_$t: memory check"; cat "$out/$t/memory.log"; echo "==== fuzz_$t"; cat "$out/$t/log"; } >>"$log"
    if [ "$flat" -ne 1 ]; then
      status=1
      grep -E "FINDING|ERROR|SUMMARY" "$out/$t/memory.log" | head -n 20 | sed 's/^/   | /' || true
      echo "   memory check log: $out/$t/memory.log"
      lane_note fuzz FAILED "fuzz_$t: its memory grew over the passes of its corpus ($out/$t/memory.log)"
    fi
    if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
      status=1
      grep -E "FINDING|ERROR|SUMMARY|runtime error" "$out/$t/log" | head -n 20 | sed 's/^/   | /' || true
      echo "   log: $out/$t/log; inputs: $out/$t/findings/"
      lane_note fuzz FAILED "fuzz_$t: $findings findings, exit status $rc (inputs: $out/$t/findings/)"
    fi
  done
  echo "   ran in $((SECONDS - start)) s"
  echo "   log: $log"
  [ "$status" -ne 0 ] ||
    lane_note fuzz passed "${#reliability_targets[@]} targets, memory flat over ${passes} passes, ${seconds} s each, no findings"
  return $status
}

reliability_lane() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  local status=0
  run_lane asan "the plugin, the sandbox and the tests under AddressSanitizer and UBSan (clang)" || status=1
  fuzz_lane || status=1
  return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  source scripts/setup.sh
  source scripts/lane.sh
  missing=$(lane_missing reliability)
  if [ -n "$missing" ]; then
    echo "reliability: skipped: it needs $missing (scripts/setup.sh installs it as root)" >&2
    exit 2
  fi
  rc=0
  reliability_lane || rc=1
  lane_summary || rc=1
  exit $rc
fi
