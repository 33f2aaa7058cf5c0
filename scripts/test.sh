#!/usr/bin/env bash
# Installs what the project needs, builds the Release and the Sanitize (address and
# undefined behaviour) builds, runs every test under both, then runs the fuzz targets for a
# bounded time. Exits non-zero on the first failure.
#   scripts/test.sh            everything
#   FUZZ_SECONDS=10 scripts/test.sh   shorter fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
for type in Release Sanitize; do
  bash scripts/build.sh "$type"
  dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')
  echo "== tests ($type)"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
done
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
