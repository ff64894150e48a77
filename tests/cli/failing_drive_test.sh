#!/usr/bin/env bash
# Drives whose reads fail, end to end. fake_drive (a FUSE program,
# tests/fake_drive) presents a pad as one file whose reads fail with EIO
# where they touch the sectors chosen (--bad): padcheck maps those sectors as
# unreadable and judges the rest. Read through a pipe, the pad ends where
# the reader met the error. A file that claims more than it holds shrank
# while it was read. Needs root and FUSE.
# usage: failing_drive_test.sh [--list | --case NAME] PADCHECK WRITE_PAD
#                              [FAKE_DRIVE]
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
write_pad=$(realpath "$2")
fake_drive=${3:+$(realpath "$3")}
for tool in "$program" "$write_pad"; do
  if [[ ! -x "$tool" ]]; then
    echo "not executable: $tool" >&2
    exit 2
  fi
done

nl=$'\n'
mib=$((1 << 20))
seed_87=', seed 0x07A9CBEC or 0x87A9CBED, tick count 322197240 or 305419896'

# Why the drive cannot be mounted here, or nothing.
missing_for_drive() {
  [[ -n "$fake_drive" && -x "$fake_drive" ]] ||
    { echo "fake_drive not built (CMake found no libfuse3 through pkg-config)"; return; }
  (($(id -u) == 0)) || { echo "needs root for FUSE mounts"; return; }
  [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; }
  command -v fusermount3 >/dev/null || { echo "no fusermount3"; return; }
}

unmount_drive() {
  if [[ -n "${loop:-}" ]]; then
    losetup -d "$loop" 2>/dev/null
    loop=''
  fi
  if mountpoint -q drive; then fusermount3 -u drive 2>/dev/null || umount -l drive; fi
  if [[ -n "${drive_pid:-}" ]]; then
    kill "$drive_pid" 2>/dev/null
    wait "$drive_pid" 2>/dev/null
    drive_pid=''
  fi
}

# mount_drive SIZE [OPTION...]: a pad of SIZE bytes of seed 0x87A9CBED (or
# the file store, when there is one) as drive/image, an honest drive but for
# fake_drive's options; false after a skip.
mount_drive() {
  local size=$1 why
  shift
  why=$(missing_for_drive)
  [[ -z "$why" ]] || { skip "$why"; return 1; }
  [[ -e store ]] || "$write_pad" 0x87A9CBED "$size" store
  mkdir drive
  drive_pid=''
  trap unmount_drive EXIT
  "$fake_drive" --size "$size" --real "$(stat -c %s store)" "$@" store drive \
    >fake_drive.log 2>&1 &
  drive_pid=$!
  wait_for_mount drive "$drive_pid" ||
    { skip "fake_drive did not mount: $(tail -n 3 fake_drive.log)"; return 1; }
}

# The verdict of SIZE bytes of which UNREADABLE, the first at FIRST, could
# not be read, and SHARE are intact.
damaged() {  # size unreadable first share
  echo "drive/image: damaged, $1 bytes, $2 bytes differ, first at offset $3$seed_87, $4% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other, $2 unreadable"
}

# expect_check CODE STDOUT STDERR [ARG...]: padcheck on the drive's image.
expect_check() {
  local code=$1 want_out=$2 want_err=$3
  shift 3
  launch "$program" "$@" >out 2>err
  expect_eq "exit code of padcheck $*" "$code" "$?"
  expect_file "standard output of padcheck $*" "$want_out" out
  expect_file "standard error of padcheck $*" "$want_err" err
}

# Bad sectors at the start, in the middle and at the end: each is mapped as
# unreadable, to the sector, and the rest is checked. With the first sector
# gone, the pad is still named from the bytes after it.
case_bad_sectors_are_mapped_as_unreadable() {
  local size=$((64 * mib))
  mount_drive "$size" --bad 0:512 --bad $((32 * mib)):4096 \
    --bad $((size - 1000)):1 || return
  expect_check 1 "$(damaged "$size" 5120 0 99.99)
  0 512 unreadable
  33554432 4096 unreadable
  67107840 512 unreadable$nl" "" --map drive/image
  # The summary counts them too, at the end of the kinds.
  launch "$program" --summary drive/image >out 2>err
  expect_eq "the summary's damage" \
    "differ: 5120 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other, 5120 unreadable" \
    "$(grep '^differ: ' out)"
}

# A read that fails inside a longer one (both halves of a walk dense with
# damage read the file at once): still only the sectors that fail.
case_unreadable_sectors_amid_damage() {
  local size=$((16 * mib))
  # Every byte 1 made 2: damage every few hundred bytes.
  "$write_pad" 0x87A9CBED "$size" pad
  tr '\001' '\002' <pad >store
  mount_drive "$size" --bad $((12 * mib + 512)):1024 || return
  launch "$program" --map drive/image >out 2>err
  expect_eq "exit code" 1 "$?"
  expect_eq "the unreadable ranges" "  12583424 1024 unreadable" "$(grep unreadable out | grep -v '^drive')"
  [[ $(head -n 1 out) == *", 1024 unreadable" ]] || fail "verdict: $(head -n 1 out)"
}

# A drive (here a loop device on the failing image) is checked in place,
# its size its own, its bad blocks mapped as a file's are.
case_a_drive_with_bad_blocks() {
  command -v losetup >/dev/null || { skip "no losetup"; return; }
  local size=$((64 * mib))
  mount_drive "$size" --bad $((32 * mib)):4096 || return
  loop=$(losetup --find --show --read-only drive/image) ||
    { loop=''; skip "no free loop device"; return; }
  launch "$program" --map --uncached "$loop" >out 2>err
  expect_eq "exit code" 1 "$?"
  expect_file "standard output" "$(damaged "$size" 4096 33554432 99.99 | sed "s|^drive/image|$loop|")
  33554432 4096 unreadable$nl" out
  expect_file "standard error" "" err
}

# Through FUSE a file whose reads fail is checked again after the files that
# follow it (its failed reads would slow theirs down): every line still
# comes in the order of the files, standard error's among them.
case_a_file_with_bad_sectors_among_others() {
  local size=$((4 * mib))
  mount_drive "$size" --bad $((2 * mib)):4096 || return
  "$write_pad" 0x87A9CBED $mib other
  launch "$program" drive/image missing other drive/image >out 2>&1
  expect_eq "exit code" 2 "$?"
  expect_eq "the lines" "$(damaged "$size" 4096 $((2 * mib)) 99.90)
padcheck: missing: No such file or directory
other: intact, $mib bytes$seed_87
$(damaged "$size" 4096 $((2 * mib)) 99.90)" "$(head -n 4 out)"
  expect_eq "the summary" "summary: 4 files, 1 intact, 2 damaged, 0 zero-filled, 0 not pads, 1 lost" \
    "$(grep '^summary: ' out)"
}

# A file none of whose sectors can be read is not judged.
case_a_drive_that_fails_every_read() {
  mount_drive $((4 * mib)) --bad 0:$((4 * mib)) || return
  expect_check 2 "" "padcheck: drive/image: Input/output error$nl" drive/image
}

# Through a pipe, the stream ends where its reader met the error: what came
# is a shorter pad, intact, unless its size is given.
case_a_stream_ends_at_the_unreadable_sector() {
  mount_drive $((64 * mib)) --bad $((32 * mib)):4096 || return
  cat drive/image 2>cat.err | launch "$program" - >out 2>err
  expect_eq "exit code" 0 "$?"
  expect_file "standard output" "-: intact, 33554432 bytes$seed_87$nl" out
  [[ $(cat cat.err) == *"Input/output error"* ]] || fail "cat said: $(cat cat.err)"
  cat drive/image 2>/dev/null | launch "$program" --size 67108864 - >out 2>err
  expect_eq "exit code with --size" 1 "$?"
  expect_file "standard output with --size" \
    "-: damaged, 33554432 bytes, 0 bytes differ, first at offset 33554432$seed_87, 50.00% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other, 67108864 bytes expected$nl" out
}

# A file whose size claims more than its data: it shrank while being read.
case_a_file_larger_than_its_data() {
  "$write_pad" 0x87A9CBED $((8 * mib)) store
  mount_drive $((16 * mib)) --ends || return
  expect_check 2 "" "padcheck: drive/image: file shrank while being read$nl" drive/image
}

run_cases
