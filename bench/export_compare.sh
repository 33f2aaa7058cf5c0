#!/usr/bin/env bash
# Times two trevik-export programs against each other on the tables of export_bench.sh,
# run by turns so that the load of the machine falls on both alike: the best of N runs of
# each, and the instructions each executes on a smaller copy of the tables (valgrind's
# callgrind, when installed), which do not depend on the load at all.
#
#   bash bench/export_compare.sh OTHER_TREVIK_EXPORT     (this build's is the second)
#   RUNS=9 BENCH_DIR=/somewhere bash bench/export_compare.sh /path/to/trevik-export
# The tables are those export_bench.sh made in the work folder (run it first).
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(realpath "${1:?usage: export_compare.sh OTHER_TREVIK_EXPORT}")
second=$PWD/build/release/tools/trevik-export/trevik-export
work=${BENCH_DIR:-/tmp/trevik-bench}
runs=${RUNS:-7}
[ -f "$work/client1m.db" ] && [ -f "$work/wide100.db" ] || { echo "run bench/export_bench.sh first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

best() {  # program database table: best elapsed seconds of one run, kept in $best_of
  /usr/bin/time -f %e -o time.txt "$1" --base "$2" --uid bench// "$3" >/dev/null 2>&1
  local s; s=$(cat time.txt)
  best_of=$(awk -v a="$s" -v b="${best_of:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
}

for pair in client1m:client wide100:wide; do
  db=$work/${pair%%:*}.db table=${pair##*:}
  a="" b=""
  for _ in $(seq "$runs"); do
    best_of=$a; best "$first" "$db" "$table"; a=$best_of
    best_of=$b; best "$second" "$db" "$table"; b=$best_of
  done
  printf '%-10s first %6.2f s   second %6.2f s   (best of %d, by turns)\n' "${pair%%:*}" "$a" "$b" "$runs"
done

command -v valgrind >/dev/null || exit 0
cp "$work/client100k.db" client.db
cp "$work/wide100.db" wide.db && sqlite3 wide.db "DELETE FROM wide WHERE rowid > 10000; VACUUM;"
for pair in client.db:client wide.db:wide; do
  counts=""
  for program in "$first" "$second"; do
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" --base "${pair%%:*}" --uid bench// "${pair##*:}" \
      >/dev/null 2>callgrind.log
    counts+=" $(awk '/Collected/ {print $NF}' callgrind.log)"
  done
  set -- $counts
  awk -v n="${pair%%:*}" -v a="$1" -v b="$2" \
    'BEGIN { printf "%-10s first %d   second %d instructions   (second / first = %.3f)\n", n, a, b, b / a }'
done
