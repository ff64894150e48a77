#!/usr/bin/env bash
# User-mode emulation for the tests of builds this machine cannot run itself:
# 32-bit x86, x86-64 on older processors, ARM64 and big-endian s390x.
#
#   qemu_user.sh fetch ARCH DIR
#       Puts qemu-ARCH (ARCH: i386, x86_64, aarch64 or s390x) into DIR unless
#       it is there already, checks its version and prints its path. It
#       comes from the qemu-user package of Debian release $release, fetched
#       with apt-get download from the Debian mirror this machine's own apt
#       configuration names; nothing is installed system-wide.
#   qemu_user.sh check QEMU
#       Prints QEMU's version line; exits 1 when it is not the pinned
#       version, saying why (a version known to be broken is named as such).
#   qemu_user.sh run ARCH DIR COMMAND [ARG...]
#       Runs COMMAND in a user and mount namespace of its own in which the
#       kernel starts every program of ARCH through DIR's qemu-ARCH (a
#       binfmt_misc instance of the namespace's own: Linux 6.7 and later).
#       For x86_64, whose programs the machine runs itself, only programs
#       marked by cmake/toolchains/linux-x86_64-emulated.cmake go through
#       qemu. Outside the namespace nothing changes. Exits 125 without
#       running COMMAND when the kernel does not allow it.
#
# QEMU_CPU chooses the emulated processor as usual.
set -euo pipefail

# The pin: Debian 13's qemu, 10.0.x. Older versions are refused, never used
# instead (see known_broken).
release=trixie
pinned_version=10.0

die() {
  echo "qemu_user.sh: $*" >&2
  exit 2
}

# Why a version must not run the tests, or nothing when none is known.
known_broken() {  # ARCH VERSION
  case $2 in
    7.2 | 7.2.*)
      case $1 in
        i386) echo "loses a thread's TLS pointer after a signal handler runs" \
          "while other threads exist, and takes a minute or more to start" \
          "each 32-bit Wine process" ;;
        *) echo "Debian 12's qemu; not the pinned version" ;;
      esac
      ;;
  esac
}

# "qemu-i386 version 10.0.2 (Debian 1:10.0.2+ds-2)" -> i386 10.0.2
check() {
  local qemu=$1 line arch version reason
  [[ -x "$qemu" ]] || die "no emulator at $qemu"
  line=$("$qemu" --version | head -1)
  arch=$(sed -n 's/^qemu-\([a-z0-9_]*\) version .*/\1/p' <<<"$line")
  version=$(sed -n 's/^qemu-[a-z0-9_]* version \([0-9.]*\).*/\1/p' <<<"$line")
  [[ -n "$arch" && -n "$version" ]] || die "$qemu: unreadable version: $line"
  echo "$line"
  reason=$(known_broken "$arch" "$version")
  if [[ -n "$reason" ]]; then
    echo "qemu_user.sh: refusing qemu-$arch $version: $reason" >&2
    return 1
  fi
  if [[ $version != "$pinned_version" && $version != "$pinned_version".* ]]; then
    echo "qemu_user.sh: refusing qemu-$arch $version: the tests are pinned" \
      "to $pinned_version" >&2
    return 1
  fi
}

# The URI and keyring of the machine's first enabled entry for a release
# itself (not its -security, -updates or -backports suites) in its apt
# configuration (one-line .list files and deb822 .sources files), as
# "URI KEYRING" (KEYRING "-" when apt's default keys apply).
debian_mirror() {
  local files=()
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  local file
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] && files+=("$file")
  done
  local entry
  for file in "${files[@]}"; do
    if [[ $file == *.sources ]]; then
      # One paragraph per entry; continuation lines (an inline key) skipped.
      entry=$(awk '
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { next }
        { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
          field[key] = $0 }
        END { flush() }
        function flush() {
          split(field["suites"], suites, " ")
          if (field["types"] ~ /(^| )deb( |$)/ && field["enabled"] != "no" &&
              suites[1] !~ /[-\/]/ && field["uris"] != "" && !found) {
            split(field["uris"], uris, " ")
            keyring = field["signed-by"] ~ /^\// ? field["signed-by"] : "-"
            print uris[1], keyring
            found = 1
          }
          delete field
        }' "$file")
    else
      entry=$(awk '
        $1 == "deb" {
          keyring = "-"
          i = 2
          if ($2 ~ /^\[/) {
            for (; i <= NF; i++) {
              if ($i ~ /^\[?signed-by=/) {
                keyring = $i; sub(/^\[?signed-by=/, "", keyring); sub(/\]$/, "", keyring)
              }
              if ($i ~ /\]$/) { i++; break }
            }
          }
          if ($(i + 1) !~ /[-\/]/) { print $i, keyring; exit }
        }' "$file")
    fi
    if [[ -n "$entry" ]]; then
      echo "$entry"
      return 0
    fi
  done
  return 1
}

fetch() {
  local arch=$1 dir=$2
  case $arch in
    i386 | x86_64 | aarch64 | s390x) ;;
    *) die "unknown ARCH '$arch' (i386, x86_64, aarch64 or s390x)" ;;
  esac
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  local qemu=$dir/qemu-$arch
  if [[ ! -x "$qemu" ]]; then
    local apt_dir=$dir/apt mirror uri keyring
    mirror=$(debian_mirror) ||
      die "no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d"
    read -r uri keyring <<<"$mirror"
    mkdir -p "$apt_dir/lists/partial"
    local options=''
    [[ $keyring == - ]] || options="[signed-by=$keyring] "
    echo "deb $options$uri $release main" >"$apt_dir/sources.list"
    local apt_options=(
      -o Dir::Etc::sourcelist="$apt_dir/sources.list"
      -o Dir::Etc::sourceparts=-
      -o Dir::State::Lists="$apt_dir/lists"
      -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
      -o APT::Architectures::=amd64
      -o APT::Sandbox::User=root
    )
    if [[ ! -f "$apt_dir/qemu-user.deb" ]]; then
      apt-get "${apt_options[@]}" update -qq >&2 || die "apt-get update failed"
      (cd "$apt_dir" && rm -f qemu-user_*.deb &&
        apt-get "${apt_options[@]}" download qemu-user >&2) ||
        die "apt-get download qemu-user failed"
      mv "$apt_dir"/qemu-user_*.deb "$apt_dir/qemu-user.deb"
    fi
    # Only the one emulator out of the package's many.
    dpkg-deb --fsys-tarfile "$apt_dir/qemu-user.deb" |
      tar -xO "./usr/bin/qemu-$arch" >"$qemu.partial" ||
      die "no qemu-$arch in the package"
    chmod +x "$qemu.partial"
    check "$qemu.partial" >&2 || die "the fetched qemu-$arch is not usable"
    mv "$qemu.partial" "$qemu"
  fi
  check "$qemu" >&2 || exit 1
  echo "$qemu"
}

# The first 20 bytes of an ELF executable or shared object of each ARCH, and
# the bits that must match (those of Debian's binfmt entries), as \x escapes
# that binfmt_misc reads itself. x86_64's adds byte 15 (EI_PAD, ignored by
# the kernel and by qemu) set to 'M', the mark of the emulated x86-64 build.
elf_header() {  # ARCH -> MAGIC MASK
  case $1 in
    i386) printf '%s %s' '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
      '\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    x86_64) printf '%s %s' '\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x4d\x02\x00\x3e\x00' \
      '\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    aarch64) printf '%s %s' '\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' \
      '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' ;;
    s390x) printf '%s %s' '\x7f\x45\x4c\x46\x02\x02\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x16' \
      '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff' ;;
    *) die "unknown ARCH '$1'" ;;
  esac
}

run() {
  local arch=$1 qemu header
  qemu=$(cd "$2" && pwd)/qemu-$arch
  shift 2
  [[ -x "$qemu" ]] || die "no $qemu (run: qemu_user.sh fetch $arch DIR)"
  (($#)) || die "run needs a command"
  check "$qemu" >/dev/null || exit 1
  header=$(elf_header "$arch")
  # Inside the namespace: mount its binfmt_misc, register qemu for ARCH's
  # programs (F: opened now, so it works from any folder), then become
  # COMMAND. A failure before COMMAND exits 125.
  # shellcheck disable=SC2016  # expanded by the inner shell
  local setup='
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 125
    printf ":mkpad-%s:M::%s:%s:%s:F" "$1" "$2" "$3" "$4" \
      >/proc/sys/fs/binfmt_misc/register || exit 125
    shift 4
    exec "$@"'
  unshare --user --map-root-user --mount true 2>/dev/null || return 125
  # shellcheck disable=SC2086  # MAGIC MASK, two words
  unshare --user --map-root-user --mount \
    bash -c "$setup" setup "$arch" $header "$qemu" "$@" ||
    return
}

case ${1:-} in
  fetch) [[ $# -eq 3 ]] || die "usage: qemu_user.sh fetch ARCH DIR"; fetch "$2" "$3" ;;
  check) [[ $# -eq 2 ]] || die "usage: qemu_user.sh check QEMU"; check "$2" ;;
  run) [[ $# -ge 4 ]] || die "usage: qemu_user.sh run ARCH DIR COMMAND [ARG...]"
    shift; run "$@" ;;
  *) die "usage: qemu_user.sh fetch ARCH DIR | check QEMU | run ARCH DIR COMMAND [ARG...]" ;;
esac
