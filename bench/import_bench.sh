#!/usr/bin/env bash
# Times trevik-import reading the client table's .dbf (1,000,000 rows, made by trevik-export
# from bench/client_table.sh) into SQLite, against ogr2ogr -f SQLite of the same file and
# against the prepared-insert floor (build/release/bench/import_floor: the same rows, read
# from the source table beforehand, bound and inserted in one transaction into the table
# trevik-import makes); its peak memory on 100,000 and 1,000,000 rows; and, when a
# PostgreSQL server can be started (tests/db/pg_fixture.sh), the same file into PostgreSQL
# through ODBC against psql's \copy of the same rows as CSV. The figures also go to
# docs/import-bench.md, which bench/report.py puts on the benchmark page.
#
#   bash bench/import_bench.sh            (builds Release first; work folder /tmp/trevik-bench)
#   RUNS=5 BENCH_DIR=/somewhere bash bench/import_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ -z "${NO_BUILD:-}" ]; then
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/release -j"${JOBS:-6}" --target trevik-import trevik-export import_floor >/dev/null
fi
import=$root/build/release/tools/trevik-import/trevik-import
export_program=$root/build/release/tools/trevik-export/trevik-export
floor=$root/build/release/bench/import_floor
work=${BENCH_DIR:-/tmp/trevik-bench}/import
mkdir -p "$work"
cd "$work"
export TREVIK_CONFIG=/dev/null
runs=${RUNS:-3}

for rows in 100000 1000000; do
  name=client$((rows / 1000))k
  [ -f "$name.db" ] || { echo "making $name.db"; bash "$root/bench/client_table.sh" "$name.db" "$rows"; }
  [ -f "$name/client.dbf" ] || { mkdir -p "$name"; (cd "$name" && "$export_program" --base "../$name.db" client >/dev/null 2>&1); }
done

# measure LABEL COMMAND...: best elapsed seconds of $runs runs in $secs, largest peak
# resident memory in KB in $peak; each run comes after `before` (which cleans up).
measure() {
  local label=$1; shift
  secs="" peak=0
  for _ in $(seq "$runs"); do
    before
    /usr/bin/time -v -o time.log "$@" >/dev/null 2>run.log || { echo "$label FAILED"; cat run.log; exit 1; }
    local s m
    s=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); t=0; for(i=1;i<=n;i++) t=t*60+a[i]; print t}' time.log)
    m=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.log)
    if [ -z "$secs" ] || awk -v a="$s" -v b="$secs" 'BEGIN {exit !(a < b)}'; then secs=$s; fi
    (( m > peak )) && peak=$m
  done
  printf '  %-40s %8.2f s %9d KB   (best of %d)\n' "$label" "$secs" "$peak" "$runs"
}
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

echo "== client1000k/client.dbf (1,000,000 rows) into SQLite"
before() { rm -f out.db out.db-journal; }
measure "trevik-import" "$import" --base out.db --table client client1000k/client.dbf
t_trevik=$secs m_trevik=$peak
schema=$(sqlite3 out.db "SELECT sql FROM sqlite_master WHERE name = 'client'")
before() { rm -f ogr.db; }
measure "ogr2ogr -f SQLite" ogr2ogr -f SQLite ogr.db client1000k/client.dbf -oo ENCODING=CP866
t_ogr=$secs m_ogr=$peak
t_floor=""
for _ in $(seq "$runs"); do
  rm -f floor.db
  s=$("$floor" client1000k.db client floor.db "$schema")
  if [ -z "$t_floor" ] || awk -v a="$s" -v b="$t_floor" 'BEGIN {exit !(a < b)}'; then t_floor=$s; fi
done
printf '  %-40s %8.2f s   (best of %d; the insert loop alone)\n' "floor: prepared inserts, one transaction" "$t_floor" "$runs"
ratios=$(awk -v t="$t_trevik" -v o="$t_ogr" -v f="$t_floor" 'BEGIN {
  printf "trevik / ogr2ogr = %.2f (goal at most 0.25); trevik / floor = %.2f (goal at most 1.3)", t / o, t / f }')
echo "  $ratios"
rm -f out.db ogr.db floor.db

echo "== memory against rows (trevik-import into SQLite)"
before() { rm -f out.db out.db-journal; }
measure "trevik-import, 100,000 rows" "$import" --base out.db --table client client100k/client.dbf
t_small=$secs m_small=$peak
measure "trevik-import, 1,000,000 rows" "$import" --base out.db --table client client1000k/client.dbf
t_large=$secs m_large=$peak
rm -f out.db

# write_page [PG_SECONDS COPY_SECONDS]: the figures as docs/import-bench.md.
write_page() {
  {
    echo "# The import"
    echo
    echo "Made by \`bash bench/import_bench.sh\` on $(date -u +%Y-%m-%d) (best of $runs runs; $(nproc) cores, shared)."
    echo "The \`.dbf\` file of the SQLite table \`client\` of \`bench/client_table.sh\` (five columns: a"
    echo "number, 40 characters of Cyrillic text, an amount, a date, a small number; written by"
    echo "trevik-export) read back into a new table. ogr2ogr reads the same file into SQLite; the"
    echo "floor inserts the same rows, already in memory, through one prepared INSERT in one"
    echo "transaction (\`build/release/bench/import_floor\`; only its insert loop is timed)."
    echo
    echo "| 1,000,000 rows into SQLite | s | MB |"
    echo "|---|---:|---:|"
    echo "| trevik-import | $t_trevik | $(mb "$m_trevik") |"
    echo "| ogr2ogr -f SQLite | $t_ogr | $(mb "$m_ogr") |"
    echo "| floor: prepared inserts, one transaction | $t_floor | |"
    echo
    echo "$ratios."
    echo
    echo "Peak memory of trevik-import: $(mb "$m_small") MB for 100,000 rows ($t_small s), $(mb "$m_large") MB for 1,000,000 rows ($t_large s)."
    if [ $# -eq 2 ]; then
      echo
      echo "| 1,000,000 rows into PostgreSQL | s |"
      echo "|---|---:|"
      echo "| trevik-import through ODBC (psqlODBC) | $1 |"
      echo "| psql \\copy of the same rows as CSV | $2 |"
      echo
      awk -v t="$1" -v c="$2" 'BEGIN { printf "trevik / psql \\copy = %.2f.\n", t / c }'
    fi
  } >"$root/docs/import-bench.md"
  echo "wrote docs/import-bench.md"
}

# ---- PostgreSQL through ODBC ----------------------------------------------------------------
state=$work/pg
if ! bash "$root/tests/db/pg_fixture.sh" start "$state" >/dev/null 2>&1; then
  echo "== PostgreSQL: no server could be started (tests/db/pg_fixture.sh); skipped"
  write_page
  exit 0
fi
trap 'bash "$root/tests/db/pg_fixture.sh" stop "$state" >/dev/null 2>&1' EXIT
export ODBCSYSINI=$state ODBCINI=$state/odbc.ini
export TREVIK_UID='trevik/Pa;ss{w}rd=1' PGPASSWORD='Pa;ss{w}rd=1'
port=$(awk -F= '/^Port=/ {print $2}' "$state/odbc.ini")
pg() { psql -q -h 127.0.0.1 -p "$port" -U trevik trevik "$@"; }
sqlite3 -csv client1000k.db "SELECT kod, fio, summa, data, k FROM client" >client.csv
echo "== client1000k/client.dbf (1,000,000 rows) into PostgreSQL"
before() { pg -c 'DROP TABLE IF EXISTS client' >/dev/null 2>&1; }
measure "trevik-import (ODBC)" "$import" --base trevik_pg --table client client1000k/client.dbf
t_pg=$secs
# Into a table of the columns trevik-import made.
before() { pg -c 'DROP TABLE IF EXISTS client_copy' -c 'CREATE TABLE client_copy (LIKE client)' >/dev/null 2>&1; }
measure "psql \\copy of the rows as CSV" psql -q -h 127.0.0.1 -p "$port" -U trevik trevik -c "\\copy client_copy FROM 'client.csv' WITH (FORMAT csv)"
t_copy=$secs
awk -v t="$t_pg" -v c="$t_copy" 'BEGIN { printf "  trevik / psql \\copy = %.2f\n", t / c }'
rm -f client.csv
write_page "$t_pg" "$t_copy"
