#!/usr/bin/env bash
# Real faults on Linux, end to end: a disk that fills during the write, a
# read-only file system, a folder or file this user may not write, no memory
# for the content, a file-size limit, no file descriptors left, a link to
# nothing, a folder that was removed, standard error closed, and the largest
# count written whole. Each case runs mkpad in a scratch folder and
# checks the exit code, standard output and error, and what "pad.txt" holds
# afterwards. A case that needs what this machine cannot give (mounting,
# another user, free space) says so and is skipped.
#
# usage: mkpad_faults_test.sh [--list | --case NAME] MKPAD [PADCHECK]
# PADCHECK, when given, proves each pad left behind the generator's to the
# byte, a pad cut short included.
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
padcheck=${2:+$(realpath "$2")}

# A file of 5000 bytes 0xFF: a byte mkpad never writes, and more bytes than
# the small pads, so a file that was not emptied shows.
make_sentinel() {  # file
  head -c 5000 /dev/zero | tr '\0' '\377' >"$1"
}

expect_sentinel() {  # file
  [[ -f "$1" ]] || { fail "$1 is gone"; return; }
  cmp -s "$1" <(head -c 5000 /dev/zero | tr '\0' '\377') ||
    fail "$1 was touched ($(stat -c %s "$1") bytes)"
}

# Runs the rest of the line in a private mount namespace, so that mounts
# vanish with it and nothing is left mounted on the machine.
in_own_mounts() {
  unshare --mount --propagation private "$@"
}

can_mount_tmpfs() {
  mkdir -p probe
  in_own_mounts mount -t tmpfs -o size=64k tmpfs probe 2>/dev/null
}

case_disk_fills_during_the_write() {
  can_mount_tmpfs || { skip "cannot mount a small tmpfs here (needs root)"; return; }
  mkdir small
  # 3,000,000 bytes on a 1 MiB file system: the write stops part way.
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    mount -t tmpfs -o size=1m tmpfs small || exit 1
    cd small || exit 1
    head -c 5000 /dev/zero | tr "\0" "\377" >pad.txt
    "$1" 3000000 >../out 2>../err
    echo $? >../rc
    cp pad.txt ../pad.copy' _ "$program"
  expect_eq "exit code" 1 "$(cat rc)"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot write pad.txt: disk full (error 61, system error 112)" "$(cat err)"
  local size
  size=$(stat -c %s pad.copy)
  ((size > 0 && size < 3000000)) || fail "pad.txt holds $size bytes"
  expect_pad pad.copy
}

case_no_inodes_left() {
  # A file system with no file entry left: the open fails, nothing is made.
  can_mount_tmpfs || { skip "cannot mount a small tmpfs here (needs root)"; return; }
  mkdir full
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    mount -t tmpfs -o size=1m,nr_inodes=2 tmpfs full || exit 1
    cd full || exit 1
    touch taken
    "$1" 10 >../out 2>../err
    echo $? >../rc
    ls >../listing' _ "$program"
  expect_eq "exit code" 1 "$(cat rc)"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot open pad.txt: disk full (error 61, system error 112)" "$(cat err)"
  expect_eq "files left" "taken" "$(cat listing)"
}

case_read_only_file_system() {
  can_mount_tmpfs || { skip "cannot mount a small tmpfs here (needs root)"; return; }
  mkdir ro
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    mount -t tmpfs -o size=1m tmpfs ro || exit 1
    head -c 5000 /dev/zero | tr "\0" "\377" >ro/pad.txt
    mount -o remount,ro ro || exit 1
    cd ro || exit 1
    "$1" 10 >../out 2>../err
    echo $? >../rc
    cp pad.txt ../pad.copy' _ "$program"
  expect_eq "exit code" 1 "$(cat rc)"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot open pad.txt: access denied (error 70, system error 5)" "$(cat err)"
  expect_sentinel pad.copy
}

case_not_allowed_to_write() {
  # As root every permission is granted, so mkpad runs as nobody.
  local -a as_user=()
  if [[ $(id -u) == 0 ]]; then
    id nobody >/dev/null 2>&1 || { skip "no user nobody"; return; }
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    "${as_user[@]}" true 2>/dev/null || { skip "cannot switch to nobody"; return; }
    # nobody must reach the binary and the case folder.
    chmod 755 .. .
    install -m 755 "$program" ./mkpad-copy
  else
    cp "$program" ./mkpad-copy
  fi
  local -a cases=(
    "folder not writable, no pad.txt|none"
    "read-only pad.txt in a folder not writable|sentinel"
    "read-only pad.txt in a writable folder|sentinel-writable-folder"
  )
  local entry name file_state dir
  for entry in "${cases[@]}"; do
    IFS='|' read -r name file_state <<<"$entry"
    dir="$PWD/${file_state}"
    mkdir "$dir"
    [[ $file_state != none ]] && make_sentinel "$dir/pad.txt" && chmod 444 "$dir/pad.txt"
    if [[ $file_state == sentinel-writable-folder ]]; then
      chmod 777 "$dir"
    else
      chmod 555 "$dir"
    fi
    (cd "$dir" && "${as_user[@]}" ../mkpad-copy 10 >../out 2>../err)
    local code=$?
    expect_eq "exit code, $name" 1 "$code"
    expect_eq "stdout, $name" "" "$(cat out)"
    expect_eq "stderr, $name" "mkpad: cannot open pad.txt: access denied (error 70, system error 5)" "$(cat err)"
    if [[ $file_state == none ]]; then
      [[ ! -e "$dir/pad.txt" ]] || fail "pad.txt was created ($name)"
    else
      expect_sentinel "$dir/pad.txt"
    fi
    chmod 755 "$dir"
  done
}

case_read_only_pad_refused_for_every_user() {
  # A file that no one may write is read-only, as the attribute is on
  # Windows, where administrators cannot write it either: run as root (as
  # the tests are in CI), this is what the case is about.
  local mode
  for mode in 444 400 000; do
    make_sentinel pad.txt
    chmod "$mode" pad.txt
    run 10
    expect_eq "exit code, mode $mode" 1 "$rc"
    expect_eq "stdout, mode $mode" "" "$out"
    expect_eq "stderr, mode $mode" "mkpad: cannot open pad.txt: access denied (error 70, system error 5)" "$err"
    chmod 644 pad.txt
    expect_sentinel pad.txt
  done
}

case_no_memory_for_the_content() {
  # 200 MB of address space is plenty for a small pad and far too little for
  # 1.5 GB. A build whose own start-up needs more (a sanitizer build
  # reserves terabytes) cannot show this.
  local limit=200000
  if ! { (ulimit -v "$limit" && exec "$program" 10 >/dev/null 2>&1); } 2>/dev/null; then
    skip "mkpad does not start within ${limit} KiB of address space (sanitizer build?)"
    return
  fi
  make_sentinel pad.txt
  (ulimit -v "$limit" && "$program" 1500000000 >out 2>err)
  local status=$?
  # Under qemu-user the limit holds the emulator too, whose own reservations
  # vary from run to run.
  if [[ $(head -c 5 err) == qemu- ]]; then
    skip "the emulator itself ran out of the limit: $(head -c 200 err)"
    return
  fi
  expect_eq "exit code" 1 "$status"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot make a pad of 1500000000 bytes: out of memory (error 7)" "$(cat err)"
  expect_sentinel pad.txt
}

case_file_size_limit() {
  # Past the limit a write fails with EFBIG, provided SIGXFSZ does not kill
  # the process first.
  make_sentinel pad.txt
  (ulimit -f 1 && "$program" 3000 >out 2>err)
  expect_eq "exit code" 1 "$?"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot write pad.txt: file too large (error 75, system error 223)" "$(cat err)"
  expect_pad pad.txt 1024
}

# Disk space taken by a file, and its length rounded up to whole blocks.
allocated_bytes() { echo $(($(stat -c '%b * %B' "$1"))); }
length_in_blocks() {  # file
  local size block
  size=$(stat -c %s "$1")
  block=$(stat -c %o "$1")
  echo $(((size + block - 1) / block * block))
}

case_failed_write_keeps_no_space() {
  # A write refused before its first byte, and one cut short part way: the
  # file holds what was written and no disk space past it.
  local -a cases=("0|1073741824|0" "1000|1073741824|1024000")
  local entry limit count size
  for entry in "${cases[@]}"; do
    IFS='|' read -r limit count size <<<"$entry"
    make_sentinel pad.txt
    # Standard error through a pipe: the limit applies to files.
    local message
    message=$( (ulimit -f "$limit" && exec "$program" "$count" 2>&1 >/dev/null) )
    expect_eq "exit code, limit $limit KiB" 1 "$?"
    expect_eq "stderr, limit $limit KiB" "mkpad: cannot write pad.txt: file too large (error 75, system error 223)" "$message"
    expect_pad pad.txt "$size"
    # 64 KiB for the file system's own blocks (an extent tree).
    (($(allocated_bytes pad.txt) <= $(length_in_blocks pad.txt) + 65536)) ||
      fail "limit $limit KiB: pad.txt keeps $(allocated_bytes pad.txt) bytes of disk for $size bytes"
  done
}

# Fails unless the file holds no more disk space than its length rounded up
# to a block, and 64 KiB for the file system's own blocks (an extent tree).
expect_no_space_past_end() {  # file what
  (($(allocated_bytes "$1") <= $(length_in_blocks "$1") + 65536)) ||
    fail "$2: $1 keeps $(allocated_bytes "$1") bytes of disk for $(stat -c %s "$1") bytes"
}

# Why strace cannot stop the program here with a signal at a chosen write;
# nothing when it can. Under an emulator it would trace the emulator.
why_no_signal_at_a_write() {
  if [[ -n "${MKPAD_EMULATED:-}" ]]; then
    echo "strace would trace the emulator, not mkpad"
  elif ! command -v strace >/dev/null; then
    echo "no strace here"
  elif ! strace -qq -o /dev/null true 2>/dev/null; then
    echo "strace cannot trace here"
  elif ldd "$program" 2>/dev/null | grep -q -E 'lib(a|t|ub)san'; then
    # Its run-time writes too, so the writes counted are not pad.txt's.
    echo "a sanitizer's run-time makes writes of its own"
  fi
}

# Runs mkpad with the rest of the line as its arguments, delivering signal
# $1 as it starts write number $2 (of pad.txt: mkpad writes nothing else
# before it); its status is the run's. No core file is left, and the shell's
# note of the signal goes nowhere.
signal_at_write() {  # signal write argument...
  local name=$1 when=$2
  shift 2
  ( (ulimit -c 0
    exec strace -qq -f -o /dev/null -e trace=write \
      -e inject=write:signal="$name":when="$when" "$program" "$@" >out 2>err)
    exit) 2>/dev/null
}

case_signal_keeps_no_space() {
  # Each signal that ends a run, over an old pad, as the run starts its first
  # write and part way: pad.txt holds the pieces written before it (and the
  # one it started, for a signal that lets that write end) and no disk space
  # past them.
  local why
  why=$(why_no_signal_at_a_write)
  [[ -z "$why" ]] || { skip "$why"; return; }
  local piece=524288 name number when size what
  for name in TERM HUP USR1 ALRM XCPU KILL; do
    number=$(kill -l "$name")
    for when in 1 9; do
      what="SIG$name at write $when"
      "$program" 3000000 >/dev/null
      signal_at_write "$name" "$when" 20000000
      expect_eq "exit status, $what" $((128 + number)) "$?"
      expect_eq "stdout, $what" "" "$(cat out)"
      size=$(stat -c %s pad.txt)
      ((size == (when - 1) * piece || (size == when * piece && number != 9))) ||
        fail "$what: pad.txt holds $size bytes"
      expect_pad pad.txt "$size"
      expect_no_space_past_end pad.txt "$what"
    done
  done
}

case_space_past_the_end_freed_by_the_next_run() {
  # Space held past the end of an old pad.txt, as an older mkpad left it when
  # killed before its first write or in a crash, is freed by the next run,
  # even one that fails before its first byte, and never taken again.
  command -v fallocate >/dev/null || { skip "no fallocate(1) here"; return; }
  local message
  "$program" 3000000 >/dev/null
  : >pad.txt
  fallocate --keep-size --length 1MiB pad.txt 2>/dev/null ||
    { skip "this file system cannot hold space past the end"; return; }
  message=$( (ulimit -f 0 && exec "$program" 1000 2>&1 >/dev/null) )
  expect_eq "stderr under a file-size limit of 0" "mkpad: cannot write pad.txt: file too large (error 75, system error 223)" "$message"
  expect_eq "size after the refused write" 0 "$(stat -c %s pad.txt)"
  expect_no_space_past_end pad.txt "a run refused its first write"
  if [[ -z "$(why_no_signal_at_a_write)" ]]; then
    "$program" 3000000 >/dev/null
    signal_at_write KILL 1 3000000
    expect_eq "size after a kill before the first write" 0 "$(stat -c %s pad.txt)"
    expect_no_space_past_end pad.txt "a run killed before its first write"
  fi
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_pad pad.txt 1000
  expect_no_space_past_end pad.txt "the next run"
}

case_overlay_on_tmpfs_holds_no_memory_past_the_end() {
  # On an overlay whose upper layer is tmpfs the file is memory: a killed
  # run must leave no memory held past what it wrote.
  can_mount_tmpfs || { skip "cannot mount a tmpfs here (needs root)"; return; }
  local why
  why=$(why_no_signal_at_a_write)
  [[ -z "$why" ]] || { skip "$why"; return; }
  mkdir layers
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    mount -t tmpfs -o size=256m tmpfs layers || exit 1
    mkdir layers/lower layers/upper layers/work layers/merged
    mount -t overlay overlay -o lowerdir=layers/lower,upperdir=layers/upper,workdir=layers/work layers/merged 2>/dev/null || exit 3
    cd layers/merged || exit 1
    "$1" 3000000 >/dev/null
    ( (ulimit -c 0
      exec strace -qq -f -o /dev/null -e trace=write -e inject=write:signal=KILL:when=9 "$1" 20000000 >/dev/null 2>&1)
      exit) 2>/dev/null
    echo $? >../../rc
    cp ../upper/pad.txt ../../pad.copy
    stat -c "%s %b %B" ../upper/pad.txt >../../upper' _ "$program"
  (($? == 3)) && { skip "cannot mount an overlay here"; return; }
  expect_eq "exit status" 137 "$(cat rc)"
  expect_pad pad.copy 4194304
  local size blocks unit
  read -r size blocks unit <upper
  ((blocks * unit <= (size + 4095) / 4096 * 4096)) ||
    fail "the upper layer's pad.txt holds $((blocks * unit)) bytes of memory for $size bytes"
}

case_file_system_refusing_truncate() {
  # Some file systems refuse every truncate (fusefat does); a run whose
  # file already has the right length must not ask for one at close.
  command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null ||
    { skip "no fusefat or mkfs.vfat here"; return; }
  in_own_mounts true 2>/dev/null ||
    { skip "cannot make a mount namespace here (needs root)"; return; }
  truncate -s 8M vfat.img
  mkfs.vfat vfat.img >/dev/null || { skip "mkfs.vfat failed"; return; }
  mkdir vfat
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    fusefat -o rw+ vfat.img vfat >/dev/null 2>&1 || exit 3
    (cd vfat && "$1" 1000 >../out 2>../err; echo $? >../rc; cp pad.txt ../pad.copy)
    fusermount -u vfat 2>/dev/null || umount vfat' _ "$program"
  (($? == 3)) && { skip "cannot mount with FUSE here"; return; }
  expect_eq "exit code" 0 "$(cat rc)"
  expect_file stdout "User specified 1000 bytes written$crlf" out
  expect_eq stderr "" "$(cat err)"
  expect_pad pad.copy 1000
}

# A memory cgroup of our own under the one this shell is in (cgroup v1 or
# v2); prints its folder, or nothing when none can be made.
make_memory_cgroup() {  # limit-in-bytes
  local v1 v2 folder
  v1=$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
  v2=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup)
  if [[ -n "$v1" && -d /sys/fs/cgroup/memory$v1 ]]; then
    folder=/sys/fs/cgroup/memory${v1%/}/mkpad-test-$$
    mkdir "$folder" 2>/dev/null && echo "$1" >"$folder/memory.limit_in_bytes" 2>/dev/null &&
      echo 0 >"$folder/memory.swappiness" 2>/dev/null
  elif [[ -f /sys/fs/cgroup${v2%/}/cgroup.controllers ]]; then
    folder=/sys/fs/cgroup${v2%/}/mkpad-test-$$
    mkdir "$folder" 2>/dev/null && echo "$1" >"$folder/memory.max" 2>/dev/null &&
      echo 0 >"$folder/memory.swap.max" 2>/dev/null
  fi || { [[ -n "$folder" ]] && rmdir "$folder" 2>/dev/null; return 1; }
  echo "$folder"
}

case_memory_file_system_needs_only_the_file() {
  # On tmpfs the file itself is memory: a run of 256 MiB must fit in 256 MiB
  # plus what the program needs beside it, not twice the file.
  can_mount_tmpfs || { skip "cannot mount a tmpfs here (needs root)"; return; }
  local count=268435456 room=$((48 << 20)) group
  group=$(make_memory_cgroup $((268435456 + room))) ||
    { skip "cannot make a memory cgroup here"; return; }
  mkdir mem
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_own_mounts bash -c '
    mount -t tmpfs -o size=1g tmpfs mem || exit 1
    cd mem || exit 1
    (echo $BASHPID >"$2/cgroup.procs" && exec "$1" "$3" >../out 2>../err)
    echo $? >../rc
    stat -c %s pad.txt >../size' _ "$program" "$group" "$count"
  rmdir "$group" 2>/dev/null
  expect_eq "exit code (137: killed for memory)" 0 "$(cat rc)"
  expect_eq stderr "" "$(cat err)"
  expect_eq "size of pad.txt" "$count" "$(cat size)"
}

case_no_file_descriptors_left() {
  # In a terminal mkpad holds the console on descriptor 3; with a limit of
  # four, pad.txt finds none free.
  command -v script >/dev/null || { skip "no script(1) for a terminal"; return; }
  in_terminal_with_4_descriptors() {
    # Descriptor 3 may be inherited (from ctest, say); it must be free.
    script -qec "(exec >out 2>err 3>&-; ulimit -n 4 && exec '$program' $1); echo \$? >rc" \
      /dev/null </dev/null >/dev/null 2>&1
  }
  # A build that loads more libraries (a sanitizer build) may not even start
  # with so few; a negative size opens no file and shows whether it does.
  in_terminal_with_4_descriptors -5
  if [[ "$(cat err)" != "mkpad: cannot make a pad of -5 bytes: "* ]]; then
    skip "mkpad does not start with 4 descriptors: $(head -c 200 err)"
    return
  fi
  make_sentinel pad.txt
  in_terminal_with_4_descriptors 10
  expect_eq "exit code" 1 "$(cat rc)"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot open pad.txt: too many open files (error 67, system error 4)" "$(cat err)"
  expect_sentinel pad.txt
}

# A sanitizer build does not start with three descriptors (the case skips
# there after 10 s); the linux stage makes its check.
label_case no_descriptor_above_the_standard_ones no-sanitizer
case_no_descriptor_above_the_standard_ones() {
  # With standard input closed and a limit of three descriptors, pad.txt
  # could only take standard input's place, which it must not. Nothing may
  # be left behind: no new empty pad.txt, an old one untouched.
  in_3_descriptors_without_stdin() {
    # shellcheck disable=SC2016  # expanded by the inner shell
    timeout 10 bash -c 'exec 0<&- 3>&-; ulimit -n 3 && exec "$1" "$2"' \
      _ "$program" "$1" >out 2>err
    echo $? >rc
  }
  # A build that loads more libraries (a sanitizer build) may not even start
  # with so few, or hang trying; a negative size opens no file and shows
  # whether it does.
  in_3_descriptors_without_stdin -5
  if [[ "$(cat err)" != "mkpad: cannot make a pad of -5 bytes: "* ]]; then
    skip "mkpad does not start with 3 descriptors (exit $(cat rc)): $(head -c 200 err)"
    return
  fi
  local message="mkpad: cannot open pad.txt: too many open files (error 67, system error 4)"
  in_3_descriptors_without_stdin 10
  expect_eq "exit code, no pad.txt before" 1 "$(cat rc)"
  expect_eq "stdout, no pad.txt before" "" "$(cat out)"
  expect_eq "stderr, no pad.txt before" "$message" "$(cat err)"
  [[ ! -e pad.txt ]] || fail "pad.txt was left behind ($(stat -c %s pad.txt) bytes)"

  make_sentinel pad.txt
  in_3_descriptors_without_stdin 10
  expect_eq "exit code, pad.txt before" 1 "$(cat rc)"
  expect_eq "stderr, pad.txt before" "$message" "$(cat err)"
  expect_sentinel pad.txt
}

case_link_to_nothing() {
  # A dangling link once made the open go round for ever: each case has a
  # time limit.
  local -a cases=(
    "missing/target|10|1|mkpad: cannot open pad.txt: file not found (error 53, system error 2)"
    "target.bin|10|0|"
  )
  local entry target size code message
  for entry in "${cases[@]}"; do
    IFS='|' read -r target size code message <<<"$entry"
    rm -f pad.txt
    ln -s "$target" pad.txt
    timeout 20 "$program" "$size" >out 2>err
    local rc=$?
    expect_eq "exit code, link to $target" "$code" "$rc"
    expect_eq "stderr, link to $target" "$message" "$(cat err)"
    if [[ $code == 0 ]]; then
      expect_eq "size of $target" "$size" "$(stat -c %s "$target")"
    else
      [[ -L pad.txt && ! -e pad.txt ]] || fail "the link was replaced or its target made"
    fi
  done
}

case_folder_removed() {
  mkdir gone
  (cd gone && rmdir ../gone && "$program" 10 >../out 2>../err)
  expect_eq "exit code" 1 "$?"
  expect_eq stdout "" "$(cat out)"
  expect_eq stderr "mkpad: cannot open pad.txt: file not found (error 53, system error 2)" "$(cat err)"
}

case_standard_error_closed() {
  # The exit code stays honest when the message has nowhere to go, and no
  # part of it lands in pad.txt.
  "$program" 10 >/dev/full 2>&-
  expect_eq "exit code, report not written" 1 "$?"
  expect_pad pad.txt 10

  make_sentinel pad.txt
  "$program" -5 >out 2>&-
  expect_eq "exit code, negative size" 1 "$?"
  expect_eq stdout "" "$(cat out)"
  expect_sentinel pad.txt
}

# Minutes under emulation or a sanitizer; the known answers' last row makes
# the same run of the whole program at the largest count.
label_case largest_count_written_whole long
case_largest_count_written_whole() {
  [[ -z "${MKPAD_EMULATED:-}" ]] ||
    { skip "2 GiB under an emulated processor takes minutes; the native stages write it"; return; }
  local need=$((3 * 1024 * 1024 * 1024))
  local free_disk free_memory
  free_disk=$(($(df --output=avail -k . | tail -1) * 1024))
  free_memory=$(($(awk '/^MemAvailable:/ {print $2}' /proc/meminfo) * 1024))
  ((free_disk >= need)) || { skip "less than 3 GiB free on disk"; return; }
  ((free_memory >= need)) || { skip "less than 3 GiB of memory available"; return; }
  run 2147483647
  expect_eq "exit code" 0 "$rc"
  expect_eq stdout "User specified 2147483647 bytes written$crlf" "$out"
  expect_eq stderr "" "$err"
  expect_pad pad.txt 2147483647
  rm -f pad.txt
}

run_cases
