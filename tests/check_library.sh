#!/bin/sh
# Checks the built Linux plugin library as a real server will meet it:
# - it exports exactly the six entry points and nothing else;
# - it needs no C++ runtime or libgcc_s from the system: only libc, libm and libdl;
# - it has no text relocations and does not ask for an executable stack;
# - on the i386 lane, it is a 32-bit x86 library, as the server is a 32-bit process;
# - on the i386 lane, every plugin source was compiled with -mincoming-stack-boundary=2 (read
#   from the build's compile commands), since the engine may call in on a 4-byte aligned stack;
# - the highest GLIBC symbol version it needs is printed; on the i386 lane (the release) it may
#   not pass $max_glibc, so that the plugin keeps loading on older servers. The 64-bit native
#   lane, which no server loads, starts at newer versions (memcpy@GLIBC_2.14) and is not held.
# Usage: check_library.sh LIBRARY [LANE] [compile_commands.json]
set -u
lib="$1"
lane="${2:-native}"
commands="${3:-}"
# GLIBC_2.7 brings the C99 scanf family (__isoc99_sscanf); nothing the plugin does needs newer.
max_glibc="2.7"
fail=0

# Every defined dynamic symbol counts, whatever its kind (function, data, weak, unique).
exports=$(nm -D --defined-only "$lib" | awk 'NF == 3 {print $3}' | sort | tr '\n' ' ')
want="GetEngineFunctions GetEntityAPI2 GiveFnptrsToDll Meta_Attach Meta_Detach Meta_Query "
if [ "$exports" != "$want" ]; then
  echo "FAIL: exported symbols are: $exports"
  echo "      expected exactly:     $want"
  fail=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for lib_needed in $needed; do
  case "$lib_needed" in
    libc.so.6|libm.so.6|libdl.so.2) ;;
    *) echo "FAIL: needs $lib_needed (only libc, libm and libdl are allowed)"; fail=1 ;;
  esac
done

if readelf -d "$lib" | grep -q TEXTREL; then
  echo "FAIL: the library has text relocations"
  fail=1
fi

stack=$(readelf -lW "$lib" | awk '$1 == "GNU_STACK" {print $(NF-1)}')
if [ "$stack" != "RW" ]; then
  echo "FAIL: the stack segment's flags are '$stack', expected RW (no executable stack)"
  fail=1
fi

if [ "$lane" = "i386" ]; then
  class=$(readelf -h "$lib" | sed -n 's/^ *Class: *//p')
  machine=$(readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
  if [ "$class" != "ELF32" ] || [ "$machine" != "Intel 80386" ]; then
    echo "FAIL: the library is $class $machine, expected ELF32 Intel 80386"
    fail=1
  fi
  if [ -z "$commands" ] || [ ! -f "$commands" ]; then
    echo "FAIL: no compile commands to check the stack alignment flag against ($commands)"
    fail=1
  else
    # CMake writes each entry's "command" line before its "file" line; the plugin's objects
    # are those of the target "quorbex".
    report=$(awk '
      /"command":/ { cmd = $0 }
      /"file":/ && index(cmd, "CMakeFiles/quorbex.dir/") > 0 {
        n++
        if (index(cmd, "-mincoming-stack-boundary=2") == 0) { bad++; print "FAIL: built without -mincoming-stack-boundary=2: " $0 }
      }
      END { printf "checked %d plugin sources\n", n; if (n == 0 || bad > 0) exit 1 }' "$commands") || fail=1
    echo "lane $lane: stack alignment: $report"
  fi
fi

glibc=$(objdump -T "$lib" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n -u | tail -n 1)
echo "lane $lane: exports: $exports"
echo "lane $lane: needed: $needed"
if [ "$lane" = "i386" ]; then
  echo "lane $lane: highest C library version needed: GLIBC_${glibc:-none} (at most GLIBC_$max_glibc allowed)"
else
  echo "lane $lane: highest C library version needed: GLIBC_${glibc:-none}"
fi
if [ "$lane" = "i386" ] && [ -n "$glibc" ]; then
  highest=$(printf '%s\n%s\n' "$glibc" "$max_glibc" | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
  if [ "$highest" != "$max_glibc" ]; then
    echo "FAIL: needs GLIBC_$glibc, newer than GLIBC_$max_glibc; these symbols need it:"
    objdump -T "$lib" | grep "GLIBC_$glibc" | awk '{print "      " $NF}'
    fail=1
  fi
fi
exit $fail
