#!/usr/bin/env bash
# mkpad, padcheck and padfill of a ThreadSanitizer build, end to end on
# 64 MiB pads, large enough that mkpad's helper makes pieces ahead and
# padcheck scans on both threads: the pad is written, then checked as a file
# and as a stream, intact and with a byte deleted and a block zeroed. Then
# padfill fills a small tmpfs with pads made ahead on its helper, is stopped
# by SIGINT and resumed until the tmpfs is full, and padcheck checks the
# fill. Any report of the sanitizer, or an exit code or verdict other than
# the one due, fails.
#
#   tests/tsan_runs.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -x "$1/mkpad" || ! -x "$1/padcheck" || ! -x "$1/padfill" ]]; then
  echo "usage: $0 BUILD_DIR (a ThreadSanitizer build holding mkpad, padcheck and padfill)" >&2
  exit 2
fi
# The tmpfs of the fill: a user other than root mounts it in a user and
# mount namespace of its own, where the kernel gives one.
if [[ $(id -u) -ne 0 ]] && unshare --user --map-root-user --mount true 2>/dev/null; then
  exec unshare --user --map-root-user --mount bash "$0" "$@"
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
  local rc=0
  bash -c "$4" >out 2>err || rc=$?
  expect_run "$1" "$2" "$3" "$rc"
}

# expect_run NAME CODE VERDICT RC: a run that left out and err, and exited
# with RC, gave what check asks for.
expect_run() {
  local name=$1 code=$2 verdict=$3 rc=$4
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

# A fill of 10 pads of 16 MiB, stopped in its third pad: held still
# (SIGSTOP) while SIGINT comes, so that the pad cannot end first.
mkdir fill
if mount -t tmpfs -o size=160m tmpfs fill 2>/dev/null; then
  trap 'umount -l "$scratch/fill"; rm -rf "$scratch"' EXIT
  # A script's background job starts with SIGINT ignored.
  env --default-signal=INT "$build/padfill" --size 16M fill >out 2>err &
  fill=$!
  until [[ -e fill/0003.pad ]] || ! kill -0 "$fill" 2>/dev/null; do sleep 0.005; done
  kill -STOP "$fill" 2>/dev/null || true
  kill -INT "$fill" 2>/dev/null || true
  kill -CONT "$fill" 2>/dev/null || true
  rc=0
  wait "$fill" || rc=$?
  expect_run "padfill stopped" 3 "fill: stopped by SIGINT" "$rc"
  check "padfill resumed" 0 "fill: full" "'$build/padfill' fill"
  check "padcheck DIR" 0 "fill/0001.pad: intact, 16777216 bytes" "'$build/padcheck' fill"
  grep -qx "summary: 10 files, 10 intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" out || {
    echo "FAIL padcheck DIR: $(grep '^summary: ' out)"
    failed=1
  }
else
  echo "skip padfill: cannot mount a tmpfs here (root, or a user namespace, is needed)"
fi

exit "$failed"
