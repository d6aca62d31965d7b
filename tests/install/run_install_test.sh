#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds and runs small
# consumers against the installed tree: one with pkg-config, one with
# find_package (C and C++). Usage: run_install_test.sh BUILD_DIR [CFLAGS...]
# (extra flags, e.g. the sanitizer flags the library was built with).
set -euo pipefail

build=$1
shift
extra=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tvx-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

libdir=$(dirname "$(find "$prefix" -name 'libzyrkaltarvex.so.*.*' -print -quit)")
[ -d "$libdir" ] || fail "libzyrkaltarvex.so not installed"
for f in "$libdir/libzyrkaltarvex.so" "$libdir/libzyrkalLogger.so" "$prefix/include/zyrkaltarvex.h" \
         "$prefix/include/zyrkaltarvex.hpp" "$libdir/pkgconfig/zyrkaltarvex.pc" \
         "$libdir/cmake/zyrkaltarvex/zyrkaltarvexConfig.cmake" \
         "$libdir/cmake/zyrkaltarvex/zyrkaltarvexConfigVersion.cmake" "$prefix/bin/tarvex" \
         "$prefix/share/man/man1/tarvex.1" "$prefix/share/bash-completion/completions/tarvex"; do
  [ -e "$f" ] || fail "missing $f"
done
soname=$(objdump -p "$libdir/libzyrkaltarvex.so" | awk '/SONAME/ {print $2}')
[ -n "$soname" ] && [ -e "$libdir/$soname" ] || fail "no SONAME link ($soname)"

export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg-config --exists zyrkaltarvex || fail "pkg-config does not find zyrkaltarvex"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "${extra[@]}" -o "$work/consumer_pc" "$here/consumer/consumer.c" \
  $(pkg-config --cflags --libs zyrkaltarvex) || fail "pkg-config build failed"
"$work/consumer_pc" || fail "pkg-config consumer failed"

# The installed examples build with pkg-config as the README shows and run on
# the installed sample image.
examples=$prefix/share/zyrkaltarvex/examples
for example in flat_api traverser_api extension_api; do
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Werror "${extra[@]}" -o "$work/$example" "$examples/$example.c" \
    $(pkg-config --cflags --libs zyrkaltarvex) || fail "installed example $example does not build"
  "$work/$example" "$examples/request.img" >"$work/$example.log" || fail "installed example $example failed"
done
# shellcheck disable=SC2046
c++ -std=c++17 -Wall -Werror "${extra[@]}" -o "$work/cxx_api" "$examples/cxx_api.cpp" \
  $(pkg-config --cflags --libs zyrkaltarvex) || fail "installed example cxx_api does not build"
"$work/cxx_api" "$examples/request.img" >"$work/cxx_api.log" || fail "installed example cxx_api failed"

# find_package
flags="${extra[*]}"
cmake -S "$here/consumer" -B "$work/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; fail "find_package configure failed"; }
cmake --build "$work/consumer-build" >"$work/build.log" || { cat "$work/build.log" >&2; fail "find_package build failed"; }
"$work/consumer-build/consumer" || fail "find_package consumer failed"
"$work/consumer-build/consumer_cxx" || fail "find_package C++ consumer failed"

# The manual page renders without warnings; the completion defines itself.
if command -v groff >/dev/null; then
  warnings=$(groff -ww -man -z "$prefix/share/man/man1/tarvex.1" 2>&1)
  [ -z "$warnings" ] || fail "tarvex.1: $warnings"
fi
bash -c "source '$prefix/share/bash-completion/completions/tarvex' && complete -p tarvex" >/dev/null ||
  fail "the bash completion does not define a completion for tarvex"

# The installed tool finds its library and its sample.
env -u LD_LIBRARY_PATH "$prefix/bin/tarvex" demo >"$work/demo.log" || { cat "$work/demo.log" >&2; fail "installed tarvex demo failed"; }
grep -q "share/zyrkaltarvex/examples/request.img" "$work/demo.log" || fail "installed demo did not use the installed sample"
echo "install test: passed"
