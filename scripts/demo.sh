#!/usr/bin/env bash
# The first thing to run: installs what the project needs, builds the Release build, makes
# the demo database, exports its client table into the current directory with
# trevik-export, and shows the result with trevik-dbf.
#   bash scripts/demo.sh [TABLE]      (client by default; also goods, archive, address_book)
set -euo pipefail
table=${1:-client}
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" Release
bin=$root/build/release/tools

# The demo database is made afresh beside the build, from the SQL text in examples/.
db=$root/build/demo.db
rm -f "$db"
sqlite3 "$db" < "$root/examples/demo.sql"
echo "demo database: $db"

# SQLite needs no user name or password.
echo "\$ trevik-export --base $db $table"
"$bin/trevik-export/trevik-export" --base "$db" "$table"
echo "\$ trevik-dbf info $table.dbf"
"$bin/trevik-dbf/trevik-dbf" info "$table.dbf"
echo "\$ trevik-dbf list $table.dbf"
"$bin/trevik-dbf/trevik-dbf" list "$table.dbf"
