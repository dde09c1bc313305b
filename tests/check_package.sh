#!/bin/sh
# Checks a release package: it holds exactly addons/quorbex/dlls/LIBRARY,
# addons/quorbex/README.txt and addons/quorbex/LICENSE.txt (with their folders); the library
# is the one built; README.txt, plain text, gives the plugins.ini line of its platform, the
# version in both its forms, every console command and variable of docs/commands.md; the Windows library's version record gives
# the archive's version; LICENSE.txt is the repository's LICENSE;
# both texts have the platform's line ends (CRLF for Windows, LF for Linux).
# Usage: check_package.sh ARCHIVE linux|win32 BUILT-LIBRARY
set -u
archive="$1"
platform="$2"
built="$3"
library=$(basename "$built")
license="$(dirname "$0")/../LICENSE"
fail=0

case "$platform" in
  linux) line='linux addons/quorbex/dlls/quorbex_mm_i386.so' ;;
  win32) line='win32 addons\quorbex\dlls\quorbex_mm.dll' ;;
  *) echo "FAIL: unknown platform $platform"; exit 1 ;;
esac

# cmake -E tar reads both formats and is there wherever the project builds.
entries=$(cmake -E tar tf "$archive" | sed -e 's|^\./||' -e 's|/$||' | sort | tr '\n' ' ')
want=$(printf '%s\n' addons addons/quorbex addons/quorbex/dlls "addons/quorbex/dlls/$library" \
       addons/quorbex/README.txt addons/quorbex/LICENSE.txt | sort | tr '\n' ' ')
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
readme="$dir/addons/quorbex/README.txt"
licence="$dir/addons/quorbex/LICENSE.txt"
cr=$(printf '\r')
for text in "$readme" "$licence"; do
  name=$(basename "$text")
  if [ "$platform" = win32 ]; then
    if grep -qv "$cr\$" "$text"; then
      echo "FAIL: $name has lines without CRLF line ends"
      fail=1
    fi
  elif grep -q "$cr" "$text"; then
    echo "FAIL: $name has CR characters"
    fail=1
  fi
done
plain=$(tr -d '\r' <"$readme")
if ! printf '%s\n' "$plain" | grep -qxF "       $line"; then
  echo "FAIL: README.txt lacks the line '$line'"
  fail=1
fi
if printf '%s\n' "$plain" | grep -q '@[A-Z]*@'; then
  echo "FAIL: README.txt still has a placeholder"
  fail=1
fi
# The version as YYYYMMDD (the archive's name) and as the plugin's text date.
version=$(basename "$archive" | sed -n 's/^quorbex-\([0-9]\{8\}\)-.*/\1/p')
date_text=$(date -u -d "$version" '+%b %e %Y' 2>/dev/null)
if [ -z "$version" ] || ! printf '%s\n' "$plain" | grep -qF "Quorbex $version " ||
   ! printf '%s\n' "$plain" | grep -qF "\"$date_text\""; then
  echo "FAIL: README.txt does not give the version $version and its text form \"$date_text\""
  fail=1
fi
# The Windows library's version record gives the same date as its file and product version.
if [ "$platform" = win32 ] && [ -n "$version" ] &&
   ! "$(dirname "$0")/check_dll_version.sh" "$dir/addons/quorbex/dlls/$library" "$version"; then
  fail=1
fi
# Every console command and variable of docs/commands.md's tables has its entry, in plain text: no
# Markdown table, heading or code mark is left, and no line is wider than 80 columns.
reference_md="$(dirname "$0")/../docs/commands.md"
names=$(sed -n '/^## Console commands$/,$p' "$reference_md" | sed -n 's/^| `\([a-z_]*\)[` ].*/\1/p')
if [ -z "$names" ]; then
  echo "FAIL: docs/commands.md's tables name no command or variable"
  fail=1
fi
for name in $names; do
  if ! printf '%s\n' "$plain" | grep -q "^  $name\( \|\$\)"; then
    echo "FAIL: README.txt does not describe $name"
    fail=1
  fi
done
if printf '%s\n' "$plain" | grep -q '^|\|^#\|`'; then
  echo "FAIL: README.txt still has Markdown: $(printf '%s\n' "$plain" | grep -m 1 '^|\|^#\|`')"
  fail=1
fi
if printf '%s\n' "$plain" | awk 'length > 80 { found = 1 } END { exit !found }'; then
  echo "FAIL: README.txt has lines wider than 80 columns"
  fail=1
fi
if ! tr -d '\r' <"$licence" | cmp -s - "$license"; then
  echo "FAIL: LICENSE.txt is not the repository's LICENSE"
  fail=1
fi
rm -rf "$dir"
[ $fail -eq 0 ] && echo "package $(basename "$archive"): $entries"
exit $fail
