#!/usr/bin/env bash
# Builds the library and the tarvex tool (installing only the packages the
# build needs), then runs the demo on the bundled sample combined image.
# Arguments go to `tarvex demo` ([IMAGE] [-o OUT]).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
build=${TVX_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${TVX_JOBS:-$(nproc)}" --target tarvex
"$build/cli/tarvex" demo "$@"
