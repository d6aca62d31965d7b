#!/usr/bin/env bash
# Builds the thread tests (the lookup test has threads logging while the
# logger's lookup changes) and the loggers with ThreadSanitizer in a
# build directory of their own and runs the tests. Any race or lock-order
# report fails the run.
#
#   scripts/tsan.sh             # build dir build/tsan (TVX_TSAN_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TVX_TSAN_BUILD_DIR:-build/tsan}
cc=clang cxx=clang++
command -v clang++ >/dev/null || { cc=gcc; cxx=g++; }
flags="-fsanitize=thread -fno-omit-frame-pointer -g"
cmake -S . -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  >/dev/null
cmake --build "$build" -j"${TVX_TSAN_JOBS:-8}" --target threads_logging_test threads_handles_test \
  logging_lookup_cache_test zyrkalLogger tvx_no_alwrite_logger >/dev/null
# The test runs a copy of itself as the worker; the copy inherits these options
# and exits with 66 on the first report, which fails the test.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1}
cd "$build/tests"
./threads_logging_test
./logging_lookup_cache_test
./threads_handles_test
