#!/usr/bin/env bash
# padfill end to end: its command line, fills of small file systems until
# they are full, a stop by each signal and the resume after it, resumes
# refused, fills that end with space left, the progress line on a terminal
# and the record. Every pad is compared byte for byte with what mkpad writes
# for the pad's seed (known_pad runs mkpad's whole program with the tick
# count that gives that seed). The fills run on tmpfs mounts of a few MiB in the
# case folder, so that a fault never fills the machine's disk: cases that
# fill need root to mount them, else they are skipped.
#
# usage: padfill_cli_test.sh [--list | --case NAME] PADFILL KNOWN_PAD [PADCHECK]
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
known_pad=$(realpath "$2")
padcheck=${3:+$(realpath "$3")}

kib=1024 mib=$((1 << 20))
try_help="Try 'padfill --help'."

record_value() { fill_record_value t "$1"; }
pad_seed() { fill_pad_seed t "$1"; }

# Bad command lines: the words given come back, then the way to help.
bad_line_case() {  # message args...
  local message=$1
  shift
  run "$@"
  expect_eq "exit code" 2 "$rc"
  expect_eq stdout "" "$out"
  expect_eq stderr "padfill: $message"$'\n'"$try_help" "$err"
}
add_case bad_size_word bad_line_case "--size 'abc': not a size from 4096 to 2147483647 bytes" --size abc
add_case bad_size_equals bad_line_case "--size '12x': not a size from 4096 to 2147483647 bytes" --size=12x
add_case size_too_small bad_line_case "--size '4095': not a size from 4096 to 2147483647 bytes" --size 4095
add_case size_too_large bad_line_case "--size '2147483648': not a size from 4096 to 2147483647 bytes" --size=2147483648
add_case size_2G_too_large bad_line_case "--size '2G': not a size from 4096 to 2147483647 bytes" --size 2G
add_case size_without_value bad_line_case "'--size' needs a value" --size
add_case unknown_long_option bad_line_case "unknown option '--sise=5'" --sise=5
add_case unknown_short_option bad_line_case "unknown option '-x'" -x
add_case two_folders bad_line_case "one folder only: 'b' is one more" a b

case_help_and_version() {
  run --help
  expect_eq "exit code" 0 "$rc"
  [[ $out == "usage: padfill [--size N] [DIR]"$'\n'* ]] || fail "help: $out"
  expect_eq stderr "" "$err"
  run --version
  expect_eq "version" 0 "$rc"
  [[ $out =~ ^padfill\ \(mkpad\)\ [0-9]+\.[0-9]+\.[0-9]+$'\n'$ ]] || fail "version: $out"
}

case_help_to_a_full_device() {
  [[ -w /dev/full ]] || { skip "no /dev/full"; return; }
  "$program" --help >/dev/full 2>err
  expect_eq "exit code" 2 "$?"
  expect_eq stderr "padfill: standard output: No space left on device" "$(cat err)"
}

case_missing_folder() {
  run nothere
  expect_eq "exit code" 2 "$rc"
  expect_eq stderr "padfill: nothere: No such file or directory" "$err"
  touch plain
  run plain
  expect_eq "exit code (a file)" 2 "$rc"
  expect_eq stderr "padfill: plain: not a folder" "$err"
}

case_fills_until_full() {
  small_drive 8m || return
  echo notes >t/notes.txt
  run --size=1M t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_fill_pads
  local pads last
  pads=$(record_value pads) last=$(record_value "last pad bytes")
  ((pads == 8)) || fail "$pads pads on 8 MiB less a file and the record"
  ((last > 0 && last < mib)) || fail "the last pad holds $last bytes"
  expect_eq "state" full "$(record_value state)"
  local -a lines
  mapfile -t lines <out
  expect_eq "report lines" 5 "${#lines[@]}"
  expect_eq "fill" "fill: full" "${lines[0]}"
  expect_eq "pads" "pads: 8, 0001.pad to 0008.pad, the last cut short at $last bytes" "${lines[1]}"
  [[ ${lines[2]} =~ ^written:\ $((7 * mib + last))\ bytes\ \(0.01\ GiB\)\ in\ 0:00:0[0-9]\ \([0-9.]+\ s\)$ ]] ||
    fail "written: ${lines[2]}"
  [[ ${lines[3]} =~ ^speed:\ [0-9.]+\ MiB/s\ average,\ slowest\ [0-9.]+\ MiB/s\ \(000[1-7].pad\),\ fastest\ [0-9.]+\ MiB/s\ \(000[1-7].pad\)$ ]] ||
    fail "speed: ${lines[3]}"
  [[ ${lines[4]} =~ ^free:\ [0-9]+\ bytes\ \(0.00\ GiB\)\ left\ of\ [0-9]+\ bytes ]] ||
    fail "free: ${lines[4]}"
  [[ -n "$padcheck" ]] && expect_pad t/0003.pad "$mib"
  expect_eq "the other file" notes "$(cat t/notes.txt)"

  # Full already: nothing written, and the record as it was.
  cp t/padfill.lst record.before
  run t
  expect_eq "exit code again" 0 "$rc"
  expect_eq "again" "fill: full already: nothing written" "$(head -n 1 out)"
  cmp -s record.before t/padfill.lst || fail "the record changed"
}

# The record: nine lines, of the same length at the start and the end.
case_record_keeps_its_length() {
  small_drive 2m || return
  run --size 256K t
  expect_eq "exit code" 0 "$rc"
  local -a keys
  mapfile -t keys < <(sed 's/:.*//; s/ [0-9]*$//' t/padfill.lst)
  expect_eq "keys" "padfill record|pad size|first seed|seed step|name digits|free at start|state|pads|last pad bytes" \
    "$(IFS='|'; echo "${keys[*]}")"
  # 167 bytes, and the digits of the pad size and of the free space.
  local size free
  size=$(record_value "pad size") free=$(record_value "free at start")
  expect_eq "length" $((167 + ${#size} + ${#free})) "$(stat -c %s t/padfill.lst)"
  expect_eq "pad size" $((256 * kib)) "$(record_value "pad size")"
  expect_eq "seed step" 0x61C88647 "$(record_value "seed step")"
  expect_eq "name digits" 4 "$(record_value "name digits")"
  grep -qx 'state: full   ' t/padfill.lst || fail "state: $(grep state t/padfill.lst)"
}

# Each signal stops the fill in or after a pad; the same command resumes it.
stop_case() {  # signal
  small_drive 256m || return
  run_stopped "$1" --size 16M t
  expect_eq "exit code" 3 "$rc"
  expect_eq stderr "" "$err"
  [[ $(head -n 1 out) =~ ^fill:\ stopped\ by\ SIG$1\ (after\ 00[0-9][0-9].pad|in\ 00[0-9][0-9].pad,\ which\ keeps\ its\ first\ [0-9]+\ bytes)\;\ the\ same\ command\ resumes\ it$ ]] ||
    fail "report: $(head -n 1 out)"
  expect_eq "state" stopped "$(record_value state)"
  local stopped_at
  stopped_at=$(record_value pads)
  ((stopped_at >= 2 && stopped_at < 16)) || fail "stopped at pad $stopped_at"
  expect_fill_pads
  local record_length
  record_length=$(stat -c %s t/padfill.lst)

  run t
  expect_eq "exit code of the resume" 0 "$rc"
  expect_eq "record length" "$record_length" "$(stat -c %s t/padfill.lst)"
  expect_eq "resumed" "fill: full" "$(head -n 1 out)"
  local whole=$((stopped_at - 1))
  [[ $(record_value "last pad bytes") == $((16 * mib)) ]] && grep -q "after 00" <<<"$(head -n 1 out)" &&
    whole=$stopped_at
  grep -q "; resumed after $(printf '%04d' "$stopped_at").pad$\|; resumed after $(printf '%04d' "$whole").pad$" out ||
    fail "pads: $(sed -n 2p out)"
  expect_eq "state" full "$(record_value state)"
  expect_fill_pads
}
for signal in INT TERM HUP; do add_case "stopped_by_$signal" stop_case "$signal"; done

# nohup: a hangup ignored from the start is left ignored; the fill goes on.
case_an_ignored_hangup_stays_ignored() {
  small_drive 64m || return
  (trap '' HUP && exec "$program" --size 4M t) >out 2>err &
  local pid=$!
  until [[ -e t/0002.pad ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  kill -STOP "$pid" 2>/dev/null
  kill -HUP "$pid" || fail "the fill ended before the hangup"
  kill -CONT "$pid" 2>/dev/null
  wait "$pid"
  expect_eq "exit code" 0 "$?"
  expect_eq "fill" "fill: full" "$(head -n 1 out)"
}

# A fill that is not padfill's own, or no longer whole, is not resumed, and
# nothing in it changes. The fault is expanded once the fill is made.
refused_case() {  # what to do to a fill, the fault expected, options
  small_drive 4m || return
  run --size 512K t
  expect_eq "exit code of the fill" 0 "$rc"
  expect_eq "pads of the fill" 8 "$(record_value pads)"
  eval "$1"
  local before expected
  before=$(cd t && ls -l --time-style=+ && md5sum ./*)
  run "${@:3}" t
  expect_eq "exit code" 2 "$rc"
  expect_eq stdout "" "$out"
  eval "expected=\"$2\""
  expect_eq stderr "$expected" "$err"
  expect_eq "the folder" "$before" "$(cd t && ls -l --time-style=+ && md5sum ./*)"
}
# shellcheck disable=SC2016  # expanded by refused_case, once the fill is made
add_case resume_refused_other_bytes refused_case 'poke t/0002.pad 100 001' \
  'padfill: t: not resumed: 0002.pad: does not start with the bytes of seed $(pad_seed 2)'
add_case resume_refused_gap refused_case 'rm t/0002.pad' \
  "padfill: t: not resumed: 0003.pad: there, but 0002.pad is not"
add_case resume_refused_cut_pad refused_case 'truncate -s 1000 t/0002.pad' \
  "padfill: t: not resumed: 0002.pad: cut short at 1000 bytes, before 0003.pad"
add_case resume_refused_last_pads_lost refused_case 'rm t/0008.pad t/0007.pad' \
  "padfill: t: not resumed: 0007.pad: missing, though padfill.lst counts 8 pads"
add_case resume_refused_longer_pad refused_case 'rm t/0008.pad && echo x >>t/0001.pad' \
  "padfill: t: not resumed: 0001.pad: 524290 bytes, more than a pad of 524288"
add_case resume_refused_other_size refused_case ':' \
  "padfill: t: its fill has pads of 524288 bytes, not 1048576" --size 1M
# "First seed": a byte changed in place, as the drive is full.
add_case resume_refused_record refused_case 'poke t/padfill.lst 34 106' \
  "padfill: t/padfill.lst: no first seed from 0x00000001 to 0x7FFFFFFE"
add_case resume_refused_pads_without_record refused_case 'rm t/padfill.lst' \
  "padfill: t: holds 0001.pad but no padfill.lst, so its pads are not known"

# A write that fails with space left: the drive was not filled. A file-size
# limit (SIGXFSZ ignored, so the write fails with EFBIG) stops the first pad.
case_write_fails_with_space_left() {
  small_drive 8m || return
  (trap '' XFSZ && ulimit -f 1024 && exec "$program" --size 2M t) >out 2>err
  rc=$?
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "padfill: 0001.pad: File too large" "$(cat err)"
  expect_eq "fill" "fill: not full: 0001.pad: File too large" "$(head -n 1 out)"
  expect_eq "pads" "pads: 1, 0001.pad, the last cut short at $mib bytes" "$(sed -n 2p out)"
  expect_eq "state" failed "$(record_value state)"
  expect_fill_pads
}

# No file entry left for the next pad, with space left: not full either.
case_no_file_entry_left() {
  small_drive 8m nr_inodes=4 || return
  run --size 1M t
  expect_eq "exit code" 1 "$rc"
  # The root, the record and two pads take the four entries.
  expect_eq stderr "padfill: 0003.pad: No space left on device" "$err"
  expect_eq "fill" "fill: not full: 0003.pad: No space left on device" "$(head -n 1 out)"
  expect_eq "pads" "pads: 2, 0001.pad to 0002.pad" "$(sed -n 2p out)"
  expect_fill_pads
}

# On a terminal the progress line fits its width, and is cleared at the end.
progress_case() {  # columns
  command -v script >/dev/null || { skip "no script(1) for a terminal"; return; }
  small_drive 256m || return
  # Slow enough to be drawn: the reference path makes about 150 MB/s.
  # shellcheck disable=SC2016  # expanded by the shell in the terminal
  MKPAD_GENERATOR_PATH=reference PADFILL=$program COLUMNS_WANTED=$1 \
    timeout 120 script -qec 'stty cols "$COLUMNS_WANTED"; "$PADFILL" --size 4M t >out; echo $? >rc' typescript \
    </dev/null >/dev/null 2>&1
  expect_eq "exit code" 0 "$(cat rc 2>/dev/null)"
  expect_eq "fill" "fill: full" "$(head -n 1 out)"
  local -a lines
  mapfile -t lines < <(tr '\r' '\n' <typescript | grep -a '[0-9]%' | sed 's/ *$//')
  ((${#lines[@]} > 0)) || { fail "no progress line drawn: $(tr '\r' '|' <typescript)"; return; }
  local line
  for line in "${lines[@]}"; do
    ((${#line} < $1)) || fail "a line of ${#line} characters on $1 columns: [$line]"
  done
  case $1 in
    100) [[ ${lines[0]} =~ ^padfill:\ [0-9]+\ pads?,\ [0-9.]+\ of\ [0-9.]+\ MiB\ \([0-9]+%\),\ [0-9.]+\ MiB/s,\ [0-9]+:[0-9][0-9]:[0-9][0-9]\ left$ ]] ||
      fail "line: ${lines[0]}" ;;
    30) [[ ${lines[0]} =~ ^[0-9]+%\ [0-9]+\ MiB/s\ [0-9]+:[0-9][0-9]:[0-9][0-9]$ ]] || fail "line: ${lines[0]}" ;;
  esac
  # Cleared: spaces over the last line, and the cursor back at its start,
  # before the shell's line end.
  local drawn
  drawn=$(tr -d '\n' <typescript | sed 's/\(Script done\|\[COMMAND_EXIT_CODE=\).*//')
  [[ $drawn =~ $'\r'\ +$'\r'$ ]] || fail "the line is not cleared: [${drawn: -40}]"
}
add_case progress_line_wide progress_case 100
add_case progress_line_narrow progress_case 30

# ext4 refuses even root's write while its free count still holds the
# clusters it keeps for itself: the fill is full all the same.
case_ext4_fills_until_full() {
  (($(id -u) == 0)) || { skip "needs root for loop devices and mounts"; return; }
  command -v mkfs.ext4 >/dev/null || { skip "no mkfs.ext4"; return; }
  truncate -s 32M image && mkfs.ext4 -q image >mkfs.log 2>&1 ||
    { fail "mkfs.ext4: $(cat mkfs.log)"; return; }
  mkdir t
  mount -o loop image t 2>/dev/null || { skip "cannot mount ext4 from a loop device"; return; }
  trap 'umount t' EXIT
  run --size 1M t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_eq "fill" "fill: full" "$(head -n 1 out)"
  [[ $(tail -n 1 out) =~ ^free:\ ([0-9]+)\ bytes ]] && ((BASH_REMATCH[1] <= 4096)) ||
    fail "$(tail -n 1 out)"
  expect_fill_pads
}
label_case ext4_fills_until_full needs-root

# FAT32 on a loop device, as a USB stick is: the kernel's vfat, or fusefat,
# which tells no free space and refuses the write past the last cluster
# with EPERM. A fill stopped by SIGINT, the drive unmounted and mounted
# again (a replug), the fill resumed until full, and every pad read back
# after a second replug.
fat_mount() {
  if mount -t vfat "$loop" fat 2>/dev/null; then return 0; fi
  command -v fusefat >/dev/null || return 1
  fusefat -o rw+ "$loop" fat >>fusefat.log 2>&1 || return 1
}
fat_unmount() {
  umount fat 2>/dev/null || umount -l fat
  # fusefat writes back as it ends: wait for it.
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    pgrep -f "fusefat -o rw\+ $loop " >/dev/null || break
    sleep 0.1
  done
}
case_fat32_fill_stopped_replugged_and_resumed() {
  (($(id -u) == 0)) || { skip "needs root for loop devices and mounts"; return; }
  command -v mkfs.vfat >/dev/null || { skip "no mkfs.vfat"; return; }
  truncate -s 48M image && mkfs.vfat -F 32 image >mkfs.log 2>&1 ||
    { fail "mkfs.vfat: $(cat mkfs.log)"; return; }
  loop=$(losetup --find --show image) || { skip "no free loop device"; return; }
  mkdir fat
  trap 'mountpoint -q fat && fat_unmount; losetup -d "$loop"' EXIT
  fat_mount || { skip "neither the kernel's vfat nor fusefat mounts FAT32 here"; return; }
  # Through fusefat the fill takes seconds; through the kernel's vfat the
  # reference path gives the stop its time.
  mkdir -p t && mount --bind fat t
  MKPAD_GENERATOR_PATH=reference run_stopped INT --size 4M t
  umount t
  expect_eq "exit code of the stopped fill" 3 "$rc"
  expect_eq "state" stopped "$(fill_record_value fat state)"
  fat_unmount && fat_mount || { fail "FAT32 not mounted again"; return; }
  mount --bind fat t
  run t
  umount t
  expect_eq "exit code of the resume" 0 "$rc"
  expect_eq stderr "" "$err"
  [[ $(head -n 1 out) == "fill: full"* ]] || fail "report: $(head -n 1 out)"
  fat_unmount && fat_mount || { fail "FAT32 not mounted again"; return; }
  mount --bind fat t
  expect_eq "state" full "$(record_value state)"
  local pads
  pads=$(record_value pads)
  ((pads >= 11 && pads <= 12)) || fail "$pads pads of 4 MiB on 48 MiB"
  expect_fill_pads
  umount t
}
label_case fat32_fill_stopped_replugged_and_resumed fuse needs-root

# exFAT through exfat-fuse on a loop device: exfat-fuse gives a write all
# the clusters it needs or none, and the kernel hands it writes of up to
# 128 KiB, so that the clusters left when one is refused take only smaller
# writes. A file beside the pads leaves 16 clusters for the last such
# write to find free; the fill must take them too, and end full with no
# more than a cluster left. Then a replug, and every pad read back.
case_exfat_fills_to_the_last_cluster() {
  (($(id -u) == 0)) || { skip "needs root for loop devices and mounts"; return; }
  command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null ||
    { skip "no mkfs.exfat or mount.exfat-fuse (exfatprogs, exfat-fuse)"; return; }
  truncate -s 40M image
  loop=$(losetup --find --show image) || { skip "no free loop device"; return; }
  mkdir -p t
  trap 'mountpoint -q t && umount t; losetup -d "$loop"' EXIT
  mkfs.exfat -c 4K "$loop" >mkfs.log 2>&1 || { fail "mkfs.exfat: $(cat mkfs.log)"; return; }
  mount.exfat-fuse "$loop" t >mount.log 2>&1 ||
    { skip "exfat-fuse does not mount here: $(tr "\n" " " <mount.log)"; return; }
  local cluster=4096 free_clusters filler
  free_clusters=$(stat -f -c %f t)
  # The record takes a cluster; the pads of 1 MiB, 8 writes each, the rest.
  filler=$(((free_clusters - 1 - 16) % 32))
  head -c $((filler * cluster)) /dev/zero >t/filler
  run --size 1M t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_eq "fill" "fill: full" "$(head -n 1 out)"
  [[ $(tail -n 1 out) =~ ^free:\ ([0-9]+)\ bytes ]] && ((BASH_REMATCH[1] <= cluster)) ||
    fail "$(tail -n 1 out)"
  local left=$(($(stat -f -c %f t) * cluster))
  ((left <= cluster)) || fail "$left bytes free after the fill"
  umount t && mount.exfat-fuse "$loop" t >>mount.log 2>&1 ||
    { fail "exFAT not mounted again: $(cat mount.log)"; return; }
  expect_eq "state" full "$(record_value state)"
  expect_fill_pads
}
label_case exfat_fills_to_the_last_cluster fuse needs-root

run_cases
