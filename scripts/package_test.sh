#!/usr/bin/env bash
# Builds the Debian package twice from copies of this tree in two folders, a
# few seconds apart, as `dpkg-buildpackage -us -uc -b` builds it; checks that
# the two .deb files are byte for byte the same and that lintian finds no
# error or warning in the package. Then does the same for the 64-bit Windows
# zip, as `cpack` makes it in a build folder, when mingw-w64 is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkpad-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Debian takes the version from debian/changelog; it must be the project's.
project_version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt")
changelog_version=$(cd "$root" && dpkg-parsechangelog -S Version)
if [[ -z $project_version || ${changelog_version%-*} != "$project_version" ]]; then
  echo "package_test.sh: debian/changelog names $changelog_version," \
    "CMakeLists.txt's project() ${project_version:-nothing}" >&2
  exit 1
fi

copy_tree() {  # folder
  mkdir -p "$1/mkpad"
  # The files git tracks or would track, as they are in the work tree.
  (cd "$root" && git ls-files -co --exclude-standard -z) |
    (cd "$root" && tar --null -T - -c) | tar -x -C "$1/mkpad"
}

build_failed() {  # folder
  tail -30 "$1/build.log"
  echo "package_test.sh: the build in $1 failed" >&2
  exit 1
}

build_copy() {  # folder
  copy_tree "$1"
  # debhelper builds with one job unless told otherwise.
  (cd "$1/mkpad" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" \
    dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1) ||
    build_failed "$1"
}

# The zip's file times come from the build unless SOURCE_DATE_EPOCH is left
# to the project's own default, which is what this checks.
zip_copy() {  # folder
  copy_tree "$1"
  (cd "$1/mkpad" && unset SOURCE_DATE_EPOCH &&
    cmake -S . -B build-win64 -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake &&
    cmake --build build-win64 -j"${JOBS:-2}" &&
    cd build-win64 && cpack) >"$1/build.log" 2>&1 || build_failed "$1"
}

same_files() {  # what first second
  if cmp -s "$2" "$3"; then
    echo "the two $1 are identical ($(sha256sum <"$2" | cut -c1-16)...)"
  else
    echo "package_test.sh: the two $1 differ" >&2
    exit 1
  fi
}

build_copy "$scratch/first"
sleep 2
build_copy "$scratch/second-in-another-folder"
first=$(ls "$scratch"/first/mkpad_*.deb)
second=$(ls "$scratch"/second-in-another-folder/mkpad_*.deb)
echo "built $(basename "$first") twice"
same_files "Debian packages" "$first" "$second"
lintian --fail-on error,warning --tag-display-limit 0 "$first"
echo "lintian: no error and no warning"

# ships_all WHAT LISTING FILE...: each FILE is in the package's LISTING.
ships_all() {
  local what=$1 listing=$2 file
  shift 2
  for file in "$@"; do
    grep -qE "(^|[ /])$file\$" <<<"$listing" ||
      { echo "package_test.sh: the $what lacks $file" >&2; exit 1; }
  done
  echo "the $what ships $*"
}
ships_all "Debian package" "$(dpkg-deb -c "$first")" usr/bin/mkpad usr/bin/padcheck \
  usr/bin/padfill usr/share/man/man1/mkpad.1.gz usr/share/man/man1/padcheck.1.gz \
  usr/share/man/man1/padfill.1.gz

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "skipped: the Windows zip (g++-mingw-w64-x86-64-posix not installed)"
  exit 0
fi
zip_copy "$scratch/zip-first"
sleep 2
zip_copy "$scratch/zip-second-in-another-folder"
first=$(ls "$scratch"/zip-first/mkpad/build-win64/mkpad-*.zip)
second=$(ls "$scratch"/zip-second-in-another-folder/mkpad/build-win64/mkpad-*.zip)
echo "built $(basename "$first") twice"
same_files "Windows zips" "$first" "$second"
ships_all "Windows zip" "$(unzip -Z1 "$first")" mkpad.exe padcheck.exe padfill.exe
