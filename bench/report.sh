#!/usr/bin/env bash
# One command for the benchmark page: installs what it needs, builds the Release tree and
# runs bench/report.py, which writes docs/benchmarks.md, docs/bench-time.png and
# docs/bench-memory.png. A few minutes at the default sizes.
#   bash bench/report.sh [--rows 100000,1000000[,4000000]] [--runs N] [--work DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh Release >/dev/null
# Debian's matplotlib is seen by the system's interpreter, not by another python3 on PATH.
exec /usr/bin/python3 bench/report.py "$@"
