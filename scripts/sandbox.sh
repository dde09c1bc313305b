#!/usr/bin/env bash
# Builds the native lane if needed and starts the sandbox on the sample level with a local
# player, in the folder this script was started from (file names you type are taken from it;
# the server itself runs in build/native/run). Options are passed on to quorbex-sandbox (see
# --help). Line editing at the terminal needs libedit-dev, which this script installs as root.
# The build's output goes to build/logs/sandbox-build.log; when it fails, its errors are shown.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/build_errors.sh

# What the build looks for: the header and the library of the native lane's own architecture.
# (Asking dpkg for libedit-dev fails on a machine with both architectures of it: the name is
# ambiguous there.) QUORBEX_SYSROOT, for the script's own check, looks below another root.
have_libedit() {
  local root=${QUORBEX_SYSROOT:-} multiarch
  multiarch=$(c++ -print-multiarch 2>/dev/null || true)
  [ -f "$root/usr/include/editline/readline.h" ] &&
    { [ -e "$root/usr/lib/libedit.so" ] || { [ -n "$multiarch" ] && [ -e "$root/usr/lib/$multiarch/libedit.so" ]; }; }
}

configure=()
if [ ! -f build/native/build.ninja ]; then configure=(cmake --preset native); fi
if command -v apt-get >/dev/null && ! have_libedit; then
  if [ "$(id -u)" = 0 ]; then
    echo "== installing libedit-dev, for line editing, history and completion at the sandbox's terminal"
    if (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libedit-dev) >/dev/null; then
      # Configured before: look for the library again.
      configure=(cmake --preset native -U QUORBEX_LIBEDIT -U QUORBEX_LIBEDIT_INCLUDE)
    else
      echo "   could not install it: lines are read without editing"
    fi
  else
    echo "== without libedit-dev lines are read without editing (as root: apt-get install libedit-dev)"
  fi
fi

mkdir -p build/logs
log=build/logs/sandbox-build.log
echo "== building the plugin and quorbex-sandbox (native lane, 64-bit debug, in build/native)"
build_start=$SECONDS
: >"$log"
if ! { [ ${#configure[@]} -eq 0 ] || "${configure[@]}" >>"$log" 2>&1; } ||
   ! cmake --build --preset native --target quorbex-sandbox >>"$log" 2>&1; then
  echo "   build FAILED after $((SECONDS - build_start)) s; its errors:"
  show_build_errors "$log"
  echo "   log: $repo/$log"
  exit 1
fi
echo "   built in $((SECONDS - build_start)) s"
cd "$start"
exec "$repo/build/native/quorbex-sandbox" "$@"
