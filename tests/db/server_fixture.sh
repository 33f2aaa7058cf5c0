# What the throwaway database servers of the tests (pg_fixture.sh, maria_fixture.sh) share,
# sourced by each after it has set $state (its STATE_DIR, absolute):
#   fixture_owner USER        the server's owner: the invoking user, or USER (else "nobody")
#                             when run by root, since servers refuse to run as root; sets
#                             $owner and as_owner, which runs a command as the owner
#   free_port                 prints a loopback port free at the moment
#   fixture_folder PREFIX     makes a fresh private temporary folder for the server, owned by
#                             $owner, and records it in $state/server; prints its path
#   fixture_folder_of         prints the folder $state/server records (nothing when none)
#   fixture_folder_gone       removes that folder and the record
#   write_odbc_files DRIVER DSN KEY=VALUE...
#                             writes $state/odbcinst.ini (driver "${DSN}_driver" at the file
#                             DRIVER) and $state/odbc.ini (data source DSN with the keys)

fixture_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    owner=$1; id "$owner" >/dev/null 2>&1 || owner=nobody
    as_owner() { runuser -u "$owner" -- "$@"; }
  else
    owner=$(id -un)
    as_owner() { "$@"; }
  fi
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

fixture_folder() {
  local dir; dir=$(mktemp -d "/tmp/$1.XXXXXX")
  echo "$dir" >"$state/server"
  chmod 700 "$dir"
  chown "$owner" "$dir" 2>/dev/null || true
  echo "$dir"
}

fixture_folder_of() {
  [ -f "$state/server" ] && cat "$state/server" || true
}

fixture_folder_gone() {
  local dir; dir=$(fixture_folder_of)
  [ -n "$dir" ] && rm -rf "$dir"
  rm -f "$state/server"
}

write_odbc_files() {
  local driver=$1 dsn=$2; shift 2
  printf '[%s_driver]\nDriver=%s\n' "$dsn" "$driver" >"$state/odbcinst.ini"
  { printf '[%s]\nDriver=%s_driver\n' "$dsn" "$dsn"; printf '%s\n' "$@"; } >"$state/odbc.ini"
}
