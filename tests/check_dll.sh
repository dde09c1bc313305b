#!/bin/sh
# Checks the built Windows plugin library as a real server will meet it:
# - a 32-bit x86 DLL whose export directory names the module quorbex_mm.dll and exports exactly
#   the six entry points, undecorated;
# - GiveFnptrsToDll is __stdcall: the exported code returns with "ret $0x8", popping its two
#   arguments;
# - it imports only system DLLs (no MinGW runtime: libstdc++-6, libgcc_s_*, libwinpthread-1);
# - its version resource describes it as "metamod plugin" and gives the build date as the file
#   and product version: the date the plugin reports as its text version ("Dec 25 2026" is
#   20261225, numerically 2026.12.25.0);
# - every plugin source was compiled with -mincoming-stack-boundary=2.
# Usage: check_dll.sh DLL OBJDUMP OBJCOPY [compile_commands.json]
set -u
dll="$1"
objdump="$2"
objcopy="$3"
commands="${4:-}"
fail=0
headers=$("$objdump" -p "$dll")

format=$("$objdump" -f "$dll" | sed -n 's/.*file format \(.*\)$/\1/p')
if [ "$format" != "pei-i386" ]; then
  echo "FAIL: file format is '$format', expected pei-i386"
  fail=1
fi

module=$(printf '%s\n' "$headers" | sed -n '/The Export Tables/,/Ordinal Base/s/^Name[[:space:]]*[0-9a-f]* \(.*\)$/\1/p')
if [ "$module" != "quorbex_mm.dll" ]; then
  echo "FAIL: the export directory names the module '$module', expected quorbex_mm.dll"
  fail=1
fi

# The names of the [Ordinal/Name Pointer] table, one per line: "[   2] GiveFnptrsToDll".
names=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')
exports=$(printf '%s\n' "$names" | awk 'NF == 2 {print $2}' | sort | tr '\n' ' ')
want="GetEngineFunctions GetEntityAPI2 GiveFnptrsToDll Meta_Attach Meta_Detach Meta_Query "
if [ "$exports" != "$want" ]; then
  echo "FAIL: exported names are: $exports"
  echo "      expected exactly:   $want"
  fail=1
fi
count=$(printf '%s\n' "$headers" | sed -n '/^Number in:/,/Table Addresses/s/^[[:space:]]*Export Address Table[[:space:]]*\([0-9a-f]*\)$/\1/p')
if [ "$count" != "00000006" ]; then
  echo "FAIL: the export address table has $count entries, expected 6"
  fail=1
fi

# GiveFnptrsToDll's code: its export RVA plus the image base; its first return must pop 8 bytes.
index=$(printf '%s\n' "$names" | awk '$2 == "GiveFnptrsToDll" {print $1}')
rva=$(printf '%s\n' "$headers" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
      awk -v i="$index" '{gsub(/[][]/, " ")} $1 == i && /Export RVA/ {print $4}')
base=$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" {print $2}')
if [ -z "$index" ] || [ -z "$rva" ] || [ -z "$base" ]; then
  echo "FAIL: cannot find the code of GiveFnptrsToDll (index '$index', RVA '$rva', base '$base')"
  fail=1
else
  start=$(printf '0x%x' $((0x$base + 0x$rva)))
  stop=$(printf '0x%x' $((0x$base + 0x$rva + 256)))
  ret=$("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$stop" "$dll" |
        grep -m 1 -E '[[:space:]]ret[[:space:]]*(\$0x[0-9a-f]+)?$' | sed 's/.*ret/ret/')
  if [ "$ret" != 'ret    $0x8' ]; then
    echo "FAIL: GiveFnptrsToDll returns with '$ret', not the stdcall 'ret \$0x8'"
    fail=1
  fi
fi

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' | sort -u | tr '\n' ' ')
for imported in $imports; do
  case $(printf '%s' "$imported" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll) ;;
    *) echo "FAIL: imports $imported (only system DLLs are allowed)"; fail=1 ;;
  esac
done
if [ -z "$imports" ]; then
  echo "FAIL: no import table found"
  fail=1
fi

# The version resource: the plugin's text date (the compiler's __DATE__, "Dec 25 2026") as
# YYYYMMDD.
date_text=$(strings "$dll" | grep -m 1 -E '^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}$')
version=$(date -u -d "$date_text" +%Y%m%d 2>/dev/null)
if [ -z "$date_text" ] || [ -z "$version" ]; then
  echo "FAIL: the DLL holds no date text of the plugin's version"
  fail=1
elif ! "$(dirname "$0")/check_dll_version.sh" "$dll" "$version"; then
  fail=1
fi

if [ -n "$commands" ]; then
  report=$(awk '
    /"command":/ { cmd = $0 }
    /"file":/ && /\.cpp"/ && index(cmd, "CMakeFiles/quorbex.dir/") > 0 {
      n++
      if (index(cmd, "-mincoming-stack-boundary=2") == 0) { bad++; print "FAIL: built without -mincoming-stack-boundary=2: " $0 }
    }
    END { printf "checked %d plugin sources\n", n; if (n == 0 || bad > 0) exit 1 }' "$commands") || fail=1
  echo "win32: stack alignment: $report"
fi

echo "win32: module: $module"
echo "win32: exports: $exports"
echo "win32: GiveFnptrsToDll returns with: ${ret:-?}"
echo "win32: imports: $imports"
exit $fail
