#!/usr/bin/env bash
# Builds and tests every lane this machine can serve: native (64-bit debug), i386 (the 32-bit
# release a Linux server loads) and win32 (the Windows release, cross-built with MinGW-w64, its
# tests run under Wine); then builds the two release packages and checks their layout; then
# the reliability lane (scripts/reliability.sh). First scripts/setup.sh installs, as root, what
# a lane lacks; a lane that still cannot run is skipped with the reason.
#
# Each lane prints what it builds, one short report of its build and tests and the output of
# its failing tests; its whole log is kept in build/logs/LANE.log. The summary at the end names
# every failed test with its lane. With --verbose the logs are also shown as they are written.
# Exit status 0 when every lane that ran passed.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  "") ;;
  -v | --verbose) lane_verbose=yes ;;
  *) echo "usage: $0 [--verbose]" >&2; exit 2 ;;
esac

source scripts/setup.sh
source scripts/lane.sh
source scripts/reliability.sh

started=$SECONDS
setup_install

# skip_unless_ready LANE: notes the lane as skipped, with what it lacks, when it cannot run.
skip_unless_ready() {
  local what
  what=$(lane_missing "$1")
  [ -n "$what" ] || return 0
  echo "== $1: skipped: it needs $what; scripts/setup.sh installs it when run as root"
  lane_note "$1" skipped "needs $what"
  return 1
}

if skip_unless_ready native; then
  run_lane native "the plugin, the sandbox and the tests, 64-bit debug build" || true
fi
if skip_unless_ready i386; then
  run_lane i386 "the Linux server's plugin (32-bit release) with the sandbox and the tests" || true
fi
if skip_unless_ready win32; then
  run_lane win32 "the Windows server's plugin (32-bit release, MinGW-w64) with the sandbox and the tests, run under Wine" ||
    true
  # Wine's server lingers a few seconds after the last test; wait for it to end.
  if [ -x build/win32/wine-run.sh ]; then build/win32/wine-run.sh --wait || true; fi
fi

# The release packages, built afresh, when the two release lanes passed here.
echo "== packages: the two release archives, from fresh i386 and win32 builds (scripts/package.sh)"
if lane_passed i386 && lane_passed win32; then
  start=$SECONDS
  : >build/logs/packages.log
  if scripts/package.sh 2>&1 | lane_to_log build/logs/packages.log; then
    echo "   built and checked in $((SECONDS - start)) s:"
    sed -n '/^== packages (version/,$p' build/logs/packages.log | tail -n +2
    lane_note packages passed "$(sed -n 's/^== packages (version \(.*\)):$/version \1/p' build/logs/packages.log)"
  else
    echo "   FAILED after $((SECONDS - start)) s; the end of its output:"
    tail -n 30 build/logs/packages.log | sed 's/^/   | /'
    lane_note packages FAILED "scripts/package.sh (log: build/logs/packages.log)"
  fi
  echo "   log: build/logs/packages.log"
else
  echo "   skipped: they need the i386 and win32 lanes to have run and passed"
  lane_note packages skipped "needs the i386 and win32 lanes to have passed"
fi

if skip_unless_ready reliability; then
  reliability_lane || true
fi

rc=0
lane_summary "all of it took $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s" || rc=1
exit $rc
