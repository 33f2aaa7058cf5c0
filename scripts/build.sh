#!/usr/bin/env bash
# Configures and builds one build type into build/<type, lower case>.
#   scripts/build.sh [Release|Sanitize|Debug|Windows]
# Windows is a Release build made with the MinGW-w64 cross compiler (cmake/mingw-w64.cmake),
# whose tests CTest runs under wine64.
set -euo pipefail
cd "$(dirname "$0")/.."
type=${1:-Release}
dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')
jobs=$(nproc)
if [ "$type" = Windows ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
else
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
fi
cmake --build "$dir" -j"$jobs"
