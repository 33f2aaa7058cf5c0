#!/usr/bin/env bash
# Fetches Debian's source package of SQLite with apt-get source and makes its single-file
# form (sqlite3.c and sqlite3.h), which the Windows build compiles with the cross compiler.
#   scripts/fetch-sqlite-source.sh [folder]     (default /usr/local/src/trevik-sqlite)
#
# The source entries are derived from the machine's own apt sources: every "deb" entry of
# this Debian release gets a "deb-src" twin in one file of our own, so the source comes from
# wherever the machine already takes its packages. Idempotent: nothing is fetched when the
# folder holds the sources of the SQLite version installed. Needs root for apt-get update.
set -euo pipefail
dest=${1:-/usr/local/src/trevik-sqlite}
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The version to fetch: that of the machine's own library, so that both builds use one SQLite.
version=$(dpkg-query -W -f='${source:Version}' libsqlite3-dev 2>/dev/null || true)
if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/VERSION.debian" ] && [ "$(cat "$dest/VERSION.debian")" = "$version" ]; then
  exit 0
fi

# deb-src entries: in deb822 files, every stanza of type deb whose suites are this release's;
# in one-line lists, every such "deb" line. Entries that already have sources are left.
. /etc/os-release
codename=${VERSION_CODENAME:?the release has no code name in /etc/os-release}
ours=/etc/apt/sources.list.d/trevik-deb-src.sources
if ! apt-cache showsrc sqlite3 2>/dev/null | grep -q '^Package: sqlite3'; then
  entries=$(
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$ours" ] || continue
      # Stanzas are separated by empty lines; comments are dropped.
      awk -v code="$codename" '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && types !~ /deb-src/ && suites ~ ("(^| )" code "([- ]|$)") && enabled !~ /no/) {
            print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
            print "Components: " comps; if (signed != "") print "Signed-By: " signed; print ""
          }
          types = uris = suites = comps = signed = enabled = ""
        }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
        /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
        /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
        /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
        /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); signed = $0 }
        /^Enabled:/ { sub(/^Enabled:[[:space:]]*/, ""); enabled = $0 }
        END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      # "deb [options] uri suite components...": the same line with deb-src, for this release.
      awk -v code="$codename" '
        $1 == "deb" {
          i = 2; opts = ""
          if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
          if ($(i + 1) !~ ("^" code "([-/]|$)")) next
          line = "deb-src" opts
          for (j = i; j <= NF; j++) line = line " " $j
          print "# " line
        }' "$f"
    done)
  [ -n "$entries" ] || { echo "fetch-sqlite-source: no apt source of release $codename to derive deb-src from" >&2; exit 1; }
  # One-line entries were marked with "# " to keep them apart from stanzas; they go to a list.
  printf '%s\n' "$entries" | grep -v '^# deb-src' | $SUDO tee "$ours" >/dev/null
  if printf '%s\n' "$entries" | grep -q '^# deb-src'; then
    printf '%s\n' "$entries" | sed -n 's/^# \(deb-src .*\)/\1/p' | $SUDO tee /etc/apt/sources.list.d/trevik-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt fetches as its own user, which must reach the folder
(cd "$work" && apt-get source -qq --download-only "sqlite3=$version" >/dev/null)
# dpkg-source unpacks the upstream tree with Debian's patches applied.
(cd "$work" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
# The single-file form is made by the upstream build from the tree (it needs tclsh).
(cd "$work/tree" && ./configure --disable-tcl >/dev/null && make -s sqlite3.c sqlite3.h >/dev/null)
$SUDO mkdir -p "$dest"
$SUDO cp "$work/tree/sqlite3.c" "$work/tree/sqlite3.h" "$dest/"
echo "$version" | $SUDO tee "$dest/VERSION.debian" >/dev/null
echo "fetch-sqlite-source: SQLite $version in $dest"
