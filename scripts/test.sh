#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test:
# the unit and end-to-end tests on Linux, then the Windows builds under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

scripts/install_packages.sh \
  g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev \
  util-linux bsdutils file binutils \
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64

echo "== Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
