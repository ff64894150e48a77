#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test, in
# stages. Names given run those stages in the order given; none runs all of
# them. An unknown name is an error.
#
#   linux        the unit, fault-loop and end-to-end tests on Linux (x86-64)
#   paths        the whole-program tests once per generator path, each forced
#                (MKPAD_GENERATOR_PATH); paths this processor lacks say why
#   asan         the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan         under ThreadSanitizer: every unit test that starts a thread,
#                mkpad and padcheck end to end on 64 MiB pads, and padfill's
#                fill of a small tmpfs, stopped, resumed and checked
#   fuzz         the size-reader fuzzers, FUZZ_SECONDS each (default 60)
#   windows      the x86-64 Windows build, inspected and run under Wine
#   i686-linux   the 32-bit Linux build: every test under qemu-i386, then the
#                unit tests again on processors without AVX2 and without SSE2
#   i686-wine    the 32-bit Windows build, inspected and run under 32-bit Wine
#                through qemu-i386
#   x86-64-baseline  the x86-64 Linux build under qemu-x86_64: every test on
#                a processor without AVX (Nehalem), then the unit and
#                end-to-end tests on one without AVX-512 (Haswell)
#   aarch64      the ARM64 Linux build, its tests under qemu-aarch64
#   s390x        the big-endian s390x Linux build, its tests under qemu-s390x
#   package      the Debian package built twice in two folders: identical,
#                and lintian finds no error or warning
#
#   scripts/test.sh                     every stage
#   scripts/test.sh linux i686-linux    those two
#
# Each stage chooses its tests by their CTest labels (tests/README.md has
# the table of stages and labels).
#
# The emulated stages need no support in the kernel beyond Linux 6.7's
# binfmt_misc in user namespaces: scripts/qemu_user.sh fetches Debian 13's
# qemu-user emulators into build-qemu/ and runs the tests in a user
# namespace of their own, where the build's programs start through them.
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
all_stages=(linux paths asan tsan fuzz windows i686-linux i686-wine
  x86-64-baseline aarch64 s390x package)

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
# its tools: a file system that refuses truncates; exFAT through exfat-fuse,
# which passes a drive's read errors on, for the drive zoo).
script_tools=(util-linux bsdutils file binutils fusefat dosfstools fuse3 exfat-fuse exfatprogs)
started=$SECONDS
stage_started=$SECONDS
announce() { echo; echo "== $* ($((SECONDS - started)) s so far)"; }
stage_took() { echo "== $1 took $((SECONDS - stage_started)) s"; }

# After a CTest run in build folder DIR: each end-to-end case it skipped,
# with the reason the case gave (its "skip NAME: REASON" line, see
# tests/cli/case_lib.sh). CTest itself lists the skipped tests, not why.
skip_reasons() {  # DIR
  local log=$1/Testing/Temporary/LastTest.log
  [[ -f "$log" ]] || return 0
  awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0 }
       index($0, "skip ") == 1 {
         name = test; sub(/^[^\/]*\//, "", name)
         print "-- skipped " test ": " substr($0, length("skip " name ": ") + 1)
       }' "$log"
}

# The x86-64 Linux padcheck and known_pad in build/, which prove the pads
# of the other builds, and whose pads the other builds' padcheck must judge.
build_host_tools() {
  install g++ cmake make libgtest-dev
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j"$jobs" --target padcheck known_pad >/dev/null
}

# The x86-64 emulated build (x86-64-baseline) compiles the same sources as
# build/ with the same compiler and flags; only its link step differs (it
# marks the programs). Both compile through ccache, cached in build-ccache/,
# and the second takes the first's objects, byte for byte what it would
# make itself (the two objects whose flags name their own build folder are
# compiled again). The compiler is named as the toolchain file names it,
# which ccache takes into its key.
export CCACHE_DIR=$root/build-ccache CCACHE_BASEDIR=$root
shared_x86_64_compile=(-DCMAKE_CXX_COMPILER=x86_64-linux-gnu-g++
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Set when this run's linux stage ran the whole suite on the path the
# dispatcher picks itself; the paths stage then leaves that path to it.
linux_ran=0

stage_linux() {
  install g++ cmake make libgtest-dev groff-base libfuse3-dev pkg-config ccache \
    "${script_tools[@]}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMKPAD_BUILD_TESTS=ON \
    -DMKPAD_WARNINGS_AS_ERRORS=ON "${shared_x86_64_compile[@]}" >/dev/null
  cmake --build build -j"$jobs"
  (cd build && ctest --output-on-failure -j"$jobs")
  skip_reasons build
  linux_ran=1
}

stage_paths() {
  [[ -x build/tests/mkpad_tests ]] || stage_linux
  # Forcing the path that the dispatcher picks on this processor runs the
  # same generator as the linux stage's run of the whole suite, once more;
  # when that ran in this run, the other paths are forced (they check that
  # MKPAD_GENERATOR_PATH reaches the dispatcher, too).
  local paths used
  read -ra paths <<<"$(build/tests/pad_paths --names)"
  if ((linux_ran)); then
    used=$(build/tests/pad_paths | sed -n 's/.*; used: //p')
    echo "$used: run by the linux stage, the path this processor is given"
    local kept=() path
    for path in "${paths[@]}"; do [[ $path == "$used" ]] || kept+=("$path"); done
    paths=("${kept[@]}")
  fi
  tests/run_forced_paths.sh build "${paths[@]}"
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
  # Line tables (-g1) are what the sanitizers' reports need for file and
  # line; full debug information (-g) made the build a fifth slower and no
  # check reads it.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMKPAD_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DMKPAD_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build-asan -j"$jobs"
  # The 20 MB fault runs and the tests that take minutes under a sanitizer
  # (the exhaustive majority search, the 2 GiB pad) take the same paths as
  # shorter tests, at many times their length; the fake drives' time is that
  # of FAT32 through FUSE, not the programs'; a sanitizer build does not
  # start with three descriptors. The linux stage runs them all.
  (cd build-asan && ctest --output-on-failure -j"$jobs" \
    -LE '^(large-write|long|fuse|no-sanitizer)$')
  skip_reasons build-asan

  # A sanitizer given in the compiler's flags alone, as a packager's build
  # gives it, turns static linking off too.
  cmake -S . -B build-asan-flags -DCMAKE_BUILD_TYPE=Release \
    -DMKPAD_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS=-fsanitize=address >/dev/null
  cmake --build build-asan-flags -j"$jobs" --target mkpad >/dev/null
  local scratch written
  scratch=$(mktemp -d)
  written=$(cd "$scratch" && "$root/build-asan-flags/mkpad" 1000)
  rm -rf "$scratch"
  echo "-- mkpad built with -fsanitize=address in CMAKE_CXX_FLAGS: $written"
}

stage_tsan() {
  install g++ cmake make libgtest-dev
  install_clang
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DMKPAD_TSAN=ON -DMKPAD_THREAD_SAFETY=ON \
    -DMKPAD_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build-tsan -j"$jobs" --target mkpad_tests mkpad padcheck padfill
  # The first report ends the test's process with exit code 66.
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    ctest --output-on-failure -j"$jobs" -L '^threads$' --no-tests=error)
  tests/tsan_runs.sh build-tsan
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
  build_host_tools
  tests/wine/build_and_test.sh --win64-dir build-win64
}

# Fetches qemu-ARCH into build-qemu/ and checks that the kernel lets a
# namespace of ours start ARCH's programs through it; says why not otherwise.
qemu=''
qemu_ready() {  # ARCH
  install util-linux ca-certificates
  # It prints the emulator's version line.
  qemu=$(scripts/qemu_user.sh fetch "$1" build-qemu) || exit 1
  scripts/qemu_user.sh run "$1" build-qemu true && return 0
  echo "skip: this kernel allows no binfmt_misc in a user namespace" \
    "(Linux 6.7 or later is needed), so programs of the emulated build" \
    "cannot start one another here"
  return 1
}

# GoogleTest built for a cross toolchain from Debian's sources, installed
# under build-ARCH-googletest/install.
googletest_for() {  # ARCH
  local toolchain=$root/cmake/toolchains/linux-$1.cmake
  local googletest=$root/build-$1-googletest
  if [[ ! -f "$googletest/install/lib/libgtest.a" ]]; then
    cmake -S /usr/src/googletest -B "$googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
      -DCMAKE_INSTALL_PREFIX="$googletest/install" >/dev/null
    cmake --build "$googletest" -j"$jobs" >/dev/null
    cmake --install "$googletest" >/dev/null
  fi
  echo "$googletest/install"
}

# The emulated stages leave out, by label: "repeat", the fault loops whose
# paths another loop takes (another class of error code of the same kind,
# which the native stages check, or the 20 MB runs failing every call from
# the Nth on, where the 3000-byte and default-size runs do); and "long",
# the tests whose work is the same on every machine and takes minutes under
# emulation (the exhaustive majority search, the 2 GiB pad).
emulated_left_out='repeat|long'
# The end-to-end scripts skip what takes minutes under emulation (the 2 GiB
# pad), saying so, when run by hand.
export MKPAD_EMULATED=''

# The GoogleTest filter of the tests of BUILD_DIR's mkpad_tests that ctest
# chooses with the CTEST_ARGs (labels), for runs of the program itself.
gtest_filter_for() {  # BUILD_DIR CTEST_ARG...
  local build_dir=$1
  shift
  ctest --test-dir "$build_dir" -N -L '^unit$' "$@" |
    sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' | paste -sd:
}

# Configures and builds the Linux cross build of ARCH (QEMU_ARCH names its
# emulator) in build-ARCH and runs its tests under qemu: the whole suite
# when the kernel lets the programs start one another, the unit tests alone
# otherwise. Extra arguments go to ctest.
cross_linux_stage() {  # ARCH QEMU_ARCH [CTEST_ARG...]
  local arch=$1 qemu_arch=$2
  shift 2
  local googletest binfmt=1
  googletest=$(googletest_for "$arch")
  qemu_ready "$qemu_arch" || binfmt=0
  build_host_tools
  cmake -S . -B "build-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMKPAD_TARGET_PREFIX="$googletest" \
    -DMKPAD_WARNINGS_AS_ERRORS=ON -DMKPAD_QEMU="$qemu" \
    -DMKPAD_HOST_BUILD="$root/build" \
    -DMKPAD_KNOWN_ANSWERS_UP_TO="$known_answers_up_to" >/dev/null
  cmake --build "build-$arch" -j"$jobs"

  echo "-- whole suite, emulated processor 'max' (qemu's default): $("$qemu" "build-$arch/tests/pad_paths")"
  if ((binfmt)); then
    (cd "build-$arch" && MKPAD_EMULATED=1 ../scripts/qemu_user.sh run "$qemu_arch" \
      ../build-qemu ctest --output-on-failure -j"$jobs" "$@")
  else
    # CTest starts the unit tests through qemu itself; the scripts and the
    # fault loop start programs of the build, which cannot start here.
    echo "skip the end-to-end scripts and the fault loop: the programs" \
      "they start cannot start without binfmt_misc"
    (cd "build-$arch" && ctest --output-on-failure -j"$jobs" -L '^unit$' -LE "^($emulated_left_out)\$")
  fi
  skip_reasons "build-$arch"
}

# Under emulation the largest rows of the known answers take minutes; they
# run on the x86-64 builds and under 64-bit Wine.
known_answers_up_to=140000000

stage_i686_linux() {
  install cmake make g++-i686-linux-gnu googletest "${script_tools[@]}"
  cross_linux_stage i686 i386 -LE "^($emulated_left_out)\$"

  # qemu32 has SSE2 but no AVX2; pentium3 has no SSE2, so the portable path
  # and x87 floating point run. Each run is one process on one core: the
  # two run side by side, and their output follows in turn.
  local cpu pids=() status=0 filter
  filter=$(gtest_filter_for build-i686 -LE "^($emulated_left_out)\$")
  for cpu in qemu32 pentium3; do
    {
      echo "-- unit tests, emulated processor '$cpu':" \
        "$(QEMU_CPU=$cpu "$qemu" build-i686/tests/pad_paths)"
      QEMU_CPU=$cpu "$qemu" build-i686/tests/mkpad_tests --gtest_brief=1 \
        --gtest_filter="$filter"
    } >"build-i686/unit-tests-$cpu.log" 2>&1 &
    pids+=($!)
  done
  local i=0
  for cpu in qemu32 pentium3; do
    wait "${pids[i]}" || status=1
    cat "build-i686/unit-tests-$cpu.log"
    i=$((i + 1))
  done
  return "$status"
}

stage_i686_wine() {
  install_windows wine32:i386
  build_host_tools
  if ! qemu_ready i386; then
    echo "skip the 32-bit Wine tests: Wine starts wineserver and its" \
      "helpers as 32-bit programs of their own"
    return 0
  fi
  tests/wine/build_and_test.sh --win32-dir build-win32 --qemu build-qemu
}

# The x86-64 build on emulated processors older than this machine's: the
# generic code must run on any x86-64 processor, and each vector path on
# the processors that have it. Haswell runs the tests whose work depends on
# the generator path; the system-call paths of the fault loop and the fault
# scripts are the same as on Nehalem.
stage_x86_64_baseline() {
  install g++ cmake make libgtest-dev groff-base ccache "${script_tools[@]}"
  qemu_ready x86_64 || {
    echo "skip: the x86-64 build's tests cannot run on an emulated processor here"
    return 0
  }
  build_host_tools
  cmake -S . -B build-x86-64 \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-x86_64-emulated.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMKPAD_WARNINGS_AS_ERRORS=ON -DMKPAD_QEMU="$qemu" \
    -DMKPAD_HOST_BUILD="$root/build" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DMKPAD_KNOWN_ANSWERS_UP_TO="$known_answers_up_to" >/dev/null
  cmake --build build-x86-64 -j"$jobs"
  echo "-- compiled through ccache: $(ccache --print-stats | awk -F'\t' \
    '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
     $1 == "cache_miss" { misses += $2 } END { print hits + 0 " hits, " misses + 0 " misses in all" }')"
  local cpu=Nehalem
  echo "-- whole suite, emulated processor '$cpu' (SSE2, no AVX):" \
    "$(QEMU_CPU=$cpu "$qemu" build-x86-64/tests/pad_paths)"
  # The 20 MB fault runs make the same system calls as the 3000-byte ones;
  # the i686 and s390x stages run them emulated.
  (cd build-x86-64 && QEMU_CPU=$cpu MKPAD_EMULATED=1 ../scripts/qemu_user.sh run x86_64 \
    ../build-qemu ctest --output-on-failure -j"$jobs" \
    -LE "^($emulated_left_out|large-write)\$")
  skip_reasons build-x86-64
  # Haswell-noTSX: qemu warns on every start about Haswell's TSX, which it
  # cannot emulate. generic_code and man_pages ("inspect") read this build's
  # objects and pages natively, whatever the processor: the Nehalem run
  # checked them. The fault loops and scripts ("fault") make the system calls
  # of the Nehalem run.
  cpu=Haswell-noTSX
  echo "-- unit and end-to-end tests, emulated processor '$cpu' (AVX2, no" \
    "AVX-512): $(QEMU_CPU=$cpu "$qemu" build-x86-64/tests/pad_paths)"
  (cd build-x86-64 && QEMU_CPU=$cpu MKPAD_EMULATED=1 ../scripts/qemu_user.sh run x86_64 \
    ../build-qemu ctest --output-on-failure -j"$jobs" \
    -LE "^($emulated_left_out|fault|inspect)\$")
  skip_reasons build-x86-64
}

stage_aarch64() {
  install cmake make g++-aarch64-linux-gnu googletest "${script_tools[@]}"
  # The fault paths are those of the other little-endian 64-bit build; s390x
  # runs them big-endian.
  cross_linux_stage aarch64 aarch64 -LE "^($emulated_left_out|fault)\$"
}

stage_s390x() {
  install cmake make g++-s390x-linux-gnu googletest "${script_tools[@]}"
  cross_linux_stage s390x s390x -LE "^($emulated_left_out)\$"
}

stage_package() {
  install g++ cmake make git debhelper dpkg-dev lintian unzip \
    binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix
  scripts/package_test.sh
}

for name in "${stages[@]}"; do
  announce "stage $name"
  stage_started=$SECONDS
  "stage_${name//-/_}"
  stage_took "$name"
done
announce "done"
