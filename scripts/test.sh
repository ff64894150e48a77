#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: the
# unit and end-to-end tests on Linux, then the Windows builds under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install_packages.sh \
  g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev \
  util-linux bsdutils file binutils \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64

echo "== Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== Windows builds (32- and 64-bit), 64-bit tests under Wine"
tests/wine/build_and_test.sh --win32-dir build-win32 --win64-dir build-win64 \
  --padcheck build/padcheck
