#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) in
# their own build directory and runs every target for SECONDS each, at most
# TVX_FUZZ_JOBS (default 8) at once. Fails when any target finds a crash,
# leak, timeout or out-of-memory input, or does not run.
#
# TVX_FUZZ_ENGINE (libxml2, the default, or native) chooses the engine the
# library under test links; each engine builds in a directory of its own
# (build/fuzz, build/fuzz-native) unless TVX_FUZZ_BUILD_DIR names one.
# TVX_FUZZ_TARGETS (names separated by spaces) runs only those targets.
#
#   fuzz/run.sh 600            # ten minutes per target
#   TVX_FUZZ_JOBS=4 fuzz/run.sh 60
#   TVX_FUZZ_ENGINE=native TVX_FUZZ_JOBS=4 fuzz/run.sh 1200
#
# Seeds are read from fuzz/corpus/<target>/ and never written; inputs found
# during the run go to <build>/fuzz-work/corpus/<target>/, findings to
# <build>/fuzz-work/findings/, logs to <build>/fuzz-work/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS}
jobs=${TVX_FUZZ_JOBS:-8}
engine=${TVX_FUZZ_ENGINE:-libxml2}
case $engine in
  libxml2) default_build=build/fuzz ;;
  native) default_build=build/fuzz-native ;;
  *) echo "fuzz: TVX_FUZZ_ENGINE must be libxml2 or native, not '$engine'" >&2; exit 1 ;;
esac
build=${TVX_FUZZ_BUILD_DIR:-$default_build}
source_dir=${TVX_FUZZ_SOURCE_DIR:-.}
work="$build/fuzz-work"

command -v clang++ >/dev/null || { echo "fuzz: clang++ is needed" >&2; exit 1; }
cmake -S "$source_dir" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_BUILD_FUZZ=ON -DTVX_BUILD_TESTS=OFF \
  -DTVX_BUILD_BENCH=OFF -DTVX_ENGINE="$engine" >/dev/null
cmake --build "$build" -j"$jobs" --target tvx_fuzz >/dev/null

targets=()
if [ -n "${TVX_FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$TVX_FUZZ_TARGETS"
else
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
rm -rf "$work/findings" "$work/logs"
mkdir -p "$work/findings" "$work/logs"

run_one() {
  local t=$1 bin
  bin=$(find "$build" -type f -name "$t" -perm -u+x | head -n1)
  [ -n "$bin" ] || { echo "$t: not built" >"$work/logs/$t.log"; return 1; }
  mkdir -p "$work/corpus/$t" "$work/findings/$t"
  # Records of failures go nowhere: no logger sits next to the fuzzers.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$work/findings/$t/" \
    "$work/corpus/$t" "fuzz/corpus/$t" >"$work/logs/$t.log" 2>&1
}
export -f run_one
export build work seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1

echo "engine: $engine"
printf '%-20s %8s %12s %s\n' target seconds executions findings
for t in "${targets[@]}"; do
  log="$work/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  found=$(find "$work/findings/$t" -type f 2>/dev/null | wc -l)
  [ -n "$execs" ] || { status=1; execs="-"; }
  [ "$found" -eq 0 ] || status=1
  printf '%-20s %8s %12s %s\n' "$t" "$seconds" "$execs" "$found"
done
if [ "$status" -ne 0 ]; then
  echo "fuzz: findings or failed runs; see $work/logs and $work/findings" >&2
fi
exit "$status"
