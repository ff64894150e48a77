#!/usr/bin/env bash
# End-to-end behaviour of mkpad on Linux: each case runs the program in a
# scratch folder and checks standard output byte for byte, standard error,
# the exit code and what "pad.txt" holds afterwards.
#
# usage: mkpad_cli_test.sh MKPAD [PADCHECK]
set -u

mkpad=$(realpath "$1")
padcheck=${2:+$(realpath "$2")}
# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"

expect_pad() {  # size: pad.txt exists, has that size and is genuine output
  [[ -f pad.txt ]] || { fail "pad.txt missing"; return; }
  expect_eq "size of pad.txt" "$1" "$(stat -c %s pad.txt)"
  # A few bytes cannot name a seed; those are only checked for the range.
  if [[ -n "$padcheck" && "$1" -ge 64 ]]; then
    "$padcheck" pad.txt >/dev/null || fail "padcheck: $("$padcheck" pad.txt)"
  elif LC_ALL=C grep -q $'\xff' pad.txt; then
    fail "pad.txt holds a byte 255"
  fi
}

case_default_size() {
  run
  expect_eq "exit code" 0 "$rc"
  expect_eq stdout "No command line size specified, default 1 meg written$crlf" "$out"
  expect_eq stderr "" "$err"
  expect_pad 1048576
}

case_sizes_and_report_lines() {
  local -a cases=(
    "1000|1000|User specified 1000 bytes written"
    "1|1|User specified 1 bytes written"
    "5 6|5|User specified 5 bytes written"
    "1048576|1048576|User specified 1048576 bytes written"
    "&H10|16|User specified 16 bytes written"
    "1.5E3|1500|User specified 1500 bytes written"
    "2.5|2|User specified 2 bytes written"
    "4294967297|1|User specified 1 bytes written"
    "0|1048576|No command line size specified, default 1 meg written"
    "abc|1048576|No command line size specified, default 1 meg written"
    "4294967296|1048576|No command line size specified, default 1 meg written"
  )
  local entry tail size line
  for entry in "${cases[@]}"; do
    IFS='|' read -r tail size line <<<"$entry"
    rm -f pad.txt
    # shellcheck disable=SC2086  # the words of the tail are separate arguments
    run $tail
    expect_eq "exit code for '$tail'" 0 "$rc"
    expect_eq "stdout for '$tail'" "$line$crlf" "$out"
    expect_pad "$size"
  done
}

case_longer_file_is_cut() {
  head -c 5000 /dev/zero >pad.txt
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_pad 1000
}

# Sizes past 4 GiB need 64-bit file offsets, which a 32-bit build has only
# when asked for them. The file is sparse: no space is used.
case_file_past_4_gib_is_cut() {
  truncate -s 5G pad.txt 2>/dev/null || { skip "no sparse 5 GiB file here"; return; }
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_pad 1000
}

case_report_to_a_file_is_exact() {
  "$mkpad" 7 >report.txt
  expect_eq "exit code" 0 "$?"
  expect_eq "report bytes" "$(printf 'User specified 7 bytes written\r\n' | od -An -c)" \
    "$(od -An -c report.txt)"
}

case_negative_size_leaves_the_file_untouched() {
  printf 'keep me' >pad.txt
  run -5
  expect_eq "exit code" 1 "$rc"
  expect_eq stdout "" "$out"
  expect_eq stderr "mkpad: cannot make a pad of -5 bytes: the size is negative" "$err"
  expect_eq "pad.txt" "keep me" "$(cat pad.txt)"
  rm pad.txt
  run 2147483648
  expect_eq "exit code for 2^31" 1 "$rc"
  [[ ! -e pad.txt ]] || fail "pad.txt was created"
}

case_directory_in_the_way() {
  mkdir pad.txt
  run 10
  expect_eq "exit code" 1 "$rc"
  expect_eq stdout "" "$out"
  expect_eq stderr "mkpad: cannot open pad.txt: access denied (error 70, system error 5)" "$err"
}

case_file_held_by_another_process() {
  printf 'held' >pad.txt
  flock --exclusive pad.txt sleep 3 &
  local holder=$!
  sleep 0.3
  run 10
  kill "$holder" 2>/dev/null
  wait "$holder" 2>/dev/null
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "mkpad: cannot open pad.txt: the file is in use by another process (error 70, system error 32)" "$err"
  expect_eq "pad.txt" "held" "$(cat pad.txt)"
}

case_disk_full() {
  ln -s /dev/full pad.txt
  run 1000
  expect_eq "exit code" 1 "$rc"
  expect_eq stdout "" "$out"
  expect_eq stderr "mkpad: cannot write pad.txt: disk full (error 61, system error 112)" "$err"
}

case_standard_output_unusable() {
  "$mkpad" 10 >&- 2>err
  expect_eq "exit code, stdout closed" 1 "$?"
  expect_eq stderr "mkpad: cannot write the report to standard output: invalid handle (closed or missing) (error 51, system error 6)" "$(cat err)"
  expect_pad 10

  "$mkpad" 10 >/dev/full 2>err
  expect_eq "exit code, stdout full" 1 "$?"
  expect_eq stderr "mkpad: cannot write the report to standard output: disk full (error 61, system error 112)" "$(cat err)"

  { sleep 0.3; "$mkpad" 10 2>err; echo $? >rc; } | true
  expect_eq "exit code, reader gone" 1 "$(cat rc)"
  expect_eq stderr "mkpad: cannot write the report to standard output: broken pipe (the reader has gone) (error 75, system error 109)" "$(cat err)"
}

case_interrupt_and_break_do_not_stop_the_run() {
  local signal
  for signal in INT QUIT; do
    rm -f pad.txt
    "$mkpad" 400000000 >out 2>err &
    local pid=$!
    sleep 0.2
    kill -s "$signal" "$pid"
    wait "$pid"
    expect_eq "exit code after SIG$signal" 0 "$?"
    read_file out out
    expect_eq "stdout after SIG$signal" "User specified 400000000 bytes written$crlf" "$out"
    expect_eq "size after SIG$signal" 400000000 "$(stat -c %s pad.txt)"
  done
}

case_hang_up_ends_the_run() {
  "$mkpad" 2000000000 >out 2>err &
  local pid=$!
  sleep 0.2
  kill -s HUP "$pid"
  { wait "$pid"; } 2>/dev/null
  expect_eq "exit status" $((128 + 1)) "$?"
  expect_eq "stdout" "" "$(cat out)"
}

case_terminal_modes_are_put_back() {
  # Inside a pseudo-terminal: echo and line editing are off while mkpad runs
  # and back once it has ended, normally or by a hang-up.
  local ending
  for ending in wait "kill -HUP \$!; wait"; do
    rm -f before during after
    script -qec "stty -g >before; '$mkpad' 900000000 </dev/tty >/dev/null &
                 sleep 0.3; stty -g >during; $ending; stty -g >after" \
      /dev/null >/dev/null 2>&1 </dev/null
    [[ -s before && -s during ]] || { fail "no terminal settings captured"; return; }
    [[ "$(cat before)" != "$(cat during)" ]] || fail "terminal unchanged during the run ($ending)"
    expect_eq "terminal settings after '$ending'" "$(cat before)" "$(cat after)"
  done
}

run_cases
