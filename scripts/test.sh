#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test, in
# stages. Names given run those stages in the order given; none runs all of
# them. An unknown name is an error.
#
#   linux        the unit, fault-loop and end-to-end tests on Linux (x86-64)
#   paths        the whole-program tests once per generator path, each forced
#                (MKPAD_GENERATOR_PATH); paths this processor lacks say why
#   asan         the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz         the size-reader fuzzers, FUZZ_SECONDS each (default 60)
#   windows      the x86-64 Windows build, inspected and run under Wine
#   i686-linux   the 32-bit Linux build: every test under qemu-i386, then the
#                unit tests again on processors without AVX2 and without SSE2
#   i686-wine    the 32-bit Windows build, inspected and run under 32-bit Wine
#                through qemu-i386
#   package      the Debian package built twice in two folders: identical,
#                and lintian finds no error or warning
#
#   scripts/test.sh                     every stage
#   scripts/test.sh linux i686-linux    those two
#
# The i686 stages need no 32-bit support in the kernel: scripts/qemu_i386.sh
# fetches Debian 13's qemu-i386 into build-qemu/ and runs the tests in a user
# namespace of their own, where 32-bit programs start through it.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
all_stages=(linux paths asan fuzz windows i686-linux i686-wine package)

stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
for name in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $name "* ]] || {
    echo "test.sh: unknown stage '$name' (stages: ${all_stages[*]})" >&2
    exit 2
  }
done

install() { scripts/install_packages.sh "$@"; }
# What the end-to-end scripts use beside the programs under test (fusefat and
# its tools: a file system that refuses truncates).
script_tools=(util-linux bsdutils file binutils fusefat dosfstools fuse3)
started=$SECONDS
stage_started=$SECONDS
announce() { echo; echo "== $* ($((SECONDS - started)) s so far)"; }
stage_took() { echo "== $1 took $((SECONDS - stage_started)) s"; }

# The Linux padcheck in build/, which proves the pads that the Windows
# programs write.
build_linux_padcheck() {
  install g++ cmake make
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs" --target padcheck >/dev/null
}

stage_linux() {
  install g++ cmake make libgtest-dev groff-base \
    "${script_tools[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMKPAD_BUILD_TESTS=ON \
    -DMKPAD_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build -j"$jobs"
  (cd build && ctest --output-on-failure -j"$jobs")
}

stage_paths() {
  [[ -x build/tests/mkpad_tests ]] || stage_linux
  tests/run_forced_paths.sh build
}

# The sanitizer and fuzzer run-times come with clang's own version.
install_clang() {
  install clang
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9]*\)\..*/\1/p' | head -1)
  install "libclang-rt-$major-dev"
}

stage_asan() {
  install g++ cmake make libgtest-dev groff-base "${script_tools[@]}"
  install_clang
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMKPAD_SANITIZE=ON \
    -DMKPAD_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  (cd build-asan && ctest --output-on-failure -j"$jobs")
}

stage_fuzz() {
  install cmake make
  install_clang
  fuzz/run_fuzzers.sh build-fuzz "$fuzz_seconds"
}

install_windows() {
  install cmake make "${script_tools[@]}" binutils-mingw-w64-i686 \
    binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix "$@"
}

stage_windows() {
  install_windows wine wine64
  build_linux_padcheck
  tests/wine/build_and_test.sh --win64-dir build-win64
}

# Fetches qemu-i386 and checks that the kernel lets a namespace of ours start
# 32-bit programs through it; says why not otherwise.
qemu=''
qemu_ready() {
  install util-linux
  qemu=$(scripts/qemu_i386.sh fetch build-qemu) || exit 1
  echo "$("$qemu" --version | head -1); no AVX-512 in its processors, so" \
    "the AVX-512 generator path is not run by the 32-bit stages"
  scripts/qemu_i386.sh run build-qemu true && return 0
  echo "skip: this kernel allows no binfmt_misc in a user namespace" \
    "(Linux 6.7 or later is needed), so 32-bit programs cannot start other" \
    "32-bit programs here"
  return 1
}

stage_i686_linux() {
  install cmake make g++-i686-linux-gnu googletest "${script_tools[@]}"
  local toolchain=$root/cmake/toolchains/linux-i686.cmake
  local googletest=$root/build-i686-googletest
  # GoogleTest built for i686 from Debian's sources.
  if [[ ! -f "$googletest/install/lib/libgtest.a" ]]; then
    cmake -S /usr/src/googletest -B "$googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
      -DCMAKE_INSTALL_PREFIX="$googletest/install" >/dev/null
    cmake --build "$googletest" -j"$jobs" >/dev/null
    cmake --install "$googletest" >/dev/null
  fi
  local binfmt=1
  qemu_ready || binfmt=0
  cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DMKPAD_I686_PREFIX="$googletest/install" \
    -DMKPAD_WARNINGS_AS_ERRORS=ON \
    -DMKPAD_QEMU_I386="$qemu" >/dev/null
  cmake --build build-i686 -j"$jobs"

  echo "-- whole suite, emulated processor 'max' (qemu's default): $("$qemu" build-i686/tests/pad_paths)"
  if ((binfmt)); then
    (cd build-i686 && ../scripts/qemu_i386.sh run ../build-qemu \
      ctest --output-on-failure -j"$jobs")
  else
    # CTest starts the unit tests through qemu itself; the scripts and the
    # fault loop start 32-bit programs of their own, which cannot start here.
    local scripted='^(mkpad_cli|padcheck_cli|mkpad_faults)$|FaultLoopTest'
    echo "skip the end-to-end scripts and the fault loop: 32-bit programs" \
      "they start cannot start without binfmt_misc"
    (cd build-i686 && ctest --output-on-failure -j"$jobs" -E "$scripted")
  fi

  # qemu32 has SSE2 but no AVX2; pentium3 has no SSE2, so the portable path
  # and x87 floating point run.
  local cpu
  for cpu in qemu32 pentium3; do
    echo "-- unit tests, emulated processor '$cpu':" \
      "$(QEMU_CPU=$cpu "$qemu" build-i686/tests/pad_paths)"
    QEMU_CPU=$cpu "$qemu" build-i686/tests/mkpad_tests --gtest_brief=1
  done
}

stage_i686_wine() {
  install_windows wine32:i386
  build_linux_padcheck
  if ! qemu_ready; then
    echo "skip the 32-bit Wine tests: Wine starts wineserver and its" \
      "helpers as 32-bit programs of their own"
    return 0
  fi
  tests/wine/build_and_test.sh --win32-dir build-win32 --qemu build-qemu
}

stage_package() {
  install g++ cmake make git debhelper dpkg-dev lintian
  scripts/package_test.sh
}

for name in "${stages[@]}"; do
  announce "stage $name"
  stage_started=$SECONDS
  "stage_${name//-/_}"
  stage_took "$name"
done
announce "done"
