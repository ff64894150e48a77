#!/usr/bin/env bash
# Builds mkpad for 32- and 64-bit Windows with the mingw-w64 cross compilers
# and runs tests/wine/run_wine_tests.sh on the results.
#
# usage: build_and_test.sh [--win32-dir DIR] [--win64-dir DIR]
#                          [--padcheck LINUX_PADCHECK]
#
#   --win32-dir, --win64-dir  build folders (default build-win32 and
#                             build-win64 in the repository root); configured
#                             when new, rebuilt when not
#   --padcheck                a Linux padcheck for the pad checks; by default
#                             the one in build/ when it has been built
#
# Needs the Debian packages g++-mingw-w64-i686-posix,
# g++-mingw-w64-x86-64-posix and wine64. JOBS sets the build's parallel jobs
# (default 2). Exits with the tests' exit code.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
win32_dir=$repo/build-win32
win64_dir=$repo/build-win64
padcheck=''
while (($#)); do
  [[ $# -ge 2 ]] || { echo "build_and_test.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --win32-dir) win32_dir=$2 ;;
    --win64-dir) win64_dir=$2 ;;
    --padcheck) padcheck=$2 ;;
    *) echo "build_and_test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix cmake; do
  command -v "$tool" >/dev/null || {
    echo "build_and_test.sh: $tool not found (apt-get install" \
      "g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64)" >&2
    exit 2
  }
done

started=$SECONDS

# build DIR TOOLCHAIN
build() {
  local dir=$1 toolchain=$repo/cmake/toolchains/$2.cmake
  local step_started=$SECONDS
  echo "== building $2 in $dir"
  mkdir -p "$dir" || return 1
  cmake -S "$repo" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
  cmake --build "$dir" -j "${JOBS:-2}" || return 1
  echo "== $2 built in $((SECONDS - step_started)) s"
}
build "$win32_dir" mingw-w64-i686 || exit 1
build "$win64_dir" mingw-w64-x86_64 || exit 1

if [[ -z "$padcheck" ]]; then
  for candidate in "$repo/build/src/check/padcheck" "$repo/build/padcheck"; do
    [[ -x "$candidate" ]] && { padcheck=$candidate; break; }
  done
fi

tests_started=$SECONDS
"$repo/tests/wine/run_wine_tests.sh" \
  --win64 "$win64_dir/mkpad.exe" --win32 "$win32_dir/mkpad.exe" \
  ${padcheck:+--padcheck "$padcheck"}
result=$?
echo "== Wine tests took $((SECONDS - tests_started)) s;" \
  "build and tests $((SECONDS - started)) s in all"
exit $result
