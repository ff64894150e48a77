#!/usr/bin/env bash
# mkpad and padcheck of a ThreadSanitizer build, end to end on 64 MiB pads,
# large enough that mkpad's helper makes pieces ahead and padcheck scans on
# both threads: the pad is written, then checked as a file and as a stream,
# intact and with a byte deleted and a block zeroed. Any report of the
# sanitizer, or an exit code or verdict other than the one due, fails.
#
#   tests/tsan_runs.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -x "$1/mkpad" || ! -x "$1/padcheck" ]]; then
  echo "usage: $0 BUILD_DIR (a ThreadSanitizer build holding mkpad and padcheck)" >&2
  exit 2
fi
build=$(realpath "$1")
# The first report ends the process, with an exit code no run gives itself.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkpad-tsan.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

size=67108864
failed=0

# check NAME CODE VERDICT COMMAND...: runs COMMAND (through bash -c), which
# must exit with CODE, print VERDICT in its first line and nothing on
# standard error.
check() {
  local name=$1 code=$2 verdict=$3 rc=0
  bash -c "$4" >out 2>err || rc=$?
  if [[ $rc -eq $code && ! -s err ]] && head -1 out | grep -qF -- "$verdict"; then
    echo "ok   $name: $(head -1 out | cut -c1-100)"
    return 0
  fi
  echo "FAIL $name: exit code $rc (wanted $code), wanted \"$verdict\""
  sed 's/^/  out: /' out | head -20
  sed 's/^/  err: /' err | head -60
  failed=1
}

check mkpad 0 "User specified $size bytes written" "'$build/mkpad' $size"
[[ $(stat -c %s pad.txt) -eq $size ]] || {
  echo "FAIL mkpad: pad.txt holds $(stat -c %s pad.txt) bytes"
  exit 1
}
check "padcheck file" 0 "pad.txt: intact, $size bytes" "'$build/padcheck' pad.txt"
check "padcheck stream" 0 "-: intact, $size bytes" \
  "cat pad.txt | '$build/padcheck' -"

# A byte deleted at 10% and, after it, 4 KiB zeroed at 50%.
deleted_at=$((size / 10))
{
  head -c "$deleted_at" pad.txt
  tail -c +$((deleted_at + 2)) pad.txt
} >damaged.pad
dd if=/dev/zero of=damaged.pad bs=4096 seek=$((size / 2 / 4096)) count=1 \
  conv=notrunc status=none
damaged="damaged, $((size - 1)) bytes"
check "padcheck --map file" 1 "damaged.pad: $damaged" \
  "'$build/padcheck' --map damaged.pad"
# Its ends move by a byte where the pad's own byte there is zero.
grep -Eq "^  $((size / 2 / 100))[0-9]{2} 409[0-9] zeros$" out || {
  echo "FAIL padcheck --map file: no range of zeros at $((size / 2))"
  failed=1
}
check "padcheck --map stream" 1 "-: $damaged" \
  "cat damaged.pad | '$build/padcheck' --map -"

exit "$failed"
