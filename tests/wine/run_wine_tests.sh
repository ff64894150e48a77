#!/usr/bin/env bash
# Checks one Windows build of mkpad: what kind of executable it is and which
# DLLs it needs, then how mkpad.exe behaves end to end under Wine. Builds
# nothing: it is handed what a build made.
#
# usage: run_wine_tests.sh [--list | --case NAME] (--win64 | --win32) MKPAD_EXE
#            [--padcheck-exe EXE] [--padfill-exe EXE] [--helpers DIR]
#            [--padcheck LINUX_PADCHECK]
#
#   --win64           an x86-64 mkpad.exe (PE32+), run under 64-bit Wine
#   --win32           an i686 mkpad.exe (PE32), run under 32-bit Wine in a
#                     32-bit prefix. A kernel without 32-bit support runs it
#                     when started by scripts/qemu_user.sh run i386, under qemu.
#   --padcheck-exe    padcheck.exe of the same build; by default the one
#                     beside mkpad.exe, if there
#   --padfill-exe     padfill.exe of the same build; by default the one
#                     beside mkpad.exe, if there
#   --helpers         where hold_file.exe, console_modes.exe and
#                     platform_checks.exe are (by default tests/wine beside
#                     mkpad.exe)
#   --padcheck        a Linux padcheck that proves "pad.txt" is a whole pad;
#                     without it that check is skipped and says so
#
#   --list            the names of the cases, one a line; runs none
#   --case            only the case of that name (see tests/cli/case_lib.sh,
#                     which runs the cases)
#
# Prints one line per case, a skipped one with the reason, and "N passed,
# M failed, K skipped" at the end; exits 1 when any case failed, 77 when
# every case was skipped, 2 when it cannot run at all.
set -u

# shellcheck source=../cli/case_lib.sh
source "$(dirname "$0")/../cli/case_lib.sh"

die() {
  echo "run_wine_tests.sh: $*" >&2
  exit 2
}

# Checks what an executable imports against the system-call rows and
# windows_imports.txt (see the script).
check_imports=$(cd "$(dirname "$0")" && pwd)/check_imports.sh

absolute() { [[ -z "$1" ]] || echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

build='' mkpad_exe='' padcheck_exe='' padfill_exe='' helpers='' padcheck=''
while (($#)); do
  [[ $# -ge 2 ]] || die "$1 needs a value"
  case $1 in
    --win64 | --win32)
      [[ -z "$build" ]] || die "one build at a time: --win64 or --win32"
      build=${1#--}
      mkpad_exe=$2
      ;;
    --padcheck-exe) padcheck_exe=$2 ;;
    --padfill-exe) padfill_exe=$2 ;;
    --helpers) helpers=$2 ;;
    --padcheck) padcheck=$2 ;;
    *) die "unknown option $1" ;;
  esac
  shift 2
done
[[ -n "$build" ]] || die "--win64 MKPAD_EXE or --win32 MKPAD_EXE is required"
for file in "$mkpad_exe" "$padcheck_exe" "$padfill_exe" "$padcheck"; do
  [[ -z "$file" || -f "$file" ]] || die "no such file: $file"
done
mkpad_exe=$(absolute "$mkpad_exe")
if [[ -z "$padcheck_exe" && -f "$(dirname "$mkpad_exe")/padcheck.exe" ]]; then
  padcheck_exe=$(dirname "$mkpad_exe")/padcheck.exe
fi
padcheck_exe=$(absolute "$padcheck_exe")
if [[ -z "$padfill_exe" && -f "$(dirname "$mkpad_exe")/padfill.exe" ]]; then
  padfill_exe=$(dirname "$mkpad_exe")/padfill.exe
fi
padfill_exe=$(absolute "$padfill_exe")
helpers=$(cd "${helpers:-$(dirname "$mkpad_exe")/tests/wine}" 2>/dev/null && pwd) ||
  die "no helper folder; pass --helpers DIR"
padcheck=$(absolute "$padcheck")

if [[ $build == win64 ]]; then
  pe_kind=pei-x86-64
  objdump=x86_64-w64-mingw32-objdump
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  [[ -x "$wine" ]] || die "no 64-bit Wine loader (package wine64)"
  export WINEARCH=win64
else
  pe_kind=pei-i386
  objdump=i686-w64-mingw32-objdump
  wine=/usr/lib/wine/wine
  wineserver=/usr/lib/wine/wineserver32
  [[ -x "$wine" ]] || die "no 32-bit Wine loader (package wine32:i386)"
  export WINEARCH=win32
fi
[[ -x "$wineserver" ]] || die "no wineserver"

program=$mkpad_exe

# The bytes of a file, readably for messages (CR as \r).
shown() { [[ -f "$1" ]] && od -An -c "$1" | sed 's/^ *//; s/   / /g' | tr -d '\n'; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# ---------------------------------------------------------------- inspection

# A console executable of this build's kind.
inspect_kind() {  # EXE
  local exe=$1
  command -v "$objdump" >/dev/null ||
    { fail "no $objdump (package binutils-mingw-w64)"; return; }
  local header private
  header=$("$objdump" -f "$exe" 2>&1)
  private=$("$objdump" -p "$exe" 2>&1)
  grep -q "file format $pe_kind\$" <<<"$header" ||
    fail "objdump -f: $(grep 'file format' <<<"$header")"
  grep -Eq '^Subsystem[[:space:]]+00000003' <<<"$private" ||
    fail "subsystem: $(grep '^Subsystem' <<<"$private")"
  # IMAGE_FILE_LARGE_ADDRESS_AWARE: a 32-bit program gets 4 GiB of address
  # space on 64-bit Windows instead of 2.
  local characteristics
  characteristics=$(awk '$1 == "Characteristics" {print $2; exit}' <<<"$private")
  [[ -n "$characteristics" ]] && ((characteristics & 0x20)) ||
    fail "not large address aware: characteristics ${characteristics:-missing}"
  if command -v file >/dev/null; then
    local want='PE32 executable (console) Intel 80386'
    [[ $pe_kind == pei-x86-64 ]] && want='PE32+ executable (console) x86-64'
    grep -qF "$want" <<<"$(file -b "$exe")" || fail "file: $(file -b "$exe")"
  fi
}

inspect_dlls() {  # EXE
  local faults
  faults=$("$check_imports" "$objdump" "$1" "$helpers/system_call_imports.i") ||
    fail "${faults:-check_imports.sh could not run}"
}

# The Win32 calls the program makes must come from the system's own DLLs; a
# POSIX stand-in compiled in would import none of them.
inspect_real_api() {  # EXE
  local faults symbols
  faults=$("$check_imports" --every-row "$objdump" "$1" "$helpers/system_call_imports.i") ||
    fail "${faults:-check_imports.sh could not run}"
  symbols=$("$objdump" -t "$1" 2>/dev/null)
  if grep -q 'SYMBOL TABLE' <<<"$symbols" && [[ $(wc -l <<<"$symbols") -gt 10 ]]; then
    ! grep -q '_ZN5mkpad3win5posix' <<<"$symbols" ||
      fail "holds code of the POSIX stand-in"
  fi
}

not_built() { skip "not built"; }

add_case "$build mkpad.exe is a $pe_kind console executable" inspect_kind "$mkpad_exe"
add_case "$build mkpad.exe needs only listed system functions" inspect_dlls "$mkpad_exe"
add_case "$build mkpad.exe calls the real Win32 API" inspect_real_api "$mkpad_exe"
if [[ -n "$padcheck_exe" ]]; then
  add_case "$build padcheck.exe is a $pe_kind console executable" inspect_kind "$padcheck_exe"
  add_case "$build padcheck.exe needs only listed system functions" inspect_dlls "$padcheck_exe"
else
  add_case "$build padcheck.exe" not_built
fi
if [[ -n "$padfill_exe" ]]; then
  add_case "$build padfill.exe is a $pe_kind console executable" inspect_kind "$padfill_exe"
  add_case "$build padfill.exe needs only listed system functions" inspect_dlls "$padfill_exe"
else
  add_case "$build padfill.exe" not_built
fi

# ---------------------------------------------------------------------- Wine

# One prefix and one wineserver for the whole run: the prefix is made once
# (the slow part), and the server stays up between cases (-p) instead of
# starting anew for every program. Listing the cases (--list) needs neither.
if [[ -z "$case_listing" ]]; then
  wine_home=$(mktemp -d "${TMPDIR:-/tmp}/mkpad_wine.XXXXXX") || die "no Wine folder"
  export WINEPREFIX=$wine_home/prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES='mscoree,mshtml='  # no Mono or Gecko installer
  export WINELOADER=$wine
  cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    rm -rf "$wine_home"
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  prefix_started=$SECONDS
  mkdir -p "$WINEPREFIX" || die "no Wine prefix folder"
  "$wineserver" -p || die "wineserver would not start"
  timeout 300 "$wine" wineboot -i >"$wine_home/wineboot.log" 2>&1 ||
    { cat "$wine_home/wineboot.log" >&2; die "wineboot failed"; }
  echo "Wine prefix ready in $((SECONDS - prefix_started)) s"
fi

# Every Windows program starts through Wine.
launch() { timeout 120 "$wine" "$@"; }

# expect_failure WHAT: exit code 1, nothing on standard output, and one line
# "mkpad: WHAT..." ending in CR LF on standard error.
expect_failure() {
  expect_eq "exit code" 1 "$rc"
  expect_file "standard output" "" out
  local line
  read_file line err
  [[ "$line" == "mkpad: $1"*$crlf && "${line%"$crlf"}" != *$'\n'* ]] ||
    fail "standard error: expected one line 'mkpad: $1...' and CR LF, got [$(shown err)]"
}

if [[ -z "$padcheck$case_listing" ]]; then
  echo "skip checking pads against the generator: no Linux padcheck (--padcheck)"
fi

case_windows_checks_of_the_floating_point_save_area_and_the_guard() {
  [[ -f "$helpers/platform_checks.exe" ]] ||
    { fail "no platform_checks.exe in $helpers"; return; }
  launch "$helpers/platform_checks.exe" >out 2>&1
  rc=$?
  expect_eq "exit code" 0 "$rc"
  [[ $rc -eq 0 ]] || while read -r line; do fail "$line"; done < <(grep -v '^ok' out)
}

# Report lines, byte for byte, for sizes from the command tail; standard
# output a pipe in one run and a file in the other.
size_and_report() {  # OUTPUT TAIL SIZE REPORT_LINE
  local output=$1 tail=$2 size=$3 line=$4
  # shellcheck disable=SC2086  # an empty tail passes no argument
  if [[ $output == pipe ]]; then
    launch "$program" $tail 2>err | cat >out
    rc=${PIPESTATUS[0]}
  else
    run $tail
  fi
  expect_eq "exit code" 0 "$rc"
  expect_file "standard output" "$line$crlf" out
  expect_file "standard error" "" err
  expect_pad pad.txt "$size"
}
default_line="No command line size specified, default 1 meg written"
while IFS='|' read -r tail size line; do
  for output in pipe file; do
    add_case "size '$tail', report on a $output" size_and_report \
      "$output" "$tail" "$size" "$line"
  done
done <<TABLE
|1048576|$default_line
1000|1000|User specified 1000 bytes written
1|1|User specified 1 bytes written
0|1048576|$default_line
abc|1048576|$default_line
1048576|1048576|User specified 1048576 bytes written
TABLE

case_an_existing_longer_pad_txt_is_cut_to_the_new_size() {
  head -c 5000 /dev/zero | tr '\0' '\377' >pad.txt
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_pad pad.txt 1000
}

case_a_negative_size_leaves_pad_txt_untouched() {
  printf 'old content' >pad.txt
  local before
  before=$(sha pad.txt)
  run -5
  expect_failure "cannot make a pad of -5 bytes"
  expect_eq "pad.txt" "$before" "$(sha pad.txt)"
}

case_a_folder_named_pad_txt() {
  mkdir pad.txt
  run 1000
  expect_failure "cannot open pad.txt"
  [[ -d pad.txt ]] || fail "the folder is gone"
}

case_pad_txt_held_open_without_sharing_by_another_process() {
  [[ -f "$helpers/hold_file.exe" ]] || { fail "no hold_file.exe in $helpers"; return; }
  printf 'old content' >pad.txt
  local before holder
  before=$(sha pad.txt)
  mkfifo hold_input
  launch "$helpers/hold_file.exe" pad.txt <hold_input >hold_output 2>&1 &
  holder=$!
  exec 9>hold_input
  for _ in $(seq 300); do
    grep -q holding hold_output 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q holding hold_output; then
    run 1000
    expect_failure "cannot open pad.txt"
    expect_eq "pad.txt while held" "$before" "$(sha pad.txt)"
  else
    fail "hold_file did not take the file: $(shown hold_output)"
  fi
  exec 9>&-
  wait "$holder"
  expect_eq "hold_file exit code" 0 "$?"
  run 1000
  expect_eq "exit code once the file is free" 0 "$rc"
  expect_pad pad.txt 1000
}

case_standard_output_closed() {
  launch "$program" 1000 >&- 2>err
  rc=$?
  : >out
  expect_failure "cannot write the report"
  expect_pad pad.txt 1000
}

case_standard_output_on_a_full_device() {
  launch "$program" 1000 >/dev/full 2>err
  rc=$?
  : >out
  expect_failure "cannot write the report"
  expect_pad pad.txt 1000
}

case_pad_txt_a_symbolic_link_to_dev_full() {
  [[ -w /dev/full ]] || { skip "no /dev/full"; return; }
  ln -s /dev/full pad.txt
  run 1000
  expect_failure "cannot write pad.txt"
  [[ -L pad.txt ]] || fail "the link was replaced"
}

case_a_read_only_pad_txt() {
  if [[ $(id -u) -eq 0 ]]; then
    skip "running as root, whom Wine lets write a read-only file"
    return
  fi
  printf 'old content' >pad.txt
  chmod a-w pad.txt
  local before
  before=$(sha pad.txt)
  run 1000
  expect_failure "cannot open pad.txt"
  expect_eq "pad.txt" "$before" "$(sha pad.txt)"
  chmod u+w pad.txt
}

# Console modes: Wine gives a program a console only when it starts on a
# terminal, so these cases run inside script(1), on a pseudo-terminal.
# console_modes.exe sets known modes, runs the program and reports the modes
# it finds afterwards.
# OUTPUT is "console" or the file for the program's standard output, which
# must then hold exactly WANT_OUTPUT.
console_case() {  # OUTPUT WANT_MODES WANT_OUTPUT PROGRAM [ARG...]
  local output=$1 want=$2 want_output=$3
  shift 3
  command -v script >/dev/null ||
    { skip "no script(1) to give Wine a terminal"; return; }
  [[ -f "$helpers/console_modes.exe" ]] ||
    { fail "no console_modes.exe in $helpers"; return; }
  local command
  printf -v command '%q ' timeout 120 "$wine" "$helpers/console_modes.exe" \
    report "$output" "$@"
  script -qec "$command" /dev/null </dev/null >terminal 2>&1
  expect_eq "console_modes exit code" 0 "$?"
  expect_eq "console modes" "$want" "$(tr -d '\r' <report 2>/dev/null)"
  [[ $output == console ]] || expect_file "standard output" "$want_output" "$output"
}
restored='input 0x7 -> 0x7, output 0x1 -> 0x1'
add_case "console modes put back after a run on the console" console_case \
  console "exit 0, $restored" "" "$mkpad_exe" 10
add_case "console modes put back with standard output in a file" console_case \
  out.txt "exit 0, $restored" "User specified 10 bytes written$crlf" "$mkpad_exe" 10
add_case "console modes put back after a failed run" console_case \
  out.txt "exit 1, $restored" "" "$mkpad_exe" -5
add_case "a program that leaves the modes changed is seen to" console_case \
  out.txt "exit 0, input 0x7 -> 0x0, output 0x1 -> 0x3" "" \
  "$helpers/console_modes.exe" --leave-modes

padcheck_exe_judges_a_pad() {
  run 5000
  launch "$padcheck_exe" pad.txt >check_out 2>&1
  expect_eq "padcheck.exe exit code" 0 "$?"
  [[ "$(cat check_out)" == "pad.txt: intact, 5000 bytes"* ]] ||
    fail "padcheck.exe: $(shown check_out)"
  poke pad.txt 2500 377
  launch "$padcheck_exe" pad.txt >check_out 2>&1
  expect_eq "padcheck.exe exit code for a damaged pad" 1 "$?"
  # A wrap-around mapped, from a file and from standard input, as the Linux
  # padcheck maps it (line ends aside).
  run 4096
  tail -c 1024 pad.txt >quarter
  cat quarter quarter quarter quarter >wrap.bin
  launch "$padcheck_exe" --map wrap.bin >map_out 2>&1
  expect_eq "padcheck.exe --map exit code" 1 "$?"
  launch "$padcheck_exe" --map - <wrap.bin >stdin_out 2>&1
  expect_eq "padcheck.exe --map - exit code" 1 "$?"
  # Each quarter after the first repeats the pad from its start: one range
  # shifted from 0, except that a byte equal to the pad's own by chance (1 in
  # 255, and the seed is the run's) moves that end of its range inward.
  local quarter=1 start length kind from ranges_ok=yes
  while read -r start length kind from; do
    local low=$((quarter * 1024)) high=$(((quarter + 1) * 1024))
    if [[ $kind != shifted ]] || ((from != start - low || start < low ||
      start >= low + 16 || start + length > high ||
      start + length <= high - 16)); then
      ranges_ok=no
    fi
    quarter=$((quarter + 1))
  done < <(tr -d '\r' <map_out | tail -n +2)
  [[ "$(head -n 1 map_out | tr -d '\r')" == "wrap.bin: damaged, 4096 bytes"* &&
    $ranges_ok == yes && $quarter == 4 ]] ||
    fail "padcheck.exe --map: $(shown map_out)"
  expect_eq "padcheck.exe - and a file" "$(tr -d '\r' <map_out | sed 1s/^wrap.bin/-/)" \
    "$(tr -d '\r' <stdin_out)"
  # Standard input that reads a file is checked in place, a pipe as a stream.
  cat wrap.bin | launch "$padcheck_exe" --map - >pipe_out 2>&1
  expect_eq "padcheck.exe - and a pipe" "$(tr -d '\r' <stdin_out)" \
    "$(tr -d '\r' <pipe_out)"
  if [[ -n "$padcheck" ]]; then
    expect_eq "padcheck.exe and padcheck" "$("$padcheck" --map wrap.bin)" \
      "$(tr -d '\r' <map_out)"
  fi
  # Long enough that its stretches are read by offset on two threads.
  run 6000000
  { head -c 2000000 pad.txt && tail -c +2000002 pad.txt; } >deleted.bin
  launch "$padcheck_exe" --map deleted.bin >map_out 2>&1
  expect_eq "padcheck.exe --map exit code, a long file" 1 "$?"
  # The share intact and the range's ends move with bytes that match by
  # chance, which the seed (the run's tick count) decides.
  [[ "$(head -n 1 map_out | tr -d '\r')" == "deleted.bin: damaged, 5999999 bytes"*"% intact, 0 zeros, 0 ones, "*" shifted, 0 foreign, 0 flipped, 0 other" ]] ||
    fail "padcheck.exe --map, a long file: $(shown map_out)"
  if [[ -n "$padcheck" ]]; then
    expect_eq "padcheck.exe and padcheck, a long file" \
      "$("$padcheck" --map deleted.bin)" "$(tr -d '\r' <map_out)"
  fi
  # A byte changed in every 64: more ranges than are held in memory, so the
  # rest go to a temporary file, which a user must be allowed to make; and
  # damage this dense is walked in two halves, on two threads.
  run 5000000
  perl -e 'local $/; my $b = <STDIN>;
    for (my $i = 32; $i < length $b; $i += 64) {
      substr($b, $i, 1) = chr(ord(substr($b, $i, 1)) ^ 0x10) }
    print $b' <pad.txt >changed.bin
  launch "$padcheck_exe" --map changed.bin >map_out 2>&1
  expect_eq "padcheck.exe --map exit code, 78125 ranges" 1 "$?"
  expect_eq "padcheck.exe --map, ranges listed" 78125 \
    "$(tr -d '\r' <map_out | tail -n +2 | grep -c '^  ')"
  if [[ -n "$padcheck" ]]; then
    "$padcheck" --map changed.bin >linux_map
    tr -d '\r' <map_out | cmp -s - linux_map ||
      fail "padcheck.exe and padcheck differ on 78125 ranges: $(head -n 1 map_out)"
  fi
}
# A pad long enough that its check is shared out among helper threads, checked
# again and again: a helper's wait that missed its wakeup as the check ended
# once hung about a third of these runs under Wine.
# Fewer runs of the 32-bit build, which may run under qemu.
padcheck_exe_ends_every_threaded_check() {
  run 8388608
  local attempts=20 attempt status
  [[ $build == win32 ]] && attempts=5
  for attempt in $(seq 1 "$attempts"); do
    launch "$padcheck_exe" pad.txt >check_out 2>&1
    status=$?
    if ((status != 0)); then
      fail "run $attempt of $attempts ended with exit code $status" \
        "(124: it hung): $(shown check_out)"
      return
    fi
  done
}
if [[ -n "$padcheck_exe" ]]; then
  add_case "$build padcheck.exe under Wine judges a pad" padcheck_exe_judges_a_pad
  add_case "$build padcheck.exe ends every check it shares out" \
    padcheck_exe_ends_every_threaded_check
else
  add_case "$build padcheck.exe under Wine judges a pad" not_built
fi

# The known answers (tests/known_answers.txt) from this build's whole
# program under Wine, and padcheck.exe on a pad of the x86-64 Linux build.
# Up to 140,000,000 bytes: mkpad.exe holds the content in one BSTR, which
# oleaut32 does not make of 2147483647 bytes ("out of memory"). 32-bit Wine
# runs under qemu here, where the larger rows would take minutes.
known_answers_script=$(cd "$(dirname "$0")/../cli" && pwd)/known_answers_test.sh
# padfill.exe on a drive of its own: a tmpfs mapped to the drive letter P:,
# filled until full, stopped by Ctrl+C (Wine turns SIGINT into one) and
# resumed; every pad the generator's for its seed. Needs root to mount.
case_padfill_exe_fills_stops_and_resumes_a_drive() {
  [[ -n "$padfill_exe" ]] || { skip "no padfill.exe"; return; }
  mkdir drive
  mount -t tmpfs -o size=128m tmpfs drive 2>/dev/null ||
    { skip "cannot mount a small tmpfs here (needs root)"; return; }
  trap 'rm -f "$WINEPREFIX/dosdevices/p:"; umount -l drive 2>/dev/null' EXIT
  ln -sfn "$PWD/drive" "$WINEPREFIX/dosdevices/p:"
  # The reference path, some hundred MB/s, leaves the time to stop it. A
  # script's background job starts with SIGINT ignored, which timeout and
  # Wine would keep. Without --foreground, timeout hands a SIGINT on twice,
  # to its command and to its process group, and a second Ctrl+C ends the
  # program at once.
  MKPAD_GENERATOR_PATH=reference env --default-signal=INT \
    timeout --foreground 120 "$wine" "$padfill_exe" --size 8M 'P:\' >out 2>err &
  local pid=$!
  until [[ -e drive/0002.pad ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  expect_eq "exit code of the stopped fill" 3 "$?"
  expect_file "standard error" "" err
  [[ $(head -n 1 out) == "fill: stopped by Ctrl+C "*"; the same command resumes it"$'\r' ]] ||
    fail "report: $(shown out)"
  expect_eq "state" stopped "$(fill_record_value drive state)"
  launch "$padfill_exe" 'P:\' >out 2>err
  expect_eq "exit code of the resume" 0 "$?"
  expect_file "standard error" "" err
  expect_eq "report" "fill: full"$'\r' "$(head -n 1 out)"
  expect_eq "state" full "$(fill_record_value drive state)"
  local pads size n name
  pads=$(fill_record_value drive pads) size=$(fill_record_value drive "pad size")
  ((pads == 16)) || fail "$pads pads on 128 MiB"
  for ((n = 1; n <= pads; n++)); do
    printf -v name 'drive/%04d.pad' "$n"
    ((n < pads)) || size=$(fill_record_value drive "last pad bytes")
    expect_pad "$name" "$size"
    if [[ -n "$padcheck" ]]; then
      "$padcheck" --seed "$(fill_pad_seed drive "$n")" --size "$size" "$name" |
        grep -q ": intact, " || fail "$name: $("$padcheck" --seed "$(fill_pad_seed drive "$n")" "$name")"
    fi
  done
  # padcheck.exe checks the fill by its record, the drive's root listed
  # through the platform layer.
  [[ -n "$padcheck_exe" ]] || return
  launch "$padcheck_exe" 'P:\' >out 2>err
  expect_eq "exit code of padcheck.exe P:\\" 0 "$?"
  expect_file "standard error of padcheck.exe" "" err
  expect_eq "the first pad's verdict" 'P:\0001.pad: intact, 8388608 bytes' \
    "$(head -n 1 out | cut -d, -f1,2)"
  expect_eq "the summary" "summary: 16 files, 16 intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost"$'\r' \
    "$(grep '^summary: ' out)"
  expect_eq "the map" "map: ................"$'\r' "$(grep '^map: ' out)"
}

case_known_answers() {
  [[ -f "$helpers/known_pad.exe" ]] || { fail "no known_pad.exe in $helpers"; return; }
  local options=(--launcher "$wine" --up-to 140000000)
  [[ $build == win32 ]] && options=(--launcher "$wine" --up-to 8388609)
  [[ -n "$padcheck" ]] && options+=(--host-build "$(dirname "$padcheck")")
  bash "$known_answers_script" "${options[@]}" "$helpers/known_pad.exe" \
    ${padcheck_exe:+"$padcheck_exe"} >known 2>&1
  local status=$?
  sed 's/^/    /' known
  case $status in
    0) ;;
    77) skip "every known answer skipped: $(tail -1 known)" ;;
    *) fail "known answers: $(tail -1 known)" ;;
  esac
}

run_cases
