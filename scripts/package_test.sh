#!/usr/bin/env bash
# Builds the Debian package twice from copies of this tree in two folders, a
# few seconds apart, as `dpkg-buildpackage -us -uc -b` builds it; checks that
# the two .deb files are byte for byte the same and that lintian finds no
# error or warning in the package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkpad-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

build_copy() {  # folder
  mkdir -p "$1/mkpad"
  # The files git tracks or would track, as they are in the work tree.
  (cd "$root" && git ls-files -co --exclude-standard -z) |
    (cd "$root" && tar --null -T - -c) | tar -x -C "$1/mkpad"
  (cd "$1/mkpad" && dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1) ||
    { tail -30 "$1/build.log"; echo "package_test.sh: the build in $1 failed" >&2; exit 1; }
}

build_copy "$scratch/first"
sleep 2
build_copy "$scratch/second-in-another-folder"
first=$(ls "$scratch"/first/mkpad_*.deb)
second=$(ls "$scratch"/second-in-another-folder/mkpad_*.deb)
echo "built $(basename "$first") twice"
if cmp -s "$first" "$second"; then
  echo "the two builds are identical ($(sha256sum <"$first" | cut -c1-16)...)"
else
  echo "package_test.sh: the two builds differ" >&2
  exit 1
fi
lintian --fail-on error,warning --tag-display-limit 0 "$first"
echo "lintian: no error and no warning"
