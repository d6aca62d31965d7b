#!/usr/bin/env bash
# Builds a Release tree (build-bench) and runs the comparison of tarvex with
# raw libxml2 and pugixml. Arguments go to compare_bench (--quick, --rounds N).
# The table it prints is the one kept in docs/performance.md.
#   scripts/bench.sh [--native] [compare_bench arguments]
# --native: tarvex built with the native engine, in build-bench-native.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
engine=libxml2
if [ "${1:-}" = --native ]; then
  engine=native
  shift
fi
default_build="$root/build-bench"
[ "$engine" = native ] && default_build="$root/build-bench-native"
build="${TVX_BENCH_BUILD:-$default_build}"
"$root/scripts/install-deps.sh" test
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF -DTVX_ENGINE="$engine" >/dev/null
cmake --build "$build" -j"${TVX_JOBS:-$(nproc)}" --target compare_bench zyrkalLogger >/dev/null
exec "$build/bench/compare_bench" "$@"
