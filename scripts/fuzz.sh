#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and
# runs each one for a bounded time from its seed corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DTREVIK_FUZZ=ON -DTREVIK_TESTS=OFF -DTREVIK_GUI=OFF -DTREVIK_ODBC=OFF -DTREVIK_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
shopt -s nullglob
targets=("$dir"/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets built"
  exit 0
fi
for target in "${targets[@]}"; do
  name=$(basename "$target")
  work=$(mktemp -d)
  echo "fuzz: $name for ${seconds}s"
  # An input that takes half a minute is a finding too: something went quadratic or round.
  (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=0 \
      -detect_leaks=1 "$work" "$OLDPWD/fuzz/corpus/$name" 2>"$work/log") || {
    tail -50 "$work/log"; echo "fuzz: $name FAILED"; exit 1; }
  tail -1 "$work/log"
  rm -rf "$work"
done
