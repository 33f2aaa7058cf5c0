#!/usr/bin/env bash
# Installs what the project needs, builds the Release and the Sanitize (address and
# undefined behaviour) builds, runs every test under both, checks the Debian package made
# from the Release build, builds for Windows with the cross compiler and runs that build's
# tests under Wine (what of the system is ported so far; about a minute) and checks the
# Windows package (scripts/package-windows-check.sh), then runs the
# fuzz targets for a bounded time. Exits non-zero on the first failure; the last line sums
# up what ran.
#   scripts/test.sh            everything
#   FUZZ_SECONDS=10 scripts/test.sh   shorter fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
summary=()
for type in Release Sanitize; do
  bash scripts/build.sh "$type"
  dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')
  echo "== tests ($type)"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$logs/$type"
  # CTest closes with "100% tests passed, 0 tests failed out of N".
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$logs/$type" | tail -1)
  summary+=("$type ${total:-?} of ${total:-?} tests passed")
  if [ "$type" = Release ]; then
    echo "== package"
    bash scripts/package-check.sh "$dir"
  fi
done
echo "== tests (Windows, under Wine)"
bash scripts/build.sh Windows
ctest --test-dir build/windows --output-on-failure -j"$jobs" | tee "$logs/Windows"
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$logs/Windows" | tail -1)
summary+=("Windows ${total:-?} of ${total:-?} tests passed")
echo "== package (Windows, under Wine)"
bash scripts/package-windows-check.sh build/windows
seconds=${FUZZ_SECONDS:-60}
bash scripts/fuzz.sh "$seconds" | tee "$logs/fuzz"
targets=$(grep -c '^fuzz: .* for ' "$logs/fuzz" || true)
echo "test.sh: ${summary[0]}, ${summary[1]}, ${summary[2]} under Wine; the packages install and run; $targets fuzz targets ran ${seconds} s each"
