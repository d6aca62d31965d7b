#!/usr/bin/env bash
# Builds the library and runs the whole test suite three times: under
# AddressSanitizer and UndefinedBehaviorSanitizer with warnings as errors,
# then as it ships (Release, node handles and proxies from their document's
# block pool, which the sanitizer build replaces by one heap block each),
# both with the default engine (the native one), then under the sanitizers
# again with the libxml2 engine (-DTVX_ENGINE=libxml2). A native-engine
# build leaves out the tests listed in tests/native_pending.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
build=${TVX_TEST_BUILD_DIR:-build/test-asan}
release=${TVX_TEST_RELEASE_DIR:-build/test-release}
libxml2=${TVX_TEST_LIBXML2_DIR:-build/test-libxml2}
jobs=${TVX_JOBS:-$(nproc)}
# -UTVX_ENGINE: the default engine, also in a tree configured before.
cmake -S . -B "$build" -UTVX_ENGINE -DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
sanitized_ctest() (
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ctest --test-dir "$1" --output-on-failure -j"$jobs" --timeout 600
)
sanitized_ctest "$build"
cmake -S . -B "$release" -UTVX_ENGINE -DCMAKE_BUILD_TYPE=Release -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$release" -j"$jobs"
ctest --test-dir "$release" --output-on-failure -j"$jobs" --timeout 600
cmake -S . -B "$libxml2" -DCMAKE_BUILD_TYPE=Debug -DTVX_SANITIZE=ON -DTVX_WERROR=ON \
  -DTVX_ENGINE=libxml2 -DTVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$libxml2" -j"$jobs"
sanitized_ctest "$libxml2"
