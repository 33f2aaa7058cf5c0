#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it as a user would meet it: the
# package unpacks into a scratch root, every package it depends on is installed here at
# the version it asks for, the installed programs answer --version, the installed
# trevik-export copies a small SQLite table that the installed trevik-dbf then reads (and
# trevik-import takes back into a new database), the man pages have their sections, the
# documents are the package's own (copyright, a README without source-tree paths, a sample
# trevik.ini that says what to set), and a CMake project finds the library with
# find_package(trevik).
#   scripts/package-check.sh [BUILD_DIR]      (build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$build"/package/trevik_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"

# Depends: "name (op version), a | b, ...": each entry needs one alternative installed.
installed_version() { dpkg-query -W -f='${Status} ${Version}\n' "$1" 2>/dev/null |
                      awk '$3 == "installed" { print $4; exit }'; }
IFS=',' read -ra entries <<<"$(dpkg-deb -f "$deb" Depends)"
for entry in "${entries[@]}"; do
  met=""
  IFS='|' read -ra alternatives <<<"$entry"
  for alt in "${alternatives[@]}"; do
    read -r name op version <<<"$(echo "$alt" | tr -d '()')"
    have=$(installed_version "$name")
    [ -n "$have" ] || continue
    if [ -z "${op:-}" ] || dpkg --compare-versions "$have" "$op" "$version"; then met=$name; break; fi
  done
  [ -n "$met" ] || { echo "package: dependency not met here:$entry"; exit 1; }
done

# No display: the window program answers --version before it would open one.
for program in trevik trevik-export trevik-dbf trevik-import; do
  out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version)
  [[ $out == "$program "[0-9]* ]] || { echo "package: $program --version said '$out'"; exit 1; }
  grep -q '^\.TH' "$root/usr/share/man/man1/$program.1" || { echo "package: no man page for $program"; exit 1; }
done
# A man page has the sections a reader looks for.
for program in trevik trevik-export trevik-dbf trevik-import; do
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' ENVIRONMENT FILES EXAMPLES '"SEE ALSO"'; do
    grep -qx "\.SH $section" "$root/usr/share/man/man1/$program.1" ||
      { echo "package: the man page of $program has no section $section"; exit 1; }
  done
done
# The documents are the package's own: a copyright, and a README that speaks of nothing
# an installation lacks.
doc=$root/usr/share/doc/trevik
[ -s "$doc/copyright" ] || { echo "package: no copyright file"; exit 1; }
[ -f "$doc/README.md" ] || { echo "package: no README"; exit 1; }
if grep -nE '(^|[^a-z/])(scripts|build)/' "$doc/README.md"; then echo "package: the README points into the source tree"; exit 1; fi
[ -f "$doc/examples/trevik.ini" ] || { echo "package: no sample trevik.ini"; exit 1; }

# The installed programs at work, outside the source tree. NUMBER(8,2) gets the width its
# values need: sign, six integer digits, point, two decimals.
(cd "$work" &&
  sqlite3 t.db "create table kl (naim varchar2(8), summa number(8,2)); insert into kl values ('Пётр', 12.5);" &&
  TREVIK_CONFIG=/dev/null "$root/usr/bin/trevik-export" --base t.db --uid u// kl >/dev/null 2>&1 &&
  "$root/usr/bin/trevik-dbf" list kl.dbf >list.txt) || { echo "package: the installed trevik-export did not export"; exit 1; }
[ "$(cat "$work/list.txt")" = "$(printf '1\t \tПётр    \t     12.50')" ] ||
  { echo "package: the exported table reads back as:"; cat "$work/list.txt"; exit 1; }
# ... and the installed trevik-import takes the file back into a new database.
(cd "$work" &&
  TREVIK_CONFIG=/dev/null "$root/usr/bin/trevik-import" --base back.db kl.dbf >/dev/null 2>&1 &&
  sqlite3 back.db "select naim || '|' || summa from kl" >back.txt) ||
  { echo "package: the installed trevik-import did not import"; exit 1; }
[ "$(cat "$work/back.txt")" = "Пётр|12.5" ] ||
  { echo "package: the imported table reads back as:"; cat "$work/back.txt"; exit 1; }
# The sample settings, used as they are installed, say what to set and where.
set +e
(cd "$work" && TREVIK_CONFIG="$doc/examples/trevik.ini" "$root/usr/bin/trevik-export" kl >sample.out 2>sample.err)
sample=$?
set -e
[ "$sample" = 4 ] && grep -q "base in $doc/examples/trevik.ini" "$work/sample.err" ||
  { echo "package: the sample trevik.ini gave exit $sample:"; cat "$work/sample.out" "$work/sample.err"; exit 1; }

# A project of its own that links the installed library.
mkdir "$work/user"
cat >"$work/user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(user CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(trevik 0.1 REQUIRED)
add_executable(user main.cpp)
target_link_libraries(user PRIVATE trevik::engine)
CMAKE
cat >"$work/user/main.cpp" <<'CPP'
#include "trevik.h"
int main() {
    if (Dbf_creat("u", "NAME,,C,4;") != 0 || Dbfuse("u", nullptr, nullptr, 0) == nullptr) return 1;
    Dbfblank();
    Putfld("NAME", 0, "abcd");
    Dbfappend();
    int ok = Reccount() == 1;
    Dbf_close(nullptr);
    return ok ? 0 : 1;
}
CPP
(cmake -S "$work/user" -B "$work/user/build" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/user.log" 2>&1 &&
  cmake --build "$work/user/build" >>"$work/user.log" 2>&1 &&
  cd "$work/user" && ./build/user) || { cat "$work/user.log"; echo "package: a project could not use the library"; exit 1; }

echo "package: $(basename "$deb") unpacks, its dependencies are installed, its programs run"
