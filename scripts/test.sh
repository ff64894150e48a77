#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: the
# unit, fault-loop and end-to-end tests on Linux, the same under AddressSanitizer
# and UndefinedBehaviorSanitizer, the size-reader fuzzers for a bounded time,
# then the Windows builds with their end-to-end tests under Wine.
#
#   scripts/test.sh            everything
#   FUZZ_SECONDS=N scripts/test.sh   each fuzzer runs N seconds (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}

scripts/install_packages.sh \
  g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev \
  util-linux bsdutils file binutils groff-base \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64

started=$SECONDS
stage() { echo; echo "== $* ($((SECONDS - started)) s so far)"; }

stage "Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMKPAD_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

stage "Linux build and tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMKPAD_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")

stage "Size-reader fuzzers, ${fuzz_seconds} s each"
fuzz/run_fuzzers.sh build-fuzz "$fuzz_seconds"

stage "Windows builds (32- and 64-bit), 64-bit tests under Wine"
tests/wine/build_and_test.sh --win32-dir build-win32 --win64-dir build-win64 \
  --padcheck build/padcheck
stage "done"
