#!/bin/sh
# Checks that the built library runs none of its own code when it is loaded: no static object
# with a dynamic initialiser (the compiler's _GLOBAL__sub_I_ functions, listed in .init_array).
# Such an initialiser runs before the host has handed over anything, and writes the static
# storage it initialises, making those pages resident in every server that loads the plugin,
# where zero-initialised storage stays untouched until it is used.
# Usage: check_static_init.sh LIBRARY
set -u
lib="$1"
found=$(nm "$lib" 2>/dev/null | awk '$3 ~ /^_GLOBAL__sub_I_/ {print $3}' | sort -u)
if ! nm "$lib" >/dev/null 2>&1; then
  echo "FAIL: cannot read the symbols of $lib"
  exit 1
fi
if [ -n "$found" ]; then
  for name in $found; do
    echo "FAIL: $lib has a dynamic initialiser: $name (a static object built by code at load)"
  done
  exit 1
fi
echo "ok: $lib runs no initialiser of its own at load"
