#!/bin/sh
# Checks the version record of a Windows library: it describes the file as "metamod plugin"
# and gives VERSION (YYYYMMDD, the build date) as its file and product version, both as text
# and in the fixed record's numeric form (2026.12.25.0 for 20261225).
# Usage: check_dll_version.sh DLL VERSION
set -u
dll="$1"
version="$2"
fail=0
case "$version" in
  [0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]) ;;
  *) echo "FAIL: '$version' is no YYYYMMDD version"; exit 1 ;;
esac
year=$(printf '%s' "$version" | cut -c1-4)
month=$(printf '%s' "$version" | cut -c5-6 | sed 's/^0//')
day=$(printf '%s' "$version" | cut -c7-8 | sed 's/^0//')
# VS_FIXEDFILEINFO: the signature 0xFEEF04BD, the structure version 1.0, then the file and the
# product version as (major << 16 | minor, build << 16 | revision), all little-endian.
le16() { printf '%02x %02x' $(($1 & 255)) $(($1 >> 8)); }
numbers="$(le16 "$month") $(le16 "$year") 00 00 $(le16 "$day")"
want="bd 04 ef fe 00 00 01 00 $numbers $numbers"
fixed=$(od -An -tx1 -v "$dll" | tr -s ' \n' '  ' | grep -o 'bd 04 ef fe 00 00 01 00 .\{47\}')
if [ "$fixed" != "$want" ]; then
  echo "FAIL: $(basename "$dll"): the fixed version record is '$fixed', expected $year.$month.$day.0: '$want'"
  fail=1
fi
# The string table: each key followed by its value, as UTF-16 texts.
strings=$(strings -el "$dll" | tr '\n' '|')
for pair in "FileDescription|metamod plugin|" "FileVersion|$version|" "ProductVersion|$version|" \
            "OriginalFilename|quorbex_mm.dll|"; do
  case "$strings" in
    *"|$pair"*) ;;
    *) echo "FAIL: $(basename "$dll"): the version record lacks '$pair'"; fail=1 ;;
  esac
done
[ $fail -eq 0 ] && echo "win32: version record: $version ($year.$month.$day.0)"
exit $fail
