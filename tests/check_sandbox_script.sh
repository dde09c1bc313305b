#!/bin/sh
# Checks what scripts/sandbox.sh tells its user, with cmake and the sandbox program replaced by
# stand-ins in a copy of the script's folder: it says what it builds; a failed build shows the
# compiler's errors (not the progress lines), where the whole log is, and ends with status 1
# without starting anything; a good build starts the program with the options given, in the
# folder the script was started from. It installs nothing where the header and the library the
# build needs are there (a machine with both architectures of libedit-dev, on which dpkg calls
# the name ambiguous), and says what is missing, without root, where they are not.
# Usage: check_sandbox_script.sh SCRIPT
set -u
script=${1:?usage: check_sandbox_script.sh SCRIPT}
dir=$(mktemp -d "${TMPDIR:-/tmp}/quorbex-sandbox-script.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail=0
mkdir -p "$dir/repo/scripts" "$dir/repo/build/native" "$dir/bin" "$dir/start"
cp "$script" "$dir/repo/scripts/sandbox.sh"
cp "$(dirname "$script")/build_errors.sh" "$dir/repo/scripts/"
chmod +x "$dir/repo/scripts/sandbox.sh"
: >"$dir/repo/build/native/build.ninja"
# As on a machine with libedit-dev of both architectures; apt-get and id only note their call.
cat >"$dir/bin/dpkg" <<'STUB'
#!/bin/sh
echo "dpkg-query: error: --status needs a valid package name but 'libedit-dev' is not: ambiguous package name 'libedit-dev' with more than one installed instance" >&2
exit 2
STUB
cat >"$dir/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get called: $*"
STUB
cat >"$dir/bin/id" <<'STUB'
#!/bin/sh
echo "${QUORBEX_STUB_UID:-0}"
STUB
cat >"$dir/bin/c++" <<'STUB'
#!/bin/sh
echo x86_64-linux-gnu
STUB
sysroot=$dir/sysroot
mkdir -p "$sysroot/usr/include/editline" "$sysroot/usr/lib/x86_64-linux-gnu"
: >"$sysroot/usr/include/editline/readline.h"
: >"$sysroot/usr/lib/x86_64-linux-gnu/libedit.so"
export QUORBEX_SYSROOT=$sysroot
# cmake --build fails as Ninja does on a compile error while QUORBEX_STUB_FAIL is set.
cat >"$dir/bin/cmake" <<'STUB'
#!/bin/sh
if [ -n "${QUORBEX_STUB_FAIL:-}" ]; then
  echo "[1/3] Building CXX object CMakeFiles/quorbex.dir/src/state/variables.cpp.o"
  echo "FAILED: CMakeFiles/quorbex.dir/src/entry/plugin.cpp.o"
  echo "src/entry/plugin.cpp:12:1: error: expected ';' before '}' token"
  echo "ninja: build stopped: subcommand failed."
  exit 1
fi
echo "[1/1] Linking CXX executable quorbex-sandbox"
STUB
cat >"$dir/repo/build/native/quorbex-sandbox" <<'STUB'
#!/bin/sh
echo "sandbox started in $PWD with: $*"
STUB
chmod +x "$dir/bin/dpkg" "$dir/bin/apt-get" "$dir/bin/id" "$dir/bin/c++" "$dir/bin/cmake" \
  "$dir/repo/build/native/quorbex-sandbox"

out=$(cd "$dir/start" && PATH="$dir/bin:$PATH" QUORBEX_STUB_FAIL=1 "$dir/repo/scripts/sandbox.sh" --step 2>&1)
status=$?
expect() {  # expect WHAT TEXT: the output holds the line TEXT
  if ! printf '%s\n' "$out" | grep -qxF -- "$2"; then
    echo "FAIL: $1: no line '$2' in:"
    printf '%s\n' "$out" | sed 's/^/  | /'
    fail=1
  fi
}
[ $status -eq 1 ] || { echo "FAIL: a failed build ends with status $status, not 1"; fail=1; }
expect "what it builds" "== building the plugin and quorbex-sandbox (native lane, 64-bit debug, in build/native)"
expect "the failed step" "   | FAILED: CMakeFiles/quorbex.dir/src/entry/plugin.cpp.o"
expect "the compiler's error" "   | src/entry/plugin.cpp:12:1: error: expected ';' before '}' token"
expect "the log" "   log: $dir/repo/build/logs/sandbox-build.log"
if printf '%s\n' "$out" | grep -q '\[1/3\]\|sandbox started\|ninja: build stopped'; then
  echo "FAIL: a failed build shows progress lines or starts the program:"
  printf '%s\n' "$out" | sed 's/^/  | /'
  fail=1
fi

out=$(cd "$dir/start" && PATH="$dir/bin:$PATH" "$dir/repo/scripts/sandbox.sh" --step --fps 10 2>&1)
status=$?
[ $status -eq 0 ] || { echo "FAIL: a good build ends with status $status"; fail=1; }
expect "what it builds" "== building the plugin and quorbex-sandbox (native lane, 64-bit debug, in build/native)"
expect "the program" "sandbox started in $dir/start with: --step --fps 10"
if printf '%s\n' "$out" | grep -q 'Linking'; then
  echo "FAIL: a good build shows its progress lines"
  fail=1
fi
if printf '%s\n' "$out" | grep -q 'apt-get called\|installing\|without libedit'; then
  echo "FAIL: with libedit's header and library there, the script installs or warns:"
  printf '%s\n' "$out" | sed 's/^/  | /'
  fail=1
fi

# Without the library, and not root: nothing installed, one line saying so.
rm "$sysroot/usr/lib/x86_64-linux-gnu/libedit.so"
out=$(cd "$dir/start" && PATH="$dir/bin:$PATH" QUORBEX_STUB_UID=1000 "$dir/repo/scripts/sandbox.sh" 2>&1)
expect "what is missing" "== without libedit-dev lines are read without editing (as root: apt-get install libedit-dev)"
if printf '%s\n' "$out" | grep -q 'apt-get called'; then
  echo "FAIL: not root, the script called apt-get"
  fail=1
fi
[ $fail -eq 0 ] && echo "sandbox.sh: says what it builds, shows a failed build's errors, starts the program, installs only what the build lacks"
exit $fail
