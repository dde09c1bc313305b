#!/usr/bin/env bash
# Builds the two release packages from fresh release builds:
#   build/packages/quorbex-VERSION-linux-i386.tar.gz   addons/quorbex/dlls/quorbex_mm_i386.so
#   build/packages/quorbex-VERSION-win32.zip           addons/quorbex/dlls/quorbex_mm.dll
# each with addons/quorbex/README.txt (the install steps of its platform from
# packaging/install-PLATFORM.txt, with the plugins.ini line, then the console commands and
# variables as docs/commands.md gives them, in plain text: packaging/plaintext.awk) and addons/quorbex/LICENSE.txt (LICENSE).
#
# VERSION is the build date as YYYYMMDD, the same date that the plugin reports as its own
# version and date ("Dec 22 2026" is 20261222). Both come from SOURCE_DATE_EPOCH, which this
# script sets to the current time unless it is given, so that a package can be rebuilt with
# the same dates (the compiler takes __DATE__ from it, in UTC).
#
# Needs g++-multilib and g++-mingw-w64-i686 (scripts/test.sh installs them as root).
set -euo pipefail
cd "$(dirname "$0")/.."

epoch=${SOURCE_DATE_EPOCH:-$(date +%s)}
export SOURCE_DATE_EPOCH=$epoch
version=$(date -u -d "@$epoch" +%Y%m%d)
date_text=$(date -u -d "@$epoch" '+%b %e %Y')  # the compiler's __DATE__ form: "Dec  9 2026"
out=build/packages
jobs=$(nproc 2>/dev/null || echo 2)

# A fresh release build of the plugin alone, checked as the lanes' build tests check it.
build_release() {
  local lane=$1 toolchain=$2 dir=build/package-$1
  echo "== package: building the $lane release"
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release -DQUORBEX_TESTS=OFF >/dev/null
  cmake --build "$dir" --target quorbex -j "$jobs" >/dev/null
}

build_release i386 cmake/i386.cmake
tests/check_library.sh build/package-i386/quorbex_mm_i386.so i386 build/package-i386/compile_commands.json
build_release win32 cmake/mingw-i686.cmake
tests/check_dll.sh build/package-win32/quorbex_mm.dll i686-w64-mingw32-objdump i686-w64-mingw32-objcopy \
                   build/package-win32/compile_commands.json

# The reference of docs/commands.md: its sections from "Console commands" on, as plain text.
reference() {
  sed -n '/^## Console commands$/,$p' docs/commands.md | awk -f packaging/plaintext.awk
}

# stage DIR LIBRARY INSTALL-TEXT LINE-END: the tree addons/quorbex/... of one package.
stage() {
  local dir=$1 library=$2 text=$3 crlf=$4 eol=''
  rm -rf "$dir"
  mkdir -p "$dir/addons/quorbex/dlls"
  cp "$library" "$dir/addons/quorbex/dlls/"
  chmod 0755 "$dir/addons/quorbex/dlls/$(basename "$library")"
  if [ "$crlf" = crlf ]; then eol='\r'; fi
  { sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date_text/g" "$text"; reference; } |
    sed -e "s/\$/$eol/" >"$dir/addons/quorbex/README.txt"
  sed -e "s/\$/$eol/" LICENSE >"$dir/addons/quorbex/LICENSE.txt"
  chmod 0644 "$dir/addons/quorbex/README.txt" "$dir/addons/quorbex/LICENSE.txt"
  find "$dir" -type d -exec chmod 0755 {} +
  find "$dir" -exec touch -h -d "@$epoch" {} +
}

mkdir -p "$out"
linux_pkg=$out/quorbex-$version-linux-i386.tar.gz
win32_pkg=$out/quorbex-$version-win32.zip

stage "$out/stage-linux" build/package-i386/quorbex_mm_i386.so packaging/install-linux.txt lf
rm -f "$linux_pkg"
tar -C "$out/stage-linux" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - addons |
  gzip -n -9 >"$linux_pkg"

stage "$out/stage-win32" build/package-win32/quorbex_mm.dll packaging/install-win32.txt crlf
rm -f "$win32_pkg"
(cd "$out/stage-win32" &&
 cmake -E tar cf "../$(basename "$win32_pkg")" --format=zip --mtime="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S') UTC" \
   addons)

tests/check_package.sh "$linux_pkg" linux build/package-i386/quorbex_mm_i386.so
tests/check_package.sh "$win32_pkg" win32 build/package-win32/quorbex_mm.dll
rm -rf "$out/stage-linux" "$out/stage-win32"
echo "== packages (version $version):"
echo "   $linux_pkg"
echo "   $win32_pkg"
