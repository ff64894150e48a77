#!/usr/bin/env bash
# Runs 32-bit x86 programs on a 64-bit machine whose kernel cannot, through
# qemu-i386 user-mode emulation, without installing anything system-wide.
#
#   qemu_i386.sh fetch DIR
#       Puts qemu-i386 into DIR (unless there already) and prints its path.
#       It comes from Debian 13's qemu-user package, fetched with apt-get
#       download through a source list of DIR's own: Debian 12's qemu 7.2
#       loses a thread's TLS pointer after a signal handler runs while other
#       threads exist, and needs a minute or more for each 32-bit Wine process.
#   qemu_i386.sh run DIR COMMAND [ARG...]
#       Runs COMMAND in a user and mount namespace of its own in which the
#       kernel starts every 32-bit ELF program through DIR's qemu-i386 (a
#       binfmt_misc instance of the namespace's own: Linux 6.7 and later).
#       Outside that namespace nothing changes. Exits 125 without running
#       COMMAND when the kernel does not allow it.
#
# QEMU_CPU chooses the emulated processor as usual.
set -euo pipefail

die() {
  echo "qemu_i386.sh: $*" >&2
  exit 2
}

fetch() {
  local dir=$1
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local qemu=$dir/qemu-i386
  if [[ ! -x "$qemu" ]]; then
    local apt_dir=$dir/apt
    mkdir -p "$apt_dir/lists/partial"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
      "http://deb.debian.org/debian trixie main" >"$apt_dir/sources.list"
    local options=(
      -o Dir::Etc::sourcelist="$apt_dir/sources.list"
      -o Dir::Etc::sourceparts=-
      -o Dir::State::Lists="$apt_dir/lists"
      -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
      -o APT::Architectures::=amd64
      -o APT::Sandbox::User=root
    )
    apt-get "${options[@]}" update -qq >&2 || die "apt-get update failed"
    (cd "$apt_dir" && rm -f qemu-user_*.deb &&
      apt-get "${options[@]}" download qemu-user >&2) ||
      die "apt-get download qemu-user failed"
    # Only the one emulator out of the package's many.
    dpkg-deb --fsys-tarfile "$apt_dir"/qemu-user_*.deb |
      tar -xO ./usr/bin/qemu-i386 >"$qemu.partial" ||
      die "no qemu-i386 in the package"
    chmod +x "$qemu.partial"
    mv "$qemu.partial" "$qemu"
    rm -f "$apt_dir"/qemu-user_*.deb
  fi
  echo "$qemu"
}

# The header of a 32-bit x86 ELF executable or shared object, and the bits
# of it that must match (those of Debian's binfmt entry for qemu-i386).
elf_magic='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
elf_mask='\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

run() {
  local qemu
  qemu=$(cd "$1" && pwd)/qemu-i386
  shift
  [[ -x "$qemu" ]] || die "no $qemu (run: qemu_i386.sh fetch DIR)"
  (($#)) || die "run needs a command"
  # Inside the namespace: mount its binfmt_misc, register qemu-i386 for
  # 32-bit x86 programs (F: opened now, so it works from any folder), then
  # become COMMAND. A failure before COMMAND exits 125.
  local setup='
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 125
    printf ":mkpad-i386:M::%s:%s:%s:F" "$1" "$2" "$3" \
      >/proc/sys/fs/binfmt_misc/register || exit 125
    shift 3
    exec "$@"'
  unshare --user --map-root-user --mount true 2>/dev/null || return 125
  unshare --user --map-root-user --mount \
    bash -c "$setup" setup "$elf_magic" "$elf_mask" "$qemu" "$@" ||
    return
}

case ${1:-} in
  fetch) [[ $# -eq 2 ]] || die "usage: qemu_i386.sh fetch DIR"; fetch "$2" ;;
  run) [[ $# -ge 3 ]] || die "usage: qemu_i386.sh run DIR COMMAND [ARG...]"
    shift; run "$@" ;;
  *) die "usage: qemu_i386.sh fetch DIR | run DIR COMMAND [ARG...]" ;;
esac
