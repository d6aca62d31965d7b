#!/usr/bin/env bash
# Builds the library and the tarvex tool, then runs the demo on the bundled
# sample combined image.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
build=${TVX_BUILD_DIR:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvex
"$build/cli/tarvex" demo "$@"
