# shellcheck shell=bash
# Shared by the drive tests (bash, sourced after case_lib.sh, whose
# wait_for_mount it takes) and the drive bench: a fake drive
# (tests/fake_drive, a FUSE program given as $fake_drive) mounted on drive/
# of the case's scratch folder, a loop device ($loop) on its image, FAT32 on
# that mounted on fat/ (the kernel's vfat, or else fusefat), or exFAT
# (exfat-fuse) with drive_fs=exfat. Each case calls plug_drive, and
# cleanup_drive on exit however it ends; unplug_drive then plug_drive again
# is a replug: every cache between the writes and the drive's store is
# gone, the fake drive's own included.
#
# The functions that can fail set $drive_trouble to why. They log to
# fake_drive.log, mkfs.log and fusefat.log in the scratch folder.

loop='' fat_pid='' drive_pid='' drive_trouble='' drive_fs=${drive_fs:-vfat}

# take_drive_tools NAME FILLER PADCHECK [FAKE_DRIVE]: the programs a drive
# test runs, as absolute paths: the one that fills the drive in the
# variable NAME (mkpad or padfill), $padcheck and $fake_drive (empty when
# not built); exits 2 when the filler or padcheck cannot run.
take_drive_tools() {
  printf -v "$1" '%s' "$(realpath "$2")"
  padcheck=$(realpath "$3")
  fake_drive=${4:+$(realpath "$4")}
  local tool
  for tool in "${!1}" "$padcheck"; do
    if [[ ! -x "$tool" ]]; then
      echo "not executable: $tool" >&2
      exit 2
    fi
  done
}

# Why the drive cannot be made here, or nothing.
missing_for_drive() {
  [[ -n "${fake_drive:-}" && -x "$fake_drive" ]] ||
    { echo "fake_drive not built (CMake found no libfuse3 through pkg-config)"; return; }
  (($(id -u) == 0)) || { echo "needs root for loop devices and mounts"; return; }
  [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; }
  command -v fusermount3 >/dev/null || { echo "no fusermount3"; return; }
  command -v losetup >/dev/null || { echo "no losetup"; return; }
  [[ -e /dev/loop-control ]] || losetup --find >/dev/null 2>&1 ||
    { echo "no loop devices"; return; }
  command -v mkfs.vfat >/dev/null || { echo "no mkfs.vfat"; return; }
}

# start_drive FAKE_DRIVE_OPTION...: the fake drive on drive/, kept in
# store.
start_drive() {
  mkdir -p drive
  "$fake_drive" "$@" store drive >>fake_drive.log 2>&1 &
  drive_pid=$!
  wait_for_mount drive "$drive_pid" && return 0
  drive_trouble="fake_drive did not mount: $(tail -n 3 fake_drive.log)"
  return 1
}

# Unmounts drive/ and waits for the fake drive to end, losing whatever it
# still held.
stop_drive() {
  if mountpoint -q drive; then fusermount3 -u drive 2>/dev/null || umount -l drive; fi
  if [[ -n "$drive_pid" ]]; then
    wait "$drive_pid" 2>/dev/null
    drive_pid=''
  fi
}

attach_loop() {
  loop=$(losetup --find --show drive/image) ||
    { loop='' drive_trouble="no free loop device"; return 1; }
}

detach_loop() {
  [[ -n "$loop" ]] || return 0
  blockdev --flushbufs "$loop" 2>/dev/null
  losetup -d "$loop" 2>/dev/null
  loop=''
}

make_fat() {
  local -a mkfs=(mkfs.vfat -F 32)
  [[ $drive_fs == exfat ]] && mkfs=(mkfs.exfat)
  "${mkfs[@]}" "$loop" >mkfs.log 2>&1 ||
    { drive_trouble="${mkfs[0]}: $(cat mkfs.log)"; return 1; }
}

# Mounts FAT32 from $loop on fat/: the kernel's vfat, or else fusefat (a
# FUSE program, whose pid is then $fat_pid); or exFAT through exfat-fuse.
mount_fat() {
  mkdir -p fat
  if [[ $drive_fs == exfat ]]; then
    mount.exfat-fuse "$loop" fat >>fusefat.log 2>&1 && return 0
    drive_trouble="exfat-fuse did not mount: $(tail -n 3 fusefat.log)"
    return 1
  fi
  mount -t vfat "$loop" fat 2>/dev/null && return 0
  command -v fusefat >/dev/null ||
    { drive_trouble="neither the kernel's vfat nor fusefat can mount FAT32 here"; return 1; }
  fusefat -f -o rw+ "$loop" fat >>fusefat.log 2>&1 &
  fat_pid=$!
  wait_for_mount fat "$fat_pid" && return 0
  drive_trouble="fusefat did not mount: $(tail -n 3 fusefat.log)"
  return 1
}

# Unmounts fat/ and, under fusefat, waits for it to write everything back
# and end.
unmount_fat() {
  if mountpoint -q fat; then umount fat || umount -l fat; fi
  [[ -n "$fat_pid" ]] && wait "$fat_pid" 2>/dev/null
  fat_pid=''
}

# plug_drive [--format] FAKE_DRIVE_OPTION...: the fake drive started, the
# loop device attached and FAT32 mounted, made first with --format. Returns
# 1 when this machine cannot (a case skips), 2 when FAT32 could not be made
# on the drive (a case fails).
plug_drive() {
  local format=''
  [[ ${1:-} == --format ]] && { format=1; shift; }
  start_drive "$@" && attach_loop || return 1
  if [[ -n "$format" ]]; then make_fat || return 2; fi
  mount_fat
}

# Everything written back, then the file system unmounted, the loop device
# detached and the fake drive ended: as a drive pulled out.
unplug_drive() {
  sync
  unmount_fat
  detach_loop
  stop_drive
}

# Every mount and loop device of the case goes, however it ends.
cleanup_drive() {
  unmount_fat
  detach_loop
  if mountpoint -q drive; then fusermount3 -u drive 2>/dev/null || umount -l drive; fi
  if [[ -n "$drive_pid" ]]; then
    kill "$drive_pid" 2>/dev/null
    wait "$drive_pid" 2>/dev/null
    drive_pid=''
  fi
}
