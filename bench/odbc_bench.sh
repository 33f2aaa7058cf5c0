#!/usr/bin/env bash
# The export through ODBC against its floor and two other readers, on a throwaway
# PostgreSQL server (tests/db/pg_fixture.sh) holding a client table (as bench/client_table.sh
# makes for SQLite: 5 columns, Cyrillic text, numbers, dates) of 100,000, 1,000,000 and
# 4,000,000 rows, and on a throwaway MariaDB server (tests/db/maria_fixture.sh) with the
# 100,000- and 1,000,000-row tables (of those sizes asked for):
#   trevik     trevik-export over ODBC, with the driver's keyword for reading a result as it
#              comes (PostgreSQL: UseDeclareFetch=1;Fetch=10000; MariaDB's driver has none
#              that works: it keeps the whole result)
#   floor      build/release/bench/odbc_floor: the same block fetch through the same driver
#              and connection string, every value's bytes touched, nothing written
#   psql       psql's \copy of the table to a CSV file (PostgreSQL only)
#   ogr2ogr    GDAL from PostgreSQL to a CP866 .dbf (PostgreSQL only)
# Each size runs every program $RUNS times (default 3) by turns, so that the machine's load
# falls on all alike; the best time and the largest peak memory (/usr/bin/time) of each
# are printed, with trevik's ratios to the floor and to psql, and written as a Markdown
# table to docs/odbc-bench.md. Two tables more try the drivers' own settings with the floor:
# psqlODBC's fetch settings at 1,000,000 rows against psql's \copy, by turns, and the ways
# of asking MariaDB's driver for a result read as it comes (connection-string options,
# cursor types, prepared execution), by peak memory. The page keeps what follows its
# "## What the figures say" line as it was.
#
#   bash bench/odbc_bench.sh                (work folder /tmp/trevik-odbc-bench)
#   RUNS=5 SIZES="100000 1000000" BENCH_DIR=/somewhere bash bench/odbc_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"${JOBS:-6}" --target trevik-export odbc_floor >/dev/null
trevik=$root/build/release/tools/trevik-export/trevik-export
floor=$root/build/release/bench/odbc_floor
work=${BENCH_DIR:-/tmp/trevik-odbc-bench}
runs=${RUNS:-3}
sizes=${SIZES:-100000 1000000 4000000}
password='Pa;ss{w}rd=1'   # the fixtures' login (tests/db/pg_schema.sql)
mkdir -p "$work"
cd "$work"
trap 'bash "$root/tests/db/pg_fixture.sh" stop "$work/pg" >/dev/null 2>&1 || true;
      bash "$root/tests/db/maria_fixture.sh" stop "$work/maria" >/dev/null 2>&1 || true' EXIT
bash "$root/tests/db/pg_fixture.sh" start "$work/pg" >/dev/null
bash "$root/tests/db/maria_fixture.sh" start "$work/maria" >/dev/null
pg_port=$(sed -n 's/^Port=//p' pg/odbc.ini)
maria_port=$(sed -n 's/^Port=//p' maria/odbc.ini)
pg_socket=$(cat pg/server)
maria_socket=$(cat maria/server)/socket

# ---- The tables -------------------------------------------------------------------------
for rows in $sizes; do
  psql -X -q -v ON_ERROR_STOP=1 -h "$pg_socket" -p "$pg_port" -U admin -d trevik <<SQL
SET ROLE trevik;
CREATE TABLE client_$rows (kod numeric(7), fio varchar(40), summa numeric(12, 2), data date, k numeric);
INSERT INTO client_$rows
SELECT i,
       CASE i % 6 WHEN 0 THEN 'Иванов' WHEN 1 THEN 'Шевченко' WHEN 2 THEN 'Ёлкина'
                  WHEN 3 THEN 'Іваненко' WHEN 4 THEN 'Коваль' ELSE 'Ющенко' END || ' ' ||
       CASE i % 5 WHEN 0 THEN 'Пётр' WHEN 1 THEN 'Олеся' WHEN 2 THEN 'Євгенія'
                  WHEN 3 THEN 'Ївга' ELSE 'Семён' END || ' №' || (i % 977),
       round((i % 100000) * 1.37, 2),
       date '2000-01-01' + (i % 9000),
       i % 1000
FROM generate_series(1, $rows) AS i;
ANALYZE client_$rows;
SQL
done
# The MariaDB fixture's server is owned by "mysql" when started by root (maria_fixture.sh).
maria_sql() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u mysql -- mariadb --no-defaults -S "$maria_socket" -u mysql trevik
  else mariadb --no-defaults -S "$maria_socket" -u "$(id -un)" trevik; fi
}
maria_sizes=""
for rows in $sizes; do
  case $rows in 100000|1000000) maria_sizes="$maria_sizes $rows" ;; esac
done
for rows in $maria_sizes; do
  maria_sql <<SQL
CREATE TABLE client_$rows (kod decimal(7), fio varchar(40), summa decimal(12, 2), data date, k decimal(10));
SET SESSION max_recursive_iterations = $rows;
INSERT INTO client_$rows
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
SELECT i,
       CONCAT(ELT(i % 6 + 1, 'Иванов', 'Шевченко', 'Ёлкина', 'Іваненко', 'Коваль', 'Ющенко'), ' ',
              ELT(i % 5 + 1, 'Пётр', 'Олеся', 'Євгенія', 'Ївга', 'Семён'), ' №', i % 977),
       ROUND((i % 100000) * 1.37, 2), DATE_ADD('2000-01-01', INTERVAL (i % 9000) DAY), i % 1000
FROM n;
SQL
done

# ---- The runs ---------------------------------------------------------------------------
# run NAME COMMAND...: one run in a fresh folder out/NAME; its seconds and peak KB are kept
# as the best time and the largest peak of NAME.
declare -A best peak
run() {
  local name=$1; shift
  rm -rf "out/$name"; mkdir -p "out/$name"
  (cd "out/$name" && /usr/bin/time -f '%e %M' -o ../time.txt "$@" >../run.log 2>&1) \
    || { echo "$name FAILED"; cat out/run.log; exit 1; }
  read -r s kb <out/time.txt
  if [ -z "${best[$name]:-}" ] || awk -v a="$s" -v b="${best[$name]}" 'BEGIN {exit !(a < b)}'; then best[$name]=$s; fi
  if [ -z "${peak[$name]:-}" ] || [ "$kb" -gt "${peak[$name]}" ]; then peak[$name]=$kb; fi
}

export ODBCSYSINI="$work/pg" ODBCINI="$work/pg/odbc.ini" TREVIK_UID="trevik/$password" TREVIK_PWD="$password"
pg_base="DSN=trevik_pg;UseDeclareFetch=1;Fetch=10000"
maria_base="Driver=/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so;Server=127.0.0.1;Port=$maria_port;Database=trevik"
page=$root/docs/odbc-bench.md
{
  echo "# The export through ODBC"
  echo
  echo "\`bash bench/odbc_bench.sh\` (RUNS=$runs, by turns; best time, largest peak memory), $(date -u +%Y-%m-%d)," \
       "$(nproc) cores. trevik / floor and trevik / psql are time ratios (goals: 1.3 and 2); the goal for" \
       "trevik's peak memory is 32 MB at every size. trevik's output goes to a file, so it draws no progress bar and" \
       "asks for no row count (on a terminal a run adds the count query)."
  echo
  echo "| table | rows | trevik | floor | psql \\copy | ogr2ogr | trevik / floor | trevik / psql | trevik peak | floor peak | psql peak | ogr2ogr peak |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
} >"$page.new"

for rows in $sizes; do
  best=() peak=()
  table=client_$rows
  for _ in $(seq "$runs"); do
    run trevik "$trevik" --base "$pg_base" "$table"
    run floor "$floor" "$pg_base;UID=trevik" "$table"
    run psql env PGPASSWORD="$password" psql -X -q -h 127.0.0.1 -p "$pg_port" -U trevik -d trevik \
      -c "\\copy $table TO 'out.csv' CSV"
    run ogr2ogr ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 "$table.dbf" \
      "PG:host=127.0.0.1 port=$pg_port dbname=trevik user=trevik password='$password'" "$table"
  done
  line=$(awk -v r="$rows" -v t="${best[trevik]}" -v f="${best[floor]}" -v p="${best[psql]}" -v o="${best[ogr2ogr]}" \
             -v mt="${peak[trevik]}" -v mf="${peak[floor]}" -v mp="${peak[psql]}" -v mo="${peak[ogr2ogr]}" \
    'BEGIN { printf "| PostgreSQL | %d | %.2f s | %.2f s | %.2f s | %.2f s | %.2f | %.2f | %.1f MB | %.1f MB | %.1f MB | %.1f MB |",
             r, t, f, p, o, t / f, t / p, mt / 1024, mf / 1024, mp / 1024, mo / 1024 }')
  echo "$line"; echo "$line" >>"$page.new"
done

export ODBCSYSINI="$work/maria" ODBCINI="$work/maria/odbc.ini"
for rows in $maria_sizes; do
  best=() peak=()
  for _ in $(seq "$runs"); do
    run trevik "$trevik" --base "$maria_base" "client_$rows"
    run floor "$floor" "$maria_base;UID=trevik" "client_$rows"
  done
  line=$(awk -v r="$rows" -v t="${best[trevik]}" -v f="${best[floor]}" -v mt="${peak[trevik]}" -v mf="${peak[floor]}" \
    'BEGIN { printf "| MariaDB | %d | %.2f s | %.2f s | | | %.2f | | %.1f MB | %.1f MB | | |", r, t, f, t / f, mt / 1024, mf / 1024 }')
  echo "$line"; echo "$line" >>"$page.new"
done

# ---- The drivers' own settings -----------------------------------------------------------
if [[ " $sizes " == *" 1000000 "* ]]; then
  export ODBCSYSINI="$work/pg" ODBCINI="$work/pg/odbc.ini"
  settings=("UseDeclareFetch=1;Fetch=10000" "UseDeclareFetch=1;Fetch=1000" "UseDeclareFetch=1;Fetch=100000"
            "UseDeclareFetch=1;Fetch=10000;UseServerSidePrepare=0" "UseDeclareFetch=0")
  best=() peak=()
  for _ in $(seq "$runs"); do
    run psql env PGPASSWORD="$password" psql -X -q -h 127.0.0.1 -p "$pg_port" -U trevik -d trevik \
      -c "\\copy client_1000000 TO 'out.csv' CSV"
    for s in "${settings[@]}"; do run "floor $s" "$floor" "DSN=trevik_pg;$s;UID=trevik" client_1000000; done
  done
  {
    echo
    echo "The floor through psqlODBC at 1000000 rows by the driver's settings, by turns with psql's \\copy (best of $runs):"
    echo
    echo "| settings | floor | floor / psql \\copy | floor peak |"
    echo "|---|---:|---:|---:|"
    for s in "${settings[@]}"; do
      awk -v s="$s" -v f="${best[floor $s]}" -v p="${best[psql]}" -v m="${peak[floor $s]}" \
        'BEGIN { printf "| %s | %.2f s | %.2f | %.1f MB |\n", s, f, f / p, m / 1024 }'
    done
    awk -v p="${best[psql]}" -v m="${peak[psql]}" 'BEGIN { printf "| psql \\copy | %.2f s | 1.00 | %.1f MB |\n", p, m / 1024 }'
  } | tee -a "$page.new"
fi
if [ -n "$maria_sizes" ]; then
  export ODBCSYSINI="$work/maria" ODBCINI="$work/maria/odbc.ini"
  # NO_CACHE is option bit 1048576, the forward-only cursor bit 2097152.
  ways=("" ";OPTION=1048576" ";OPTION=3145728" ";FORWARDONLY=1" ";NO_CACHE=1;FORWARDONLY=1"
        "|FLOOR_PREPARE=1;OPTION=1048576" "|FLOOR_CURSOR=3" "|FLOOR_CURSOR=1")
  {
    echo
    echo "What MariaDB's driver $(dpkg-query -W -f '${Version}' odbc-mariadb 2>/dev/null) was asked, by the floor's peak memory (one run each):"
    echo
    echo "| rows | connection string adds | statement | floor | floor peak |"
    echo "|---:|---|---|---:|---:|"
  } >>"$page.new"
  for rows in $maria_sizes; do
    for way in "${ways[@]}"; do
      keys=${way#*|}; statement=""
      if [[ $way == "|"* ]]; then statement=${keys%%;*}; keys=${keys#"$statement"}; fi
      best=() peak=()
      run floor env ${statement:+"$statement"} "$floor" "$maria_base;UID=trevik$keys" "client_$rows"
      awk -v r="$rows" -v k="${keys#;}" -v s="${statement:-as the export does}" -v f="${best[floor]}" -v m="${peak[floor]}" \
        'BEGIN { printf "| %d | %s | %s | %.2f s | %.1f MB |\n", r, (k == "" ? "none" : k), s, f, m / 1024 }' | tee -a "$page.new"
    done
  done
fi
{
  echo
  echo "Load average during the run: $(cut -d' ' -f1-3 /proc/loadavg)."
  if [ -f "$page" ] && grep -q '^## What the figures say' "$page"; then
    echo
    sed -n '/^## What the figures say/,$p' "$page"
  fi
} >>"$page.new"
mv "$page.new" "$page"
echo "written to docs/odbc-bench.md"
