#!/usr/bin/env bash
# Builds zyrkaltarvex.dll (with its import library) and zyrkalLogger.dll for
# Windows x64 with mingw-w64, over a static libxml2 built from the Debian
# source package of the version the Linux build uses.
#
#   scripts/windows-build.sh [--native|--libxml2] [build-dir]   (default: build-win)
#
# Installs what it needs (as root, through apt-get), caches the libxml2 build
# under ~/.cache/tarvex-win/<version>, and leaves the DLLs in <build-dir>/bin.
# --native builds the library with the native engine (-DTVX_ENGINE=native),
# which needs no libxml2: none is fetched, built or linked; --libxml2 with the
# libxml2 engine. Without either, the engine is the build's default (the
# default of TVX_ENGINE in libtarvex/CMakeLists.txt).
# TVX_WIN_TESTS=OFF skips the test executables; warnings are errors unless
# TVX_WERROR=OFF.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ENGINE="$(sed -n 's/^set(TVX_ENGINE "\([a-z0-9]*\)".*/\1/p' "$ROOT/libtarvex/CMakeLists.txt")"
case "${1:-}" in
  --native) ENGINE=native; shift ;;
  --libxml2) ENGINE=libxml2; shift ;;
esac
case "$ENGINE" in
  native|libxml2) ;;
  *) echo "windows-build.sh: no engine default found in libtarvex/CMakeLists.txt" >&2; exit 2 ;;
esac
BUILD="${1:-$ROOT/build-win}"
CACHE="${TVX_WIN_CACHE:-$HOME/.cache/tarvex-win}"
TRIPLE=x86_64-w64-mingw32
JOBS="${JOBS:-$(nproc)}"

log() { printf '== %s\n' "$*" >&2; }

# --- Toolchain ---------------------------------------------------------------
need_packages=()
command -v ${TRIPLE}-g++-posix >/dev/null || need_packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)
command -v cmake >/dev/null || need_packages+=(cmake)
command -v dpkg-source >/dev/null || need_packages+=(dpkg-dev)
[ -d /usr/src/googletest ] || need_packages+=(googletest)
command -v pkg-config >/dev/null || need_packages+=(pkg-config)
if [ ${#need_packages[@]} -gt 0 ]; then
  log "installing ${need_packages[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need_packages[@]}" >/dev/null
fi

# --- libxml2 -------------------------------------------------------------------
# The version of the Linux build's libxml2 (the source package's version).
XML_VERSION="$(dpkg-query -W -f='${source:Version}' libxml2-dev 2>/dev/null || true)"
if [ -z "$XML_VERSION" ]; then
  XML_VERSION="$(dpkg-query -W -f='${source:Version}' libxml2)"
fi
XML_PREFIX="$CACHE/libxml2-$XML_VERSION"

fetch_libxml2_source() {
  # A private apt configuration with deb-src lines: the system's own lists
  # and sources stay untouched.
  local apt="$CACHE/apt"
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/prefs"
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  cat > "$apt/sources.list" <<SRC
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
SRC
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list"
              -o "Dir::Etc::SourceParts=$apt/parts"
              -o "Dir::Etc::PreferencesParts=$apt/prefs"
              -o "Dir::State::Lists=$apt/lists"
              -o "Dir::Cache=$apt"
              -o "Dir::Cache::archives=$apt/archives"
              -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" update -qq
  local src="$CACHE/src-$XML_VERSION"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get "${opts[@]}" source -qq "libxml2=$XML_VERSION" >/dev/null)
  find "$src" -maxdepth 1 -mindepth 1 -type d -name 'libxml2-*' | head -n1
}

build_libxml2() {
  local srcdir="$1" bdir="$CACHE/build-$XML_VERSION"
  rm -rf "$bdir" "$XML_PREFIX.tmp"
  cmake -S "$srcdir" -B "$bdir" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$XML_PREFIX.tmp" \
    -DCMAKE_C_FLAGS="-DLIBXML_STATIC -DLIBXML_STATIC_FOR_DLL" \
    -DHAVE_PTHREAD_H=OFF \
    -DBUILD_SHARED_LIBS=OFF \
    -DLIBXML2_WITH_THREADS=ON -DLIBXML2_WITH_THREAD_ALLOC=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_MODULES=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
    >"$CACHE/libxml2-configure.log"
  cmake --build "$bdir" -j"$JOBS" >"$CACHE/libxml2-build.log"
  cmake --install "$bdir" >/dev/null
  rm -rf "$XML_PREFIX" && mv "$XML_PREFIX.tmp" "$XML_PREFIX"
}

if [ "$ENGINE" = libxml2 ]; then
  if [ ! -f "$XML_PREFIX/lib/libxml2.a" ]; then
    log "libxml2 $XML_VERSION for Windows: fetching the Debian source package"
    mkdir -p "$CACHE"
    srcdir="$(fetch_libxml2_source)"
    log "building libxml2 from $srcdir"
    build_libxml2 "$srcdir"
  fi
  log "libxml2: $XML_PREFIX"
  export PKG_CONFIG_LIBDIR="$XML_PREFIX/lib/pkgconfig"
  export PKG_CONFIG_PATH=
  export TVX_WIN_DEPS="$XML_PREFIX"
else
  # Nothing of libxml2 within reach: a dependency on it would fail the build.
  export PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH=
  unset TVX_WIN_DEPS
fi

# --- tarvex ---------------------------------------------------------------------
log "configuring $BUILD ($ENGINE engine)"
cmake -S "$ROOT" -B "$BUILD" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DTVX_ENGINE="$ENGINE" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" \
  -DTVX_WERROR="${TVX_WERROR:-ON}" \
  -DTVX_BUILD_TESTS="${TVX_WIN_TESTS:-ON}" -DTVX_BUILD_BENCH=OFF \
  -DTVX_GTEST_SOURCE=/usr/src/googletest \
  >"$CACHE/configure.log" || { cat "$CACHE/configure.log" >&2; exit 1; }
log "building"
cmake --build "$BUILD" -j"$JOBS" --target zyrkaltarvex zyrkalLogger
if [ "${TVX_WIN_TESTS:-ON}" = ON ]; then
  log "building the tests"
  cmake --build "$BUILD" -j"$JOBS" --target tvx_windows_tests -- -k
fi
mkdir -p "$BUILD/bin"
cp "$BUILD/api/zyrkaltarvex.dll" "$BUILD/api/libzyrkaltarvex.dll.a" \
   "$BUILD/logger/zyrkalLogger.dll" "$ROOT/include/zyrkaltarvex.h" "$BUILD/bin/"
log "done: $BUILD/bin"
ls -l "$BUILD/bin" >&2
