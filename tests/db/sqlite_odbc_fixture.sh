#!/usr/bin/env bash
# An SQLite file behind SQLite's ODBC driver, for the ODBC backend's tests.
#
#   sqlite_odbc_fixture.sh start STATE_DIR   makes STATE_DIR/goods.db from
#                                            sqlite_odbc_schema.sql and writes
#                                            STATE_DIR/odbc.ini and odbcinst.ini (data
#                                            source "trevik_sqlite")
#   sqlite_odbc_fixture.sh stop STATE_DIR    removes them
set -euo pipefail

action=${1:?usage: sqlite_odbc_fixture.sh start|stop STATE_DIR}
state=$(realpath -m "${2:?usage: sqlite_odbc_fixture.sh start|stop STATE_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
driver=${TREVIK_SQLITE_ODBC_DRIVER:-/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so}

case "$action" in
start)
  [ -f "$driver" ] || { echo "sqlite_odbc_fixture: no ODBC driver at $driver; scripts/install-deps.sh installs it" >&2; exit 1; }
  mkdir -p "$state"
  rm -f "$state/goods.db"
  sqlite3 "$state/goods.db" <"$here/sqlite_odbc_schema.sql"
  cat >"$state/odbcinst.ini" <<INI
[trevik_sqlite_driver]
Driver=$driver
INI
  cat >"$state/odbc.ini" <<INI
[trevik_sqlite]
Driver=trevik_sqlite_driver
Database=$state/goods.db
INI
  echo "sqlite_odbc_fixture: $state/goods.db, data source trevik_sqlite"
  ;;
stop)
  rm -f "$state/goods.db" "$state/odbc.ini" "$state/odbcinst.ini"
  ;;
*)
  echo "usage: sqlite_odbc_fixture.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
