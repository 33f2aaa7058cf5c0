#!/usr/bin/env bash
# One folder naming every data source of the fixtures, for programs that run under Wine.
#
#   join_sources.sh OUT STATE_DIR...   writes OUT/odbc.ini and OUT/odbcinst.ini, each the
#                                      fixtures' own files one after the other
#
# Under Wine the host's driver manager reads the environment Wine was started with, and a
# program cannot point it at one fixture and then at another as the Linux tests do: one
# ODBCSYSINI has to name them all. Run after the fixtures have started.
set -euo pipefail

out=${1:?usage: join_sources.sh OUT STATE_DIR...}
shift
mkdir -p "$out"
: >"$out/odbc.ini.new"
: >"$out/odbcinst.ini.new"
for state in "$@"; do
  for file in odbc.ini odbcinst.ini; do
    [ -f "$state/$file" ] || { echo "join_sources: no $state/$file (has its fixture started?)" >&2; exit 1; }
    { cat "$state/$file"; echo; } >>"$out/$file.new"
  done
done
mv "$out/odbc.ini.new" "$out/odbc.ini"
mv "$out/odbcinst.ini.new" "$out/odbcinst.ini"
