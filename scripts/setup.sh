#!/usr/bin/env bash
# Installs, as root and with apt-get, what a lane of scripts/test.sh needs and this machine
# lacks; each install prints one line: what is installed and why. Without root it installs
# nothing and says what is missing. apt-get's own output goes to build/logs/setup.log.
#
# scripts/test.sh sources this file for its checks: lane_missing LANE prints what LANE lacks
# (nothing when the lane can run).

# The tools every lane builds with.
have_base() {
  command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 && command -v g++ >/dev/null 2>&1 &&
    [ -f /usr/src/googletest/CMakeLists.txt ]
}

have_multilib() {
  local probe ok=0
  probe=$(mktemp /tmp/quorbex-m32-probe.XXXXXX)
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

# Line editing for the sandbox's console (optional: without it lines are read plainly and the
# terminal test is skipped).
have_libedit() { [ -f /usr/include/editline/readline.h ]; }

have_libfuzzer() {
  command -v clang++ >/dev/null 2>&1 &&
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1
}

# The compiler-rt package that goes with the installed clang (or Debian 12's, before clang is in).
clang_rt_package() {
  local major
  major=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  echo "libclang-rt-${major:-14}-dev"
}

# lane_missing LANE: what the lane lacks, in words, with the packages that bring it.
lane_missing() {
  local missing=()
  have_base || missing+=("cmake, ninja, g++ or GoogleTest's sources (cmake ninja-build g++ googletest)")
  case $1 in
    i386) have_multilib || missing+=("a working g++ -m32 (g++-multilib)") ;;
    win32 | packages)
      [ "$1" = packages ] && ! have_multilib && missing+=("a working g++ -m32 (g++-multilib)")
      have_mingw || missing+=("MinGW-w64 (g++-mingw-w64-i686)")
      [ "$1" = packages ] || have_wine32 || missing+=("32-bit Wine (wine and wine32:i386)") ;;
    asan | fuzz | reliability) have_libfuzzer || missing+=("clang++ with libFuzzer (clang $(clang_rt_package))") ;;
  esac
  [ ${#missing[@]} -eq 0 ] || echo "${missing[*]}"
}

setup_log=build/logs/setup.log
setup_updated=no

# apt_install WHY PACKAGE...: installs the packages, printing one line; an update first when the
# package lists are stale or the first try fails.
apt_install() {
  local why=$1
  shift
  echo "setup: installing $* ($why)"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$setup_updated" = no ] && apt-get install -y --no-install-recommends "$@" </dev/null >>"$setup_log" 2>&1; then
    return 0
  fi
  if [ "$setup_updated" = no ]; then
    apt-get update </dev/null >>"$setup_log" 2>&1 || true
    setup_updated=yes
  fi
  if apt-get install -y --no-install-recommends "$@" </dev/null >>"$setup_log" 2>&1; then return 0; fi
  echo "setup: apt-get could not install $* (see $setup_log)"
  return 1
}

setup_install() {
  mkdir -p build/logs
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    local lane what
    for lane in native i386 win32 reliability; do
      what=$(lane_missing "$lane")
      [ -z "$what" ] || echo "setup: not root, nothing installed; the $lane lane lacks $what"
    done
    have_libedit || echo "setup: not root, nothing installed; the sandbox console lacks line editing (libedit-dev), so its terminal test is skipped"
    return 0
  fi
  have_base || apt_install "every lane builds with them" cmake ninja-build g++ googletest || true
  have_libedit || apt_install "the sandbox console's line editing, and the native lane's terminal test" libedit-dev || true
  have_multilib || apt_install "the i386 lane and its package build 32-bit programs with g++ -m32" g++-multilib || true
  have_mingw || apt_install "the win32 lane and its package are cross-built with MinGW-w64" g++-mingw-w64-i686 || true
  if ! have_wine32; then
    if command -v dpkg >/dev/null 2>&1 && ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "setup: adding dpkg's i386 architecture (Wine's 32-bit half, wine32, is an i386 package)"
      dpkg --add-architecture i386
      setup_updated=no
      apt-get update </dev/null >>"$setup_log" 2>&1 || true
      setup_updated=yes
    fi
    # Wine's recommended packages (fonts, sound, Mono and Gecko helpers) are not needed to run
    # console programs.
    apt_install "the win32 lane runs its tests under 32-bit Wine" wine wine32:i386 || true
  fi
  have_libfuzzer ||
    apt_install "the reliability lane builds with clang's sanitizers and libFuzzer" clang "$(clang_rt_package)" || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  setup_install
fi
