#!/usr/bin/env bash
# Renders the window as it looks at start into docs/trevik-window.png (or the file given),
# without a display: the Qt offscreen platform, and presets from a sample settings file so
# the picture shows a data source and a masked password.
#   scripts/screenshot.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/trevik-window.png}")
[ -x build/release/ui/trevik ] || bash scripts/build.sh Release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[trevik]\nbase = demo.db\nuid = demo/secret\n' >"$work/trevik.ini"
(cd "$work" && TREVIK_CONFIG="$work/trevik.ini" QT_QPA_PLATFORM=offscreen \
   "$OLDPWD/build/release/ui/trevik" --screenshot "$out")
echo "screenshot: $out"
