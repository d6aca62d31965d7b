#!/usr/bin/env bash
# Builds a Release tree (build-bench) and runs the comparison of tarvex with
# raw libxml2 and pugixml. Arguments go to compare_bench (--quick, --rounds N).
# The table it prints is the one kept in docs/performance.md.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TVX_BENCH_BUILD:-$root/build-bench}"
"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${TVX_JOBS:-$(nproc)}" --target compare_bench zyrkalLogger >/dev/null
exec "$build/bench/compare_bench" "$@"
