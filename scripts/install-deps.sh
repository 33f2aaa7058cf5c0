#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
#
# Idempotent: packages already present are skipped, and the package lists are
# refreshed only when something is missing. Needs root (apt-get).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev           # libFuzzer targets and the sanitizer runtime
  libsqlite3-dev sqlite3             # built-in database backend, demo database
  unixodbc-dev odbc-postgresql       # ODBC backend and the driver its tests use
  postgresql                         # throwaway server for the ODBC tests
  mariadb-server odbc-mariadb        # the second throwaway server and its ODBC driver
  libsqliteodbc                      # SQLite's ODBC driver, the third driver of the tests
  python3 unicode-data               # the look-alike table of the CP866 conversion, made at build time
  qt6-base-dev                       # the window
  python3-dbfread python3-dbf        # black-box readers/writers of .dbf files in tests
  gdal-bin                           # benchmark reference exporter
  time                               # /usr/bin/time for peak-memory figures
  help2man                           # man pages made from the programs' --help
  python3-matplotlib                 # the plots of the benchmark page (bench/report.sh)
  g++-mingw-w64-x86-64-posix wine64  # the Windows build and its tests under Wine
  dpkg-dev tcl                       # unpacking SQLite's source package, making its single file
  zip unzip                          # the Windows package (scripts/package-windows.sh) and its check
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# SQLite's source for the Windows build, from Debian's source package.
bash "$(dirname "$0")/fetch-sqlite-source.sh"
