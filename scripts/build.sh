#!/usr/bin/env bash
# Configures and builds one build type into build/<type, lower case>.
#   scripts/build.sh [Release|Sanitize|Debug]
set -euo pipefail
cd "$(dirname "$0")/.."
type=${1:-Release}
dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')
jobs=$(nproc)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build "$dir" -j"$jobs"
