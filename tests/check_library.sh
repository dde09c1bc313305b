#!/bin/sh
# Checks the built plugin library: exactly the six entry points exported, no C++ runtime or
# libgcc_s needed from the system, no text relocations; prints the highest GLIBC version needed.
set -u
lib="$1"
lane="${2:-native}"
fail=0

exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
want="GetEngineFunctions GetEntityAPI2 GiveFnptrsToDll Meta_Attach Meta_Detach Meta_Query "
if [ "$exports" != "$want" ]; then
  echo "FAIL: exported symbols are: $exports"
  echo "      expected exactly:     $want"
  fail=1
fi

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for lib_needed in $needed; do
  case "$lib_needed" in
    libc.so.*|libm.so.*|libdl.so.*|ld-linux*.so.*) ;;
    *) echo "FAIL: needs $lib_needed (only libc, libm and libdl are allowed)"; fail=1 ;;
  esac
done

if readelf -d "$lib" | grep -q TEXTREL; then
  echo "FAIL: the library has text relocations"
  fail=1
fi

glibc=$(objdump -T "$lib" | grep -o 'GLIBC_[0-9.]*' | sort -t. -k1,1 -k2,2n -k3,3n -u | tail -n 1)
echo "lane $lane: exports: $exports"
echo "lane $lane: needed: $needed"
echo "lane $lane: highest C library version needed: ${glibc:-none}"
exit $fail
