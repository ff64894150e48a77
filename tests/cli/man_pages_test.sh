#!/usr/bin/env bash
# The manual pages, as configured from doc/*.in, render without a single
# groff warning, carry the project's version and no placeholder left
# unfilled, and padcheck --version prints that same version.
#
# usage: man_pages_test.sh VERSION PADCHECK PAGE...
set -u
version=$1 padcheck=$2
shift 2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for page in "$@"; do
  name=$(basename "$page")
  warnings=$(groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$name: groff warns: $warnings"
  grep -q "^\.TH .* \"mkpad $version\" " "$page" ||
    fail "$name: the .TH line does not name mkpad $version"
  ! grep -n '@[A-Za-z_]*@' "$page" ||
    fail "$name: a placeholder was not filled in"
done

printed=$("$padcheck" --version)
[[ $printed == "padcheck (mkpad) $version" ]] ||
  fail "padcheck --version printed [$printed], expected version $version"

((failed == 0)) && echo "ok: $# pages, version $version"
exit $failed
