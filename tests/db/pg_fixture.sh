#!/usr/bin/env bash
# A throwaway PostgreSQL server behind an ODBC data source, for the ODBC backend's tests.
#
#   pg_fixture.sh start STATE_DIR   starts a cluster and writes STATE_DIR/odbc.ini and
#                                   STATE_DIR/odbcinst.ini (point ODBCSYSINI at STATE_DIR
#                                   and ODBCINI at STATE_DIR/odbc.ini to use data source
#                                   "trevik_pg")
#   pg_fixture.sh stop STATE_DIR    stops it and removes its files
#
# The cluster lives in a fresh temporary folder, listens on a free loopback port only, and
# runs as an unprivileged user (the server refuses to run as root): as the invoking user,
# or as "postgres" (else "nobody") when started by root. Over TCP every login needs a
# password, so a wrong one is refused as it would be by a real server; the local socket,
# used only here to load the schema, trusts its owner. Nothing is installed here: the
# server and the driver come from scripts/install-deps.sh.
set -euo pipefail

action=${1:?usage: pg_fixture.sh start|stop STATE_DIR}
state=$(realpath -m "${2:?usage: pg_fixture.sh start|stop STATE_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
# The server's tools look up their working folder, which the unprivileged owner may not be
# allowed to enter (a checkout under /root, say).
cd /
driver=${TREVIK_PG_ODBC_DRIVER:-/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/pg_ctl" ] || { echo "pg_fixture: no PostgreSQL server found; scripts/install-deps.sh installs it (or configure with -DTREVIK_PG_TESTS=OFF)" >&2; exit 1; }

. "$here/server_fixture.sh"
fixture_owner postgres

stop_cluster() {
  local cluster; cluster=$(fixture_folder_of)
  if [ -n "$cluster" ] && [ -d "$cluster/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  fixture_folder_gone
}

case "$action" in
start)
  mkdir -p "$state"
  stop_cluster   # a cluster left by an interrupted run
  [ -f "$driver" ] || { echo "pg_fixture: no ODBC driver at $driver" >&2; exit 1; }
  cluster=$(fixture_folder trevik-pg)
  as_owner "$bindir/initdb" -D "$cluster/data" -U admin --auth-local=trust --auth-host=scram-sha-256 \
      --encoding=UTF8 --locale=C.UTF-8 --lc-messages=C >"$cluster/initdb.log" 2>&1 \
    || { cat "$cluster/initdb.log" >&2; stop_cluster; exit 1; }
  started=0
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    if as_owner "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $cluster -c fsync=off" start >/dev/null 2>&1; then
      started=1; break
    fi
  done
  [ "$started" -eq 1 ] || { cat "$cluster/server.log" >&2; stop_cluster; exit 1; }
  as_owner "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$cluster" -p "$port" -U admin -d postgres \
      <"$here/pg_schema.sql" >"$cluster/schema.log" 2>&1 \
    || { cat "$cluster/schema.log" >&2; stop_cluster; exit 1; }
  write_odbc_files "$driver" trevik_pg Servername=127.0.0.1 "Port=$port" Database=trevik
  echo "pg_fixture: server on 127.0.0.1:$port, data source trevik_pg"
  ;;
stop)
  stop_cluster
  rm -f "$state/odbc.ini" "$state/odbcinst.ini"
  ;;
*)
  echo "usage: pg_fixture.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
