#!/usr/bin/env bash
# End-to-end behaviour of mkpad on Linux: each case runs the program in a
# scratch folder and checks standard output byte for byte, standard error,
# the exit code and what "pad.txt" holds afterwards.
#
# usage: mkpad_cli_test.sh [--list | --case NAME] MKPAD [PADCHECK]
# PADCHECK, when given, proves each pad the generator's to the byte. The
# generator's paths come from tests/pad_paths beside MKPAD.
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
padcheck=${2:+$(realpath "$2")}
pad_paths=$(dirname "$program")/tests/pad_paths

case_default_size() {
  run
  expect_eq "exit code" 0 "$rc"
  expect_eq stdout "No command line size specified, default 1 meg written$crlf" "$out"
  expect_eq stderr "" "$err"
  expect_pad pad.txt 1048576
}

case_sizes_and_report_lines() {
  local -a cases=(
    "1000|1000|User specified 1000 bytes written"
    "1|1|User specified 1 bytes written"
    "7|7|User specified 7 bytes written"
    "5 6|5|User specified 5 bytes written"
    "1048576|1048576|User specified 1048576 bytes written"
    "140000000|140000000|User specified 140000000 bytes written"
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
    expect_pad pad.txt "$size"
  done
}

case_longer_file_is_cut() {
  head -c 5000 /dev/zero >pad.txt
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_pad pad.txt 1000
}

# Sizes past 4 GiB need 64-bit file offsets, which a 32-bit build has only
# when asked for them. The file is sparse: no space is used.
case_file_past_4_gib_is_cut() {
  truncate -s 5G pad.txt 2>/dev/null || { skip "no sparse 5 GiB file here"; return; }
  run 1000
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_pad pad.txt 1000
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

# The testing aid that forces a generator path refuses, before anything is
# touched, a value that names no path this program and processor can run.
case_unknown_forced_generator_path_is_refused() {
  printf 'keep me' >pad.txt
  local known
  known=$(pad_path_names "$pad_paths") || { fail "$pad_paths names no paths"; return; }
  MKPAD_GENERATOR_PATH=avx3 run 1000
  expect_eq "exit code" 1 "$rc"
  expect_eq stdout "" "$out"
  expect_eq stderr "MKPAD_GENERATOR_PATH=avx3: unknown path (known: $known)" "$err"
  expect_eq "pad.txt" "keep me" "$(cat pad.txt)"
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
  # The holder says through a FIFO, with its process number, once it holds
  # the file.
  mkfifo holding
  flock --exclusive pad.txt sh -c 'echo $$ >holding; exec sleep 30' &
  local holder=$! holder_child
  read -r holder_child <holding
  run 10
  kill "$holder_child" "$holder" 2>/dev/null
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
  "$program" 10 >&- 2>err
  expect_eq "exit code, stdout closed" 1 "$?"
  expect_eq stderr "mkpad: cannot write the report to standard output: invalid handle (closed or missing) (error 51, system error 6)" "$(cat err)"
  expect_pad pad.txt 10

  "$program" 10 >/dev/full 2>err
  expect_eq "exit code, stdout full" 1 "$?"
  expect_eq stderr "mkpad: cannot write the report to standard output: disk full (error 61, system error 112)" "$(cat err)"

  # A pipe whose only reader has closed it before mkpad starts: the FIFO is
  # opened for reading and writing, then for writing, then the reading end
  # is closed.
  mkfifo gone
  (exec 3<>gone 4>gone 3<&- && "$program" 10 >&4 2>err; echo $? >rc)
  expect_eq "exit code, reader gone" 1 "$(cat rc)"
  expect_eq stderr "mkpad: cannot write the report to standard output: broken pipe (the reader has gone) (error 75, system error 109)" "$(cat err)"
}

case_pad_file_as_own_standard_stream() {
  # A standard stream the shell opened on pad.txt holds the file, as the
  # shell's handle does on Windows: the exclusive open fails and the file
  # keeps what it held, apart from what the shell itself did to it.
  local message="mkpad: cannot open pad.txt: the file is in use by another process (error 70, system error 32)"
  local -a cases=(
    "standard output|>pad.txt 2>err|"
    "standard output, appending|>>pad.txt 2>err|keep me"
    "standard input|<pad.txt >out 2>err|keep me"
    "standard error|>out 2>>pad.txt|keep me$message"$'\n'
  )
  local entry name redirections left content
  for entry in "${cases[@]}"; do
    IFS='|' read -r -d '' name redirections left <<<"$entry"
    left=${left%$'\n'}  # the line end that <<< adds
    printf 'keep me' >pad.txt
    rm -f err out
    eval "\"\$program\" 100 $redirections"
    expect_eq "exit code, $name" 1 "$?"
    [[ $redirections == *2\>err* ]] && expect_eq "stderr, $name" "$message" "$(cat err)"
    [[ -e out ]] && expect_eq "stdout, $name" "" "$(cat out)"
    read_file content pad.txt
    expect_eq "pad.txt, $name" "$left" "$content"
  done
}

# Runs mkpad SIZE with a named pipe called pad.txt, which holds the run in a
# known state: once the pipe is open for reading here, mkpad is past its
# start-up, its control handlers in place, and waits in its write until the
# pipe is read. Then SIGNAL is sent, the pipe drained and the run waited for.
# Sets kill_status, drained (bytes that came through the pipe), rc, out, err.
run_held_and_signalled() {  # signal size
  rm -f pad.txt kill_status drained rc timed_out
  mkfifo pad.txt
  # In a subshell of its own, so that the shell says nothing of a run that a
  # signal ended.
  (
    "$program" "$2" >out 2>err &
    pid=$!
    # shellcheck disable=SC2016  # expanded by the inner shell
    timeout 60 bash -c 'exec 3<pad.txt; kill -s "$1" "$2"; echo $? >kill_status
                        wc -c <&3 >drained' _ "$1" "$pid"
    [[ $? != 124 ]] || { echo "mkpad never opened pad.txt" >timed_out; kill -s KILL "$pid"; }
    wait "$pid"
    echo $? >rc
  ) 2>/dev/null
  [[ ! -e timed_out ]] || fail "SIG$1: $(cat timed_out)"
  rc=$(cat rc)
  read_file out out
  err=$(cat err)
  kill_status=$(cat kill_status 2>/dev/null)
  drained=$(cat drained 2>/dev/null)
}

case_control_signals_during_a_run() {
  # Ctrl+C and Ctrl+Break (INT, QUIT) are swallowed and the run completes;
  # a closed console (HUP), a shutdown (TERM) and a signal without a handler
  # (USR1) end it by that signal, with no report line.
  local size=1000000
  local -a cases=(
    "INT|0|User specified $size bytes written"
    "QUIT|0|User specified $size bytes written"
    "HUP|$((128 + 1))|"
    "TERM|$((128 + 15))|"
    "USR1|$((128 + $(kill -l USR1)))|"
  )
  local entry signal code report
  for entry in "${cases[@]}"; do
    IFS='|' read -r signal code report <<<"$entry"
    report=${report:+$report$crlf}
    run_held_and_signalled "$signal" "$size"
    expect_eq "status of kill -s $signal" 0 "$kill_status"
    expect_eq "exit status after SIG$signal" "$code" "$rc"
    expect_eq "stdout after SIG$signal" "$report" "$out"
    expect_eq "stderr after SIG$signal" "" "$err"
    [[ $code != 0 ]] || expect_eq "bytes through pad.txt after SIG$signal" "$size" "$drained"
  done
}

run_cases
