#!/usr/bin/env bash
# Builds the Windows x64 DLLs and test suite (scripts/windows-build.sh) and
# runs every test executable under Wine, in a scratch WINEPREFIX with one
# wineserver kept up for the whole run.
#
#   scripts/windows-test.sh [--native|--libxml2] [build-dir]   (default: build-win)
#
# --native: the library built with the native engine (no libxml2), less the
# cases tests/native_pending.txt lists as not passed by it yet; --libxml2:
# with the libxml2 engine; neither: the build's default engine, as
# scripts/windows-build.sh chooses it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ENGINE_ARGS=()
case "${1:-}" in
  --native|--libxml2) ENGINE_ARGS=("$1"); shift ;;
esac
BUILD="${1:-$ROOT/build-win}"
mkdir -p "$BUILD"
BUILD="$(cd "$BUILD" && pwd)"  # the logs are written after a cd into it

# Debian's wine64 puts its loader and server under /usr/lib/wine only; the
# wrappers on PATH come with the wine package, which may be missing.
find_wineserver() {
  local s
  for s in "$(command -v wineserver || true)" /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
    if [ -n "$s" ] && [ -x "$s" ]; then echo "$s"; return 0; fi
  done
  return 1
}

if ! find_wineserver >/dev/null || [ ! -x /usr/lib/wine/wine64 ]; then
  echo "== installing wine64" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends wine64 >/dev/null
fi

BUILD_TYPE="${BUILD_TYPE:-Debug}" "$ROOT/scripts/windows-build.sh" "${ENGINE_ARGS[@]}" "$BUILD"

export WINEPREFIX
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tvx-wine-XXXXXX")"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files in the locale's character set: without a UTF-8 locale
# (LANG unset, as in many CI shells) a file name outside ASCII cannot be made,
# and the tests of such names fail. C.UTF-8 is always there on Debian.
export LC_ALL=C.UTF-8
WINE=/usr/lib/wine/wine64
WINESERVER="$(find_wineserver)"
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== starting wineserver in $WINEPREFIX" >&2
"$WINESERVER" -p
"$WINE" wineboot -i >/dev/null 2>&1 || true

# Cases that check Linux facts inside files that otherwise run here: file
# permission bits, the file-backed HKEY_LOCAL_MACHINE, $TMPDIR, a module
# name without extension.
LINUX_ONLY_CASES="EngineSerialize.SaveReplacesTheFileAndAFailureLeavesItIntact:HklmHive.*:Environment.TempDirectoryAndValues:LogCall.RecordsReachTheLoggerWholeOrNotAtAll"

# The native engine's pending cases, by executable ("name case" lines; a
# whole test named alone is skipped).
pending_cases() {
  grep -q '^TVX_ENGINE:STRING=native$' "$BUILD/CMakeCache.txt" || return 0
  sed -e 's/#.*//' "$ROOT/tests/native_pending.txt" | awk -v t="$1" '$1 == t && NF > 1 { printf ":%s", $2 } $1 == t && NF == 1 { printf ":*" }'
}

cd "$BUILD/tests"
passed=0 failed=0 failures=()
for exe in *_test.exe; do
  log="$BUILD/tests/${exe%.exe}.wine.log"
  if timeout 600 "$WINE" "./$exe" --gtest_brief=1 "--gtest_filter=-$LINUX_ONLY_CASES$(pending_cases "${exe%.exe}")" >"$log" 2>&1; then
    passed=$((passed + 1))
    printf 'PASS %s\n' "$exe"
  else
    failed=$((failed + 1))
    failures+=("$exe")
    printf 'FAIL %s (see %s)\n' "$exe" "$log"
    # The failed cases, else the end of the log (a crash or a refusal to
    # start prints no case of its own).
    if ! grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -n 20; then
      tail -n 15 "$log"
    fi
  fi
done
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
