#!/usr/bin/env bash
# The C++ header's minimum language version: a consumer compiles cleanly with
# C++17 and later, and below C++17 stops first on the header's #error that
# names the version it needs. Usage: cxx_standard_test.sh CXX INCLUDE_DIR
set -euo pipefail

cxx=$1
include=$2
consumer="$(cd "$(dirname "$0")" && pwd)/consumer/consumer_cxx.cpp"
fail() { echo "C++ standard test: $*" >&2; exit 1; }

for std in c++17 c++20; do
  "$cxx" -std=$std -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$include" "$consumer" ||
    fail "-std=$std does not compile"
done
for std in c++11 c++14; do
  if out=$("$cxx" -std=$std -fsyntax-only -I"$include" "$consumer" 2>&1); then
    fail "-std=$std compiled; the header should refuse it"
  fi
  # The first error is the header's own, before anything inside it fails.
  first=$(grep -m1 "error" <<<"$out" || true)
  grep -q "zyrkaltarvex.hpp needs C++17 or later" <<<"$first" || fail "-std=$std: no clear message first:
$out"
done
echo "C++ standard test: passed"
