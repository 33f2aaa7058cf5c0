#!/usr/bin/env bash
# Times trevik-export against ogr2ogr (GDAL) and against the physical floor, on two
# generated SQLite tables:
#   client1m     1,000,000 rows shaped like the demo client table (5 columns, Cyrillic text)
#   wide100      100,000 rows of 100 columns: 40 NUMBER(p,s), 40 Cyrillic VARCHAR2, 20 DATE
# The floor is a plain sequential read of the rows with the sqlite3 shell into /dev/null
# plus one sequential write of a file as large as trevik's .dbf. Peak memory comes from
# /usr/bin/time -v; trevik-export is also run on a 100,000-row client table to show that
# its memory does not grow with the rows. Every run exports into its own folder under
# the work folder, in the same way for both exporters (CP866 text).
#
#   bash bench/export_bench.sh            (builds Release first; work folder /tmp/trevik-bench)
#   BENCH_DIR=/somewhere bash bench/export_bench.sh
#   bash bench/export_bench.sh --floor
#       only the export against the read-and-recode floor (build/release/bench/export_floor:
#       every value fetched as SQLite's text and recoded to CP866, nothing written), runs
#       taken by turns (best of $RUNS, default 5) on both tables: export / floor.
#   BEFORE=/path/to/an/older/trevik-export bash bench/export_bench.sh
#       only compares the two programs on both tables, runs taken by turns (best of $RUNS,
#       default 7), and prints after / before: what a change of the export path costs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/build.sh Release >/dev/null
export_program=$root/build/release/tools/trevik-export/trevik-export
work=${BENCH_DIR:-/tmp/trevik-bench}
mkdir -p "$work"
cd "$work"

# ---- The tables -------------------------------------------------------------------------
client_table() {  # name rows
  bash "$root/bench/client_table.sh" "$1.db" "$2"
}

wide_table() {  # name rows
  # Every fifth column a date, the others numbers and Cyrillic texts by turns; the numbers
  # alternate between two decimals and none.
  local cols="" vals=""
  for c in $(seq 1 100); do
    case $(( c % 5 )) in
      0) cols+="c$c DATE,"; vals+="date('2000-01-01', '+' || ((i * $c) % 9000) || ' days'),";;
      1) cols+="c$c NUMBER(12,2),"; vals+="round((i * $c % 1000000) * 0.01, 2),";;
      3) cols+="c$c NUMBER(9),"; vals+="(i * $c) % 100000000,";;
      *) cols+="c$c VARCHAR2(16),"; vals+="'Поле $c №' || (i % 1000),";;
    esac
  done
  sqlite3 "$1.db" <<SQL
CREATE TABLE wide (${cols%,});
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
INSERT INTO wide SELECT ${vals%,} FROM n;
SQL
}

# best_of SECONDS: keeps the smaller of $best and SECONDS in $best.
best_of() {
  if [ -z "$best" ] || awk -v a="$1" -v b="$best" 'BEGIN {exit !(a < b)}'; then best=$1; fi
}

# timed DIR COMMAND...: runs the command in DIR and leaves its elapsed seconds in $took.
timed() {
  local dir=$1; shift
  (cd "$dir" && /usr/bin/time -f %e -o "$work/time.log" "$@" >/dev/null 2>"$work/run.log") ||
    { echo "FAILED: $*"; cat "$work/run.log"; exit 1; }
  took=$(cat "$work/time.log")
}

# compare OLD NEW DATABASE TABLE: the two programs by turns, best of $runs each.
compare() {
  local best_old="" best_new="" best
  rm -rf before after && mkdir before after
  for _ in $(seq "$runs"); do
    timed before "$1" --base "$work/$3.db" --uid bench// "$4"
    best=$best_old; best_of "$took"; best_old=$best
    timed after "$2" --base "$work/$3.db" --uid bench// "$4"
    best=$best_new; best_of "$took"; best_new=$best
  done
  cmp -s <(tail -c +33 "before/$4.dbf") <(tail -c +33 "after/$4.dbf") || echo "  note: the two files differ past the header"
  printf '  %-34s %8.2f s\n  %-34s %8.2f s\n' "before: $1" "$best_old" "after: $2" "$best_new"
  awk -v o="$best_old" -v n="$best_new" 'BEGIN { printf "  after / before = %.3f\n", n / o }'
}

# against_floor DATABASE TABLE TARGET: the export and the read-and-recode floor by turns.
against_floor() {
  local best_export="" best_floor="" best
  rm -rf trevik && mkdir trevik
  for _ in $(seq "$runs"); do
    timed trevik "$export_program" --base "$work/$1.db" --uid bench// "$2"
    best=$best_export; best_of "$took"; best_export=$best
    timed . "$floor_program" "$work/$1.db" "$2"
    best=$best_floor; best_of "$took"; best_floor=$best
  done
  printf '  %-34s %8.2f s\n  %-34s %8.2f s\n' "trevik-export" "$best_export" "floor: read and recode" "$best_floor"
  awk -v e="$best_export" -v f="$best_floor" -v t="$3" 'BEGIN { printf "  export / floor = %.2f (target <= %s)\n", e / f, t }'
}

floor_program=$root/build/release/bench/export_floor
make_tables() {
  [ -f client1m.db ] || { echo "making client1m.db"; client_table client1m 1000000; }
  # A wide100.db of an older shape (no dates) is made again.
  local dates=0
  [ -f wide100.db ] && dates=$(sqlite3 wide100.db "SELECT count(*) FROM pragma_table_info('wide') WHERE type = 'DATE'")
  [ "$dates" = 20 ] || { echo "making wide100.db"; rm -f wide100.db; wide_table wide100 100000; }
}

if [ -n "${BEFORE:-}" ]; then
  make_tables
  runs=${RUNS:-7}
  echo "== client1m (client): before and after, best of $runs by turns"
  compare "$BEFORE" "$export_program" client1m client
  echo "== wide100 (wide): before and after, best of $runs by turns"
  compare "$BEFORE" "$export_program" wide100 wide
  exit 0
fi

if [ "${1:-}" = "--floor" ]; then
  make_tables
  runs=${RUNS:-5}
  echo "== client1m (client): export against the read-and-recode floor, best of $runs by turns"
  against_floor client1m client 1.15
  echo "== wide100 (wide): export against the read-and-recode floor, best of $runs by turns"
  against_floor wide100 wide 1.15
  exit 0
fi

make_tables
[ -f client100k.db ] || { echo "making client100k.db"; client_table client100k 100000; }

# ---- Measuring ----------------------------------------------------------------------------
# measure LABEL COMMAND...: runs the command $RUNS times (default 3) under /usr/bin/time -v
# and keeps the best elapsed seconds (in $secs) and the largest peak resident memory in KB
# (in $peak); the best of several runs keeps other work on the machine out of the figure.
runs=${RUNS:-3}
measure() {
  local label=$1; shift
  secs="" peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -v -o time.log "$@" >/dev/null 2>run.log || { echo "$label FAILED"; cat run.log; exit 1; }
    local s m
    s=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); t=0; for(i=1;i<=n;i++) t=t*60+a[i]; print t}' time.log)
    m=$(awk -F': ' '/Maximum resident set size/ {print $2}' time.log)
    if [ -z "$secs" ] || awk -v a="$s" -v b="$secs" 'BEGIN {exit !(a < b)}'; then secs=$s; fi
    (( m > peak )) && peak=$m
  done
  printf '  %-34s %8.2f s %9d KB   (best of %d)\n' "$label" "$secs" "$peak" "$runs"
}

bench() {  # database table
  local db=$1 table=$2
  echo "== $db ($table)"
  rm -rf trevik ogr && mkdir trevik ogr
  cd trevik; measure "trevik-export" "$export_program" --base "$work/$db.db" --uid bench// "$table"; cd ..
  local t_trevik=$secs m_trevik=$peak
  local size; size=$(stat -c %s "trevik/$table.dbf")
  measure "ogr2ogr (ESRI Shapefile, CP866)" ogr2ogr -f "ESRI Shapefile" -lco ENCODING=CP866 "ogr/$table.dbf" "$db.db" "$table"
  local t_ogr=$secs m_ogr=$peak
  measure "floor: sqlite3 read" sqlite3 "$db.db" "SELECT * FROM $table"
  local t_read=$secs
  measure "floor: write $((size / 1048576)) MB" dd if=/dev/zero of=floor.bin bs=1M count=$(( (size + 1048575) / 1048576 )) status=none
  local t_write=$secs
  rm -f floor.bin
  # What committing every record costs by itself: one write call per record.
  local records length
  records=$(od -An -t d4 -j 4 -N 4 "trevik/$table.dbf" | tr -d ' ')
  length=$(od -An -t d2 -j 10 -N 2 "trevik/$table.dbf" | tr -d ' ')
  local t_commit
  t_commit=$("$root/build/release/bench/commit_floor" "$records" "$length" floor.bin)
  rm -f floor.bin
  printf '  %-34s %8.2f s   (%d write calls of %d bytes, nothing read)\n' "commit floor" "$t_commit" "$records" "$((length + 1))"
  awk -v t="$t_trevik" -v o="$t_ogr" -v r="$t_read" -v w="$t_write" -v c="$t_commit" -v mt="$m_trevik" -v mo="$m_ogr" 'BEGIN {
    f = r + w
    printf "  trevik / ogr2ogr = %.2f (target <= 0.33)   trevik / floor = %.2f (target <= 3)\n", t / o, t / f
    printf "  commit floor / floor = %.2f   trevik / (read + commit floor) = %.2f\n", c / f, t / (r + c)
    printf "  peak memory: trevik %d KB, ogr2ogr %d KB\n", mt, mo }'
}

bench client1m client
bench wide100 wide
echo "== memory against rows (client table)"
rm -rf trevik && mkdir trevik
cd trevik
measure "trevik-export, 100,000 rows" "$export_program" --base "$work/client100k.db" --uid bench// client
measure "trevik-export, 1,000,000 rows" "$export_program" --base "$work/client1m.db" --uid bench// client
cd ..
