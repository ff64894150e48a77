#!/usr/bin/env bash
# Drives that hold less than they claim, end to end. fake_drive (a FUSE
# program, tests/fake_drive) presents an image of 256 MiB kept in 64 MiB,
# which drops the writes past those (read back as zeros, or as 0xFF) or
# wraps them around; beside them, an honest image of 256 MiB. Each case puts
# a loop device on its image, makes FAT32 on it, fills it with pads of 4 MiB
# by mkpad alone, as the manual pages had it before padfill (one pad per
# numbered folder until mkpad fails on the full drive), unmounts it,
# detaches and reattaches the loop device, mounts it again and checks every
# pad written, in the order written, with padcheck. The lying drives must
# show damage no more than one pad past their real size; the honest one
# none. Needs root, FUSE and loop devices.
# usage: fake_drive_test.sh [--list | --case NAME] MKPAD PADCHECK [FAKE_DRIVE]
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
mkpad=$(realpath "$1")
padcheck=$(realpath "$2")
fake_drive=${3:+$(realpath "$3")}
for tool in "$mkpad" "$padcheck"; do
  if [[ ! -x "$tool" ]]; then
    echo "not executable: $tool" >&2
    exit 2
  fi
done

claimed=$((256 << 20)) real=$((64 << 20)) pad_size=$((4 << 20))

# Why the drive cannot be made here, or nothing.
missing_for_drive() {
  [[ -n "$fake_drive" && -x "$fake_drive" ]] ||
    { echo "fake_drive not built (CMake found no libfuse3 through pkg-config)"; return; }
  (($(id -u) == 0)) || { echo "needs root for loop devices and mounts"; return; }
  [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; }
  command -v fusermount3 >/dev/null || { echo "no fusermount3"; return; }
  command -v losetup >/dev/null || { echo "no losetup"; return; }
  [[ -e /dev/loop-control ]] || losetup --find >/dev/null 2>&1 ||
    { echo "no loop devices"; return; }
  command -v mkfs.vfat >/dev/null || { echo "no mkfs.vfat"; return; }
}

# Mounts FAT32 from $loop on fat/: the kernel's vfat, or else fusefat (a
# FUSE program, whose pid is then $fat_pid). Prints why not on failure.
mount_fat() {
  mount -t vfat "$loop" fat 2>/dev/null && return 0
  command -v fusefat >/dev/null ||
    { echo "neither the kernel's vfat nor fusefat can mount FAT32 here"; return 1; }
  fusefat -f -o rw+ "$loop" fat >>fusefat.log 2>&1 &
  fat_pid=$!
  wait_for_mount fat "$fat_pid" && return 0
  echo "fusefat did not mount: $(tail -n 3 fusefat.log)"
  return 1
}

# Unmounts fat/ and, under fusefat, waits for it to write everything back
# and end.
unmount_fat() {
  if mountpoint -q fat; then umount fat || umount -l fat; fi
  [[ -n "${fat_pid:-}" ]] && wait "$fat_pid" 2>/dev/null
  fat_pid=''
}

attach_loop() {
  loop=$(losetup --find --show drive/image) || { loop=''; return 1; }
}

# Every mount and loop device of the case goes, however it ends.
cleanup_drive() {
  unmount_fat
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

# drive_case KIND: an honest drive, or one that drops the writes past its
# real size and reads back zeros or ones there, or one that wraps around.
drive_case() {
  local kind=$1 why
  why=$(missing_for_drive)
  [[ -z "$why" ]] || { skip "$why"; return; }
  local real_size=$real
  local -a options=()
  case $kind in
    honest) real_size=$claimed ;;
    ones) options=(--ones) ;;
    wrap) options=(--wrap) ;;
  esac
  loop='' fat_pid='' drive_pid=''
  trap cleanup_drive EXIT
  trap 'exit 130' INT TERM
  mkdir drive fat
  "$fake_drive" --size "$claimed" --real "$real_size" "${options[@]}" store drive \
    >fake_drive.log 2>&1 &
  drive_pid=$!
  wait_for_mount drive "$drive_pid" ||
    { skip "fake_drive did not mount: $(tail -n 3 fake_drive.log)"; return; }
  attach_loop || { skip "no free loop device"; return; }
  mkfs.vfat -F 32 "$loop" >mkfs.log 2>&1 || { fail "mkfs.vfat: $(cat mkfs.log)"; return; }
  why=$(mount_fat) || { skip "$why"; return; }

  # The fill by mkpad alone, as the manual pages gave it: a pad per
  # numbered folder until mkpad (or mkdir) fails on the full drive; a last
  # pad left empty goes. The pads written are kept in that order.
  local n=1 folder
  local -a written=()
  local filled=0 started=$SECONDS
  while folder=$(printf %04d "$n") && mkdir "fat/$folder" &&
    (cd "fat/$folder" && "$mkpad" "$pad_size" >>../../mkpad.out 2>../../mkpad.err); do
    written+=("$folder/pad.txt")
    filled=$((filled + pad_size))
    n=$((n + 1))
  done
  # Counted as written, not as the file system now lists them: a drive that
  # wraps around may already have lost the earlier ones.
  local last
  last=$(stat -c %s "fat/$folder/pad.txt" 2>/dev/null) || last=0
  if ((last > 0)); then
    written+=("$folder/pad.txt")
    filled=$((filled + last))
  else
    rm -rf "fat/$folder"
  fi
  echo "  filled ${#written[@]} pads, $filled bytes, in $((SECONDS - started)) s; the last mkpad: $(cat mkpad.err)"
  # The honest drive took what it claims, less the file system's own space.
  # A lying drive keeps none of the file system's own entries written past
  # what it holds (a wrapping one overwrites its tables too): once one is
  # read back from the drive rather than from the cache, which under memory
  # pressure may be soon, the fill ends ("file not found"), but only past
  # what the drive really holds.
  local least=$((claimed * 9 / 10))
  [[ $kind == honest ]] || least=$((real + pad_size))
  ((filled >= least)) ||
    fail "the fill stopped at $filled bytes of $claimed: $(cat mkpad.err)"

  # Nothing cached anywhere between the writes and the check.
  sync
  unmount_fat
  blockdev --flushbufs "$loop" 2>/dev/null
  losetup -d "$loop"
  loop=''
  attach_loop || { fail "cannot attach the loop device again"; return; }
  why=$(mount_fat) || { fail "cannot mount again: $why"; return; }

  started=$SECONDS
  (cd fat && "$padcheck" --uncached --summary "${written[@]}" >../check.out 2>../check.err)
  local status=$?
  sed -n '/^$/,$p' check.out >summary
  echo "  padcheck took $((SECONDS - started)) s, exit code $status; its summary:"
  sed '1d; s/^/    /' summary
  local files first before
  files=$(sed -n 's/^summary: \([0-9]*\) files, .*/\1/p' summary)
  expect_eq "files in the summary" "${#written[@]}" "$files"
  first=$(sed -n 's/^first damage: //p' summary)
  if [[ $kind == honest ]]; then
    expect_eq "exit code" 0 "$status"
    expect_eq "summary" "summary: $files files, $files intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" \
      "$(sed -n '/^summary: /p' summary)"
    expect_eq "intact bytes" "$filled" "$(sed -n 's/^intact: \([0-9]*\) bytes .*/\1/p' summary)"
    expect_eq "first damage" none "$first"
  else
    ((status != 0)) || fail "padcheck found every pad intact"
    before=${first%% bytes *}
    if [[ ! $before =~ ^[0-9]+$ ]]; then
      fail "no first damage: [$first]"
    elif ((before > real + pad_size)); then
      fail "first damage after $before bytes, more than a pad past the $real bytes held"
    fi
  fi
}

add_case honest drive_case honest
add_case drops_writes_reads_zeros drive_case zeros
add_case drops_writes_reads_ones drive_case ones
add_case wraps_around drive_case wrap

run_cases
