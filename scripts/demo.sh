#!/usr/bin/env bash
# The first thing to run: installs what the project needs, builds the Release build, makes
# the demo database, exports its client table into the current directory with
# trevik-export, and shows the result with trevik-dbf. What installing and building print
# goes to a log (build/demo.log); the terminal gets one line a step, then the result, or
# the log's last lines when a step fails.
#   bash scripts/demo.sh [TABLE]      (client by default; also goods, archive, address_book)
set -euo pipefail
table=${1:-client}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
log=$root/build/demo.log
: >"$log"
echo "demo: the output of each step goes to $log"

# One step: its line on the terminal, its output in the log; a failure shows the log's tail.
step() {
  local what=$1 start=$SECONDS
  shift
  printf 'demo: %s... ' "$what"
  if "$@" >>"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "failed"
    echo "demo: the last lines of $log:"
    tail -n 40 "$log"
    exit 1
  fi
}

step "installing the packages the project needs" bash "$root/scripts/install-deps.sh"
step "building the Release build into build/release" bash "$root/scripts/build.sh" Release
bin=$root/build/release/tools

# The demo database is made afresh beside the build, from the SQL text in examples/.
db=$root/build/demo.db
rm -f "$db"
step "making the demo database $db" sh -c 'sqlite3 "$1" <"$2"' sh "$db" "$root/examples/demo.sql"

# SQLite needs no user name or password.
echo
echo "\$ trevik-export --base $db $table"
"$bin/trevik-export/trevik-export" --base "$db" "$table"
echo
echo "\$ trevik-dbf info $table.dbf"
"$bin/trevik-dbf/trevik-dbf" info "$table.dbf"
echo
echo "\$ trevik-dbf list $table.dbf"
"$bin/trevik-dbf/trevik-dbf" list "$table.dbf"
