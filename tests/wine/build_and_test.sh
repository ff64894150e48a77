#!/usr/bin/env bash
# Builds mkpad for Windows with the mingw-w64 cross compilers and runs
# tests/wine/run_wine_tests.sh on each build.
#
# usage: build_and_test.sh [--win64-dir DIR] [--win32-dir DIR]
#                          [--qemu DIR] [--padcheck LINUX_PADCHECK]
#
#   --win64-dir, --win32-dir  build folders of the x86-64 and the i686 build,
#                             configured when new, rebuilt when not; each
#                             one given is built and tested (neither: both,
#                             in build-win64 and build-win32)
#   --qemu                    the i686 build's tests run under 32-bit Wine
#                             through the qemu-i386 in DIR (see
#                             scripts/qemu_user.sh), for kernels that cannot
#                             run 32-bit code themselves
#   --padcheck                a Linux padcheck for the pad checks; by default
#                             the one in build/ when it has been built
#
# Needs the Debian packages g++-mingw-w64-i686-posix,
# g++-mingw-w64-x86-64-posix, wine64 and wine32:i386. JOBS sets the build's
# parallel jobs (default 2). Each build's output is also kept in
# DIR/wine_tests.log; the end repeats each build's count of passed, failed
# and skipped cases and every skip with its reason. Exits 1 when any test
# failed.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
win32_dir='' win64_dir='' qemu_dir='' padcheck=''
while (($#)); do
  [[ $# -ge 2 ]] || { echo "build_and_test.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --win32-dir) win32_dir=$2 ;;
    --win64-dir) win64_dir=$2 ;;
    --qemu) qemu_dir=$2 ;;
    --padcheck) padcheck=$2 ;;
    *) echo "build_and_test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
if [[ -z "$win32_dir$win64_dir" ]]; then
  win64_dir=$repo/build-win64
  win32_dir=$repo/build-win32
fi

for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix cmake; do
  command -v "$tool" >/dev/null || {
    echo "build_and_test.sh: $tool not found (apt-get install" \
      "g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64)" >&2
    exit 2
  }
done

if [[ -z "$padcheck" ]]; then
  for candidate in "$repo/build/src/check/padcheck" "$repo/build/padcheck"; do
    [[ -x "$candidate" ]] && { padcheck=$candidate; break; }
  done
fi

started=$SECONDS
result=0

# build_and_test BUILD DIR TOOLCHAIN [WRAPPER...]: BUILD is win64 or win32;
# the tests run through WRAPPER when one is given.
build_and_test() {
  local build=$1 dir=$2 toolchain=$repo/cmake/toolchains/$3.cmake
  shift 3
  local step_started=$SECONDS
  echo "== building $build in $dir"
  mkdir -p "$dir" || return 1
  cmake -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DMKPAD_WARNINGS_AS_ERRORS=ON >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
  cmake --build "$dir" -j "${JOBS:-2}" || return 1
  echo "== $build built in $((SECONDS - step_started)) s"
  step_started=$SECONDS
  local log=$dir/wine_tests.log
  "$@" "$repo/tests/wine/run_wine_tests.sh" "--$build" "$dir/mkpad.exe" \
    ${padcheck:+--padcheck "$padcheck"} | tee "$log"
  local status=${PIPESTATUS[0]}
  echo "== $build Wine tests took $((SECONDS - step_started)) s"
  # The closing count, then each skipped case (those of the known answers,
  # which run as one case, indented) with its reason.
  summary+=("== $build: $(tail -1 "$log")")
  mapfile -t -O "${#summary[@]}" summary < <(grep -E '^ *skip ' "$log" | sed 's/^/   /')
  # Not 0 is a failure, 77 too: the inspection cases never skip, so every
  # case skipped means that nothing ran under Wine.
  return "$status"
}
summary=()

if [[ -n "$win64_dir" ]]; then
  build_and_test win64 "$win64_dir" mingw-w64-x86_64 || result=1
fi
if [[ -n "$win32_dir" ]]; then
  wrapper=()
  [[ -z "$qemu_dir" ]] || wrapper=("$repo/scripts/qemu_user.sh" run i386 "$qemu_dir")
  build_and_test win32 "$win32_dir" mingw-w64-i686 "${wrapper[@]}" || result=1
fi
((${#summary[@]} == 0)) || printf '%s\n' "${summary[@]}"
echo "== Windows builds and tests took $((SECONDS - started)) s in all"
exit $result
