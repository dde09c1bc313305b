#!/usr/bin/env bash
# Builds and tests every lane this machine can serve: native (64-bit debug), i386 (the 32-bit
# release a Linux server loads) and win32 (the Windows release, cross-built with MinGW-w64, its
# tests run under Wine); then builds the two release packages and checks their layout. As root
# it installs what a lane lacks with apt-get; otherwise it says which lane it skipped and why.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
skipped=()
failed=()
ran=()
apt_log=build/apt-get.log
mkdir -p build

have_multilib() {
  local probe
  probe=$(mktemp /tmp/quorbex-m32-probe.XXXXXX)
  local ok=0
  printf 'int main(){}\n' | g++ -m32 -x c++ - -o "$probe" >/dev/null 2>&1 || ok=1
  rm -f "$probe"
  return $ok
}

have_mingw() {
  command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 && command -v i686-w64-mingw32-windres >/dev/null 2>&1
}

# Debian's wine runs 32-bit programs only with wine32 (of the i386 architecture) installed.
have_wine32() {
  command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1 || return 1
  if command -v dpkg-query >/dev/null 2>&1; then
    dpkg-query -W -f='${Status}\n' wine32:i386 2>/dev/null | grep -q 'install ok installed'
  fi
}

is_root() { [ "$(id -u)" -eq 0 ]; }

# apt-get install, with an update first when asked (or when the plain install fails). Its
# output goes to $apt_log, whose end is shown when it fails.
install_packages() {
  local update_first=$1
  shift
  is_root || return 1
  local names=() arg
  for arg in "$@"; do [[ "$arg" == -* ]] || names+=("$arg"); done
  echo "== installing ${names[*]} with apt-get (log: $apt_log)"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$update_first" = no ] && apt-get install -y "$@" </dev/null >>"$apt_log" 2>&1; then
    return 0
  fi
  if apt-get update </dev/null >>"$apt_log" 2>&1 && apt-get install -y "$@" </dev/null >>"$apt_log" 2>&1; then
    return 0
  fi
  echo "apt-get failed; the end of its log:"
  tail -n 15 "$apt_log" || true
  return 1
}

run_lane() {
  local lane=$1
  echo "== lane $lane: configure and build"
  ran+=("$lane")
  if ! { cmake --preset "$lane" >/dev/null && cmake --build --preset "$lane" -j "$jobs"; }; then
    failed+=("$lane (build)")
    return
  fi
  echo "== lane $lane: test"
  if ! ctest --preset "$lane" -j "$jobs"; then failed+=("$lane"); fi
}

lane_passed() {
  local lane=$1 f
  [[ " ${ran[*]-} " == *" $lane "* ]] || return 1
  for f in "${failed[@]+"${failed[@]}"}"; do [[ "$f" == "$lane"* ]] && return 1; done
  return 0
}

run_lane native

if ! have_multilib; then
  install_packages no g++-multilib || true
fi
if have_multilib; then
  run_lane i386
elif is_root; then
  skipped+=("i386 (g++ -m32 does not work even after installing g++-multilib; see $apt_log)")
else
  skipped+=("i386 (g++ -m32 does not work: install g++-multilib, or run this as root)")
fi

win32_packages="g++-mingw-w64-i686 wine wine32:i386"
if ! have_mingw || ! have_wine32; then
  if is_root; then
    update_first=no
    if command -v dpkg >/dev/null 2>&1 && ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "== adding the i386 architecture to dpkg, for wine32"
      dpkg --add-architecture i386
      update_first=yes
    fi
    # Wine's recommended packages (fonts, sound, Mono and Gecko helpers) are not needed to run
    # console programs.
    install_packages "$update_first" --no-install-recommends $win32_packages || true
  fi
fi
if have_mingw && have_wine32; then
  run_lane win32
  # Wine's server lingers a few seconds after the last test; wait for it to end.
  if [ -x build/win32/wine-run.sh ]; then build/win32/wine-run.sh --wait || true; fi
elif is_root; then
  skipped+=("win32 (MinGW-w64 or 32-bit Wine missing even after installing $win32_packages; see $apt_log)")
else
  missing=()
  have_mingw || missing+=("MinGW-w64 (g++-mingw-w64-i686)")
  have_wine32 || missing+=("32-bit Wine (wine and wine32:i386, after dpkg --add-architecture i386)")
  skipped+=("win32 (needs ${missing[*]}: install it, or run this as root)")
fi

# The release packages, built afresh from the two release lanes, when both passed here.
if lane_passed i386 && lane_passed win32; then
  echo "== packages"
  if ! scripts/package.sh; then failed+=("packages"); fi
else
  skipped+=("packages (they need the i386 and win32 lanes to have run and passed)")
fi

# The reliability lane: the suite under the sanitizers, and every fuzz target for a minute.
echo "== lane reliability"
rc=0
scripts/reliability.sh || rc=$?
case $rc in
  0) ran+=("reliability") ;;
  2) skipped+=("reliability (clang++ with libFuzzer missing: install clang and libclang-rt-14-dev, or run this as root)") ;;
  *) failed+=("reliability") ;;
esac

for s in "${skipped[@]+"${skipped[@]}"}"; do echo "SKIPPED lane: $s"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED lanes: ${failed[*]}"
  exit 1
fi
echo "All lanes that ran passed: ${ran[*]}."
