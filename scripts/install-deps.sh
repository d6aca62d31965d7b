#!/usr/bin/env bash
# Installs the Debian packages one of two jobs needs (only the missing ones).
# Runs apt-get as root, or through sudo when available.
#
#   scripts/install-deps.sh build   the library, the logger and the tarvex tool
#   scripts/install-deps.sh test    the build set plus the test, benchmark and
#                                   fuzz tools (GoogleTest, Google Benchmark,
#                                   pugixml, xmllint and time for the tool
#                                   benchmark, clang with libFuzzer)
#
# Without an argument: the test set, which covers everything.
set -euo pipefail

build_packages=(cmake g++ make pkg-config libxml2-dev libicu-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev clang libclang-rt-14-dev libxml2-utils time)

case "${1:-test}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "install as root: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
