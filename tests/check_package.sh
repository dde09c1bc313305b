#!/bin/sh
# Checks a release package: it holds exactly addons/quorbex/dlls/LIBRARY and
# addons/quorbex/install.txt (with their folders), the library is the one built, and the
# install text gives the plugins.ini line of its platform with the platform's line ends
# (CRLF for Windows, LF for Linux).
# Usage: check_package.sh ARCHIVE linux|win32 BUILT-LIBRARY
set -u
archive="$1"
platform="$2"
built="$3"
library=$(basename "$built")
fail=0

case "$platform" in
  linux) line='linux addons/quorbex/dlls/quorbex_mm_i386.so' ;;
  win32) line='win32 addons\quorbex\dlls\quorbex_mm.dll' ;;
  *) echo "FAIL: unknown platform $platform"; exit 1 ;;
esac

# cmake -E tar reads both formats and is there wherever the project builds.
entries=$(cmake -E tar tf "$archive" | sed -e 's|^\./||' -e 's|/$||' | sort | tr '\n' ' ')
want=$(printf '%s\n' addons addons/quorbex addons/quorbex/dlls "addons/quorbex/dlls/$library" \
       addons/quorbex/install.txt | sort | tr '\n' ' ')
if [ "$entries" != "$want" ]; then
  echo "FAIL: $archive holds: $entries"
  echo "      expected:      $want"
  fail=1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorbex-package.XXXXXX")
archive_path=$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")
(cd "$dir" && cmake -E tar xf "$archive_path") || { echo "FAIL: $archive does not unpack"; fail=1; }
if ! cmp -s "$dir/addons/quorbex/dlls/$library" "$built"; then
  echo "FAIL: the packaged $library is not the one built at $built"
  fail=1
fi
text="$dir/addons/quorbex/install.txt"
cr=$(printf '\r')
if [ "$platform" = win32 ]; then
  if ! grep -qxF "       $line$cr" "$text"; then
    echo "FAIL: install.txt lacks the line '$line' (with a CRLF line end)"
    fail=1
  fi
  if grep -qv "$cr\$" "$text"; then
    echo "FAIL: install.txt has lines without CRLF line ends"
    fail=1
  fi
else
  if ! grep -qxF "       $line" "$text"; then
    echo "FAIL: install.txt lacks the line '$line'"
    fail=1
  fi
  if grep -q "$cr" "$text"; then
    echo "FAIL: install.txt has CR characters"
    fail=1
  fi
fi
if grep -q '@VERSION@' "$text"; then
  echo "FAIL: install.txt still has the @VERSION@ placeholder"
  fail=1
fi
rm -rf "$dir"
[ $fail -eq 0 ] && echo "package $(basename "$archive"): $entries"
exit $fail
