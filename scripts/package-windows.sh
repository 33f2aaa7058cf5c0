#!/usr/bin/env bash
# Makes the package for Windows users from the Windows build: trevik-<version>-win64.zip
# in BUILD_DIR/package, holding the programs (linked statically: the script refuses an
# .exe that needs a MinGW runtime DLL beside it), the sample trevik.ini for Windows, the
# README for Windows, and the demo database with its SQL. Texts get Windows' line ends.
# The version is the project's, as the Debian package gets it.
#   scripts/package-windows.sh [BUILD_DIR]      (build/windows by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/windows}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows: no project version in $build/CMakeCache.txt" >&2; exit 1; }
name=trevik-$version-win64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage"

for program in trevik-export trevik-import trevik-dbf; do
  exe=$build/tools/$program/$program.exe
  [ -f "$exe" ] || { echo "package-windows: $exe is not built" >&2; exit 1; }
  # Only the system's own DLLs may be imported; MinGW's runtime DLLs start with lib.
  runtime=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | grep -i '^lib' || true)
  [ -z "$runtime" ] ||
    { echo "package-windows: $program.exe needs" $runtime "beside it: it must be linked statically" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$exe"
done

# Text for Notepad: CRLF line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf docs/package/windows/README.txt "$stage/README.txt"
crlf docs/package/windows/trevik.ini "$stage/trevik.ini"
crlf examples/demo.sql "$stage/demo.sql"
sqlite3 "$stage/demo.db" <examples/demo.sql

mkdir -p "$build/package"
zip="$build/package/$name.zip"
rm -f "$zip"
(cd "$work" && zip -q -r -X "$zip" "$name")
echo "$zip"
