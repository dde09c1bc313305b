# The lane runner of scripts/test.sh and scripts/reliability.sh (sourced, not run): builds a
# preset and runs its tests with the output kept in build/logs/LANE.log, and prints a short
# report: what was built, how long it took, the tests run, passed, failed and skipped (with the
# reasons, one line for each group of skips), then the whole output of each failing test.
# Each lane's outcome is added to lane_results, one line "LANE<TAB>STATUS<TAB>WHAT", for the
# summary that lane_summary prints at the end.
set -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/build_errors.sh"

lane_jobs=$(nproc 2>/dev/null || echo 2)
lane_results=()
# At most this many failing tests have their output printed; the rest are in the log.
lane_shown_failures=20

lane_log() { echo "build/logs/$1.log"; }

# With lane_verbose=yes (scripts/test.sh --verbose) everything a lane writes to its log is also
# shown as it comes.
lane_verbose=${lane_verbose:-no}
lane_to_log() {
  if [ "$lane_verbose" = yes ]; then tee -a "$1"; else cat >>"$1"; fi
}

# lane_note LANE STATUS WHAT: one line for the summary.
lane_note() { lane_results+=("$1"$'\t'"$2"$'\t'"$3"); }

# lane_build LANE: configures and builds the preset; on failure prints the build's errors.
lane_build() {
  local lane=$1 log start
  log=$(lane_log "$lane")
  start=$SECONDS
  if { cmake --preset "$lane" 2>&1 | lane_to_log "$log"; } && { cmake --build --preset "$lane" -j "$lane_jobs" 2>&1 | lane_to_log "$log"; }; then
    echo "   built in $((SECONDS - start)) s"
    return 0
  fi
  echo "   build FAILED after $((SECONDS - start)) s; its errors:"
  show_build_errors "$log"
  echo "   log: $log"
  lane_note "$lane" FAILED "the build (log: $log)"
  return 1
}

# lane_parse LASTTEST: one line per test of CTest's full record of a run:
#   NAME<TAB>passed|failed|skipped<TAB>REASON-OR-STAGE
# A skip's reason is what GoogleTest printed after "Skipped". A test process that died or hung
# is given the last "[stage]" line it printed (tests/support/fixture.cpp) and, under Wine, the
# wrapper's report of how Wine ended (cmake/wine-run.sh.in).
lane_parse() {
  awk '
    /^[0-9]+\/[0-9]+ Testing: / {
      name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
      inout = 0; reason = ""; stage = ""; ended = ""; skipping = 0; verdict = ""; next }
    /^Output:$/ { inout = 1; getline; next }
    /^<end of output>$/ { inout = 0; next }
    inout && /^\[stage\] / { stage = substr($0, 9); next }
    inout && /: Skipped$/ { skipping = 1; next }
    inout && /^\[  SKIPPED \]/ { skipping = 0; next }
    inout && skipping { reason = reason (reason == "" ? "" : " ") $0; next }
    inout && /^wine-run: / { ended = substr($0, 11); next }
    inout && /^\[  PASSED  \] 1 test\.$/ { verdict = "passed"; next }
    inout && /^\[  FAILED  \] / { verdict = "failed"; next }
    /^Test Passed\.$/ { print name "\tpassed\t"; next }
    /^Skip regular expression found in output/ { print name "\tskipped\t" (reason == "" ? "no reason given" : reason); next }
    /^Test Failed\.$/ {
      # A test that failed by its own checks says why in its output; for a process that died
      # (or hung) the stage it was in is named.
      what = ""
      if (verdict != "failed" && stage != "")
        what = (verdict == "passed" ? "after the test passed; " : "") "died in stage: " stage
      if (ended != "") what = what (what == "" ? "" : "; ") ended
      print name "\tfailed\t" what; next }
  ' "$1"
}

# lane_output LASTTEST NAME: the whole output of one test.
lane_output() {
  awk -v want="$2" '
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
    /^Output:$/ && name == want { show = 1; getline; next }
    /^<end of output>$/ { show = 0; next }
    show { print }
  ' "$1"
}

# lane_test LANE: runs the preset's tests and reports them.
lane_test() {
  local lane=$1 log dir start rc=0 out parsed
  log=$(lane_log "$lane")
  dir=build/$lane
  start=$SECONDS
  out=$(mktemp /tmp/quorbex-ctest.XXXXXX)
  # A record left by an earlier run must not pass for this one's.
  rm -f "$dir/Testing/Temporary/LastTest.log"
  if [ "$lane_verbose" = yes ]; then
    ctest --preset "$lane" -j "$lane_jobs" 2>&1 | tee "$out" || rc=$?
  else
    ctest --preset "$lane" -j "$lane_jobs" >"$out" 2>&1 || rc=$?
  fi
  local seconds=$((SECONDS - start))
  cat "$out" >>"$log"
  parsed=$(mktemp /tmp/quorbex-tests.XXXXXX)
  [ -f "$dir/Testing/Temporary/LastTest.log" ] && lane_parse "$dir/Testing/Temporary/LastTest.log" >"$parsed"
  local total passed failed skipped notrun
  total=$(wc -l <"$parsed")
  passed=$(awk -F'\t' '$2 == "passed"' "$parsed" | wc -l)
  failed=$(awk -F'\t' '$2 == "failed"' "$parsed" | wc -l)
  skipped=$(awk -F'\t' '$2 == "skipped"' "$parsed" | wc -l)
  # Tests CTest did not start: disabled in this lane, or a missing requirement.
  notrun=$(sed -n '/^The following tests did not run:/,/^$/p' "$out" | grep -E '^\s+[0-9]+ - ' | grep -v '(Skipped)$' || true)
  echo "   $total tests in $seconds s: $passed passed, $failed failed, $skipped skipped"
  awk -F'\t' '$2 == "skipped" { n[$3]++ } END { for (r in n) printf "     %d skipped: %s\n", n[r], r }' "$parsed" | sort -k1,1nr
  if [ -n "$notrun" ]; then
    echo "$notrun" | sed -E 's/^\s+[0-9]+ - (.*) \((.*)\)$/     not run (\2): \1/'
  fi
  # A run that ended abnormally (no test record, or CTest itself failed) is shown as it ended.
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "   ctest failed (exit status $rc) with no failing test; its last lines:"
    tail -n 20 "$out" | sed 's/^/   | /'
    lane_note "$lane" FAILED "ctest exit status $rc (log: $log)"
  fi
  # Each failing test: its kind as CTest words it (Failed, SEGFAULT, Timeout, ...), then its output.
  local name kind what shown=0
  while IFS=$'\t' read -r name _ what; do
    kind=$(grep -F -- " - $name (" "$out" | sed -n '/^\s*[0-9]* - /{s/.*(\([^()]*\))$/\1/p;q}')
    kind=${kind:-Failed}
    lane_note "$lane" FAILED "$name: $kind${what:+ ($what)}"
    shown=$((shown + 1))
    if [ "$shown" -le "$lane_shown_failures" ]; then
      echo "   --- FAILED $name: $kind${what:+ ($what)}; its output:"
      lane_output "$dir/Testing/Temporary/LastTest.log" "$name" | sed 's/^/   | /'
    fi
  done < <(awk -F'\t' '$2 == "failed"' "$parsed")
  [ "$shown" -le "$lane_shown_failures" ] ||
    echo "   (the output of $((shown - lane_shown_failures)) more failing tests is in the log)"
  {
    echo "==== the whole record of the run (CTest's LastTest.log)"
    cat "$dir/Testing/Temporary/LastTest.log" 2>/dev/null || true
  } >>"$log"
  echo "   log: $log"
  rm -f "$out" "$parsed"
  if [ "$rc" -ne 0 ] || [ "$failed" -ne 0 ]; then return 1; fi
  lane_note "$lane" passed "$passed of $total tests passed, $skipped skipped"
  return 0
}

# run_lane LANE WHAT: the lane's build and tests, under a heading that says what it builds.
run_lane() {
  local lane=$1 what=$2
  echo "== $lane: $what (preset $lane)"
  mkdir -p build/logs
  : >"$(lane_log "$lane")"
  lane_build "$lane" || return 1
  lane_test "$lane"
}

lane_passed() {
  local line
  for line in "${lane_results[@]+"${lane_results[@]}"}"; do
    [[ "$line" == "$1"$'\t'passed$'\t'* ]] && return 0
  done
  return 1
}

# lane_summary [NOTE]: each lane's outcome, every failed test named with its lane; false when a
# lane failed.
lane_summary() {
  local line lane status what failures=0 lanes=()
  echo "== summary${1:+ ($1)}"
  for line in "${lane_results[@]+"${lane_results[@]}"}"; do
    IFS=$'\t' read -r lane status what <<<"$line"
    printf '   %-12s %-8s %s\n' "$lane" "$status" "$what"
    if [ "$status" = FAILED ]; then
      failures=$((failures + 1))
      [[ " ${lanes[*]-} " == *" $lane "* ]] || lanes+=("$lane")
    fi
  done
  [ "$failures" -eq 0 ] || echo "FAILED: $failures failure(s), in the lanes ${lanes[*]}"
  return $((failures > 0))
}
