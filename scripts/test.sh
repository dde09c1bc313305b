#!/usr/bin/env bash
# Builds and tests every lane this machine can serve: native (64-bit debug) and i386 (the
# 32-bit release a Linux server loads). As root it installs what a lane lacks; otherwise it
# says which lane it skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
skipped=()
failed=()

have_multilib() {
  printf 'int main(){}\n' | g++ -m32 -x c++ - -o /tmp/quorbex-m32-probe.$$ >/dev/null 2>&1
  local ok=$?
  rm -f /tmp/quorbex-m32-probe.$$
  return $ok
}

install_packages() {
  if [ "$(id -u)" -ne 0 ]; then return 1; fi
  echo "== installing $* with apt-get"
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$@" >/dev/null 2>&1 ||
    { DEBIAN_FRONTEND=noninteractive apt-get update >/dev/null 2>&1 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y "$@" >/dev/null 2>&1; }
}

run_lane() {
  local lane=$1
  echo "== lane $lane: configure and build"
  cmake --preset "$lane" >/dev/null
  cmake --build --preset "$lane" -j "$jobs"
  echo "== lane $lane: test"
  if ! ctest --preset "$lane" -j "$jobs"; then failed+=("$lane"); fi
}

run_lane native

if ! have_multilib; then
  install_packages g++-multilib || true
fi
if have_multilib; then
  run_lane i386
else
  skipped+=("i386 (g++ -m32 does not work: install g++-multilib, or run this as root)")
fi

for s in "${skipped[@]+"${skipped[@]}"}"; do echo "SKIPPED lane: $s"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED lanes: ${failed[*]}"
  exit 1
fi
echo "All lanes that ran passed."
