#!/usr/bin/env bash
# Makes the Windows package (scripts/package-windows.sh) and checks it as a Windows user
# meets it, under wine64: the zip unpacks into one folder, every program answers
# --version, the sample trevik.ini used as it is says what to set, and trevik-export.exe
# copies the demo database's client table into client.dbf, which Debian's dbfread (a
# reader we did not write) reads back as the database holds it. Prints the demo export's
# seconds under Wine.
#   scripts/package-windows-check.sh [BUILD_DIR]      (build/windows by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/windows}")
zip=$(bash scripts/package-windows.sh "$build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
folder=$work/$(basename "$zip" .zip)
[ -d "$folder" ] || { echo "package-windows: the zip holds no folder $(basename "$folder")"; exit 1; }

# The build's own Wine prefix, made when it was configured.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
unset TREVIK_CONFIG TREVIK_UID
win() { (cd "$folder" && "$wine64" "$@"); }

for program in trevik-export trevik-import trevik-dbf; do
  out=$(win "$program.exe" --version)
  [[ $out == "$program "[0-9]* ]] || { echo "package-windows: $program.exe --version said '$out'"; exit 1; }
done

# The sample settings as they are, found in the folder the program starts in: no base
# yet, so the run says to set it and where.
set +e
win trevik-export.exe client >"$work/sample.out" 2>"$work/sample.err"
sample=$?
set -e
[ "$sample" = 4 ] && grep -q "base in .*trevik.ini" "$work/sample.err" ||
  { echo "package-windows: the sample trevik.ini gave exit $sample:"; cat "$work/sample.out" "$work/sample.err"; exit 1; }

# The demo export, then the file read back by dbfread and compared with the database.
start=$(date +%s.%N)
win trevik-export.exe --base demo.db client >"$work/export.out" 2>"$work/export.err" ||
  { echo "package-windows: the demo export failed:"; cat "$work/export.out" "$work/export.err"; exit 1; }
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
grep -q '^TREVIK: ' "$work/export.out" || { echo "package-windows: the export said no TREVIK: line"; exit 1; }
# CP866 has no Ukrainian І and і: the export writes their Latin look-alikes.
sqlite3 -separator '|' "$folder/demo.db" "select kod, fio from client order by rowid" | sed 's/І/I/g; s/і/i/g' >"$work/want.txt"
/usr/bin/python3 - "$folder/client.dbf" >"$work/got.txt" <<'PY' || { echo "package-windows: dbfread cannot read client.dbf"; exit 1; }
import sys
from dbfread import DBF
for record in DBF(sys.argv[1], encoding="cp866"):
    print(f"{int(record['KOD'])}|{record['FIO']}")
PY
diff "$work/want.txt" "$work/got.txt" >/dev/null ||
  { echo "package-windows: client.dbf reads back otherwise than the database holds it:"; diff "$work/want.txt" "$work/got.txt"; exit 1; }
echo "package-windows: $(basename "$zip") unpacks, its programs run under Wine, the demo export took $seconds s and reads back"
