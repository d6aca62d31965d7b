#!/usr/bin/env bash
# Builds the library and runs the whole test suite three times: under
# AddressSanitizer and UndefinedBehaviorSanitizer with warnings as errors,
# then as it ships (Release, node handles and proxies from their document's
# block pool, which the sanitizer build replaces by one heap block each),
# then under the sanitizers again with the native engine (-DTVX_ENGINE=native),
# less the tests it does not pass yet (tests/native_pending.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
build=${TVX_TEST_BUILD_DIR:-build/test-asan}
release=${TVX_TEST_RELEASE_DIR:-build/test-release}
native=${TVX_TEST_NATIVE_DIR:-build/test-native}
jobs=${TVX_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
sanitized_ctest() (
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 600
)
sanitized_ctest "$build"
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$release" -j"$jobs"
ctest --test-dir "$release" --output-on-failure -j"$jobs" --timeout 600
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_WERROR=ON \
  -DTVX_ENGINE=native -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" -j"$jobs"
sanitized_ctest "$native"
