#!/usr/bin/env bash
# A throwaway MariaDB server behind an ODBC data source, for the ODBC backend's tests.
#
#   maria_fixture.sh start STATE_DIR   starts a server and writes STATE_DIR/odbc.ini and
#                                      STATE_DIR/odbcinst.ini (data source "trevik_maria")
#   maria_fixture.sh stop STATE_DIR    stops it and removes its files
#
# Like pg_fixture.sh: a fresh temporary folder, a free loopback port, an unprivileged owner
# (the invoking user, or "mysql" (else "nobody") when started by root). The server reads no
# option file of the system (--no-defaults) and owns no system path, so it runs beside the
# machine's own MariaDB service, or on a machine where none was ever started. Logins over
# TCP need the password; the schema is loaded by the owner over the private socket.
set -euo pipefail

action=${1:?usage: maria_fixture.sh start|stop STATE_DIR}
state=$(realpath -m "${2:?usage: maria_fixture.sh start|stop STATE_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
cd /
driver=${TREVIK_MARIA_ODBC_DRIVER:-/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so}

server=$(command -v mariadbd || ls /usr/sbin/mariadbd 2>/dev/null || true)
install_db=$(command -v mariadb-install-db || true)
client=$(command -v mariadb || true)
[ -x "$server" ] && [ -n "$install_db" ] && [ -n "$client" ] || {
  echo "maria_fixture: no MariaDB server found; scripts/install-deps.sh installs it (or configure with -DTREVIK_MARIA_TESTS=OFF)" >&2; exit 1; }

. "$here/server_fixture.sh"
fixture_owner mysql

stop_server() {
  local dir; dir=$(fixture_folder_of)
  if [ -n "$dir" ] && [ -f "$dir/server.pid" ]; then
    local pid; pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  fixture_folder_gone
}

case "$action" in
start)
  mkdir -p "$state"
  stop_server   # a server left by an interrupted run
  [ -f "$driver" ] || { echo "maria_fixture: no ODBC driver at $driver" >&2; exit 1; }
  dir=$(fixture_folder trevik-maria)
  as_owner "$install_db" --no-defaults --datadir="$dir/data" --auth-root-authentication-method=socket --auth-root-socket-user="$owner" \
      --skip-test-db --skip-name-resolve >"$dir/install.log" 2>&1 \
    || { cat "$dir/install.log" >&2; stop_server; exit 1; }
  started=0
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    as_owner "$server" --no-defaults --datadir="$dir/data" --socket="$dir/socket" --pid-file="$dir/server.pid" \
        --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --innodb-buffer-pool-size=32M --innodb-log-file-size=8M \
        --log-error="$dir/server.log" >/dev/null 2>&1 &
    for _ in $(seq 1 150); do
      [ -S "$dir/socket" ] && as_owner "$client" --no-defaults -S "$dir/socket" -u "$owner" -e 'SELECT 1' >/dev/null 2>&1 \
        && { started=1; break; }
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
    [ "$started" -eq 1 ] && break
    kill $! 2>/dev/null || true
    wait $! 2>/dev/null || true
  done
  [ "$started" -eq 1 ] || { cat "$dir/server.log" >&2; stop_server; exit 1; }
  as_owner "$client" --no-defaults -S "$dir/socket" -u "$owner" --default-character-set=utf8mb4 \
      <"$here/maria_schema.sql" >"$dir/schema.log" 2>&1 \
    || { cat "$dir/schema.log" >&2; stop_server; exit 1; }
  write_odbc_files "$driver" trevik_maria Server=127.0.0.1 "Port=$port" Database=trevik
  echo "maria_fixture: server on 127.0.0.1:$port, data source trevik_maria"
  ;;
stop)
  stop_server
  rm -f "$state/odbc.ini" "$state/odbcinst.ini"
  ;;
*)
  echo "usage: maria_fixture.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
