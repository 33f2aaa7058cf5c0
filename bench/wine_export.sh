#!/usr/bin/env bash
# A sanity figure of the Windows build: the 1,000,000-row client table (bench/client_table.sh)
# exported by the native trevik-export and by trevik-export.exe under wine64, by turns, best
# of RUNS (default 3) each, and the demo export of the zip's trevik-export.exe under Wine.
# Under Wine every system call crosses into the host once more, so the ratio says what
# Wine costs, not what Windows would.
#   bash bench/wine_export.sh     (needs build/release and build/windows built; work folder
#                                  /tmp/trevik-bench, as bench/export_bench.sh's)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
native=$root/build/release/tools/trevik-export/trevik-export
windows=$root/build/windows/tools/trevik-export/trevik-export.exe
for p in "$native" "$windows"; do [ -f "$p" ] || { echo "wine_export: $p is not built"; exit 1; }; done
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$root/build/windows/wineprefix WINEDEBUG=-all TREVIK_CONFIG=/dev/null
unset TREVIK_UID
work=${BENCH_DIR:-/tmp/trevik-bench}
mkdir -p "$work/wine-native" "$work/wine-windows"
[ -f "$work/client1m.db" ] || { echo "making client1m.db"; bash bench/client_table.sh "$work/client1m.db" 1000000; }
runs=${RUNS:-3}

seconds() {  # folder command...: the seconds of one run in folder
  local folder=$1 start end
  shift
  start=$(date +%s.%N)
  (cd "$folder" && "$@" >/dev/null 2>&1) || { echo "wine_export: $* failed" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
best() { printf '%s\n' "$@" | sort -n | head -1; }

# Wine's server started once before the runs, as a user's session has it.
"$wine64" cmd /c exit 0 >/dev/null 2>&1 || true
n=() w=()
for ((i = 0; i < runs; i++)); do
  n+=("$(seconds "$work/wine-native" "$native" --base "$work/client1m.db" --uid bench// client)")
  w+=("$(seconds "$work/wine-windows" "$wine64" "$windows" --base "$work/client1m.db" --uid bench// client)")
done
cmp -s -i 32 "$work/wine-native/client.dbf" "$work/wine-windows/client.dbf" && same="the same bytes past the header" ||
  same="files that differ past the header"
bn=$(best "${n[@]}") bw=$(best "${w[@]}")
echo "1,000,000 rows: native $bn s, under Wine $bw s ($(awk -v a="$bn" -v b="$bw" 'BEGIN { printf "%.2f", b / a }') x), best of $runs; $same"

# The zip's own program on the demo database, as the package check runs it.
zip=$(bash scripts/package-windows.sh build/windows)
rm -rf "$work/wine-zip" && mkdir -p "$work/wine-zip" && unzip -q "$zip" -d "$work/wine-zip"
folder=$(ls -d "$work"/wine-zip/trevik-*-win64)
d=()
for ((i = 0; i < runs; i++)); do d+=("$(seconds "$folder" "$wine64" trevik-export.exe --base demo.db client)"); done
echo "demo export (the zip's trevik-export.exe, 5 rows): $(best "${d[@]}") s under Wine, best of $runs"
