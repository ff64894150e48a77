#!/usr/bin/env bash
# mkpad and the user's terminal. Each case runs in a pseudo-terminal of its
# own (script(1)) with mkpad's standard input on that terminal, and compares
# the terminal's settings (stty -g) before, during and after the runs: they
# must never change, however a run ends and however many share the terminal.
#
# A named pipe called pad.txt holds each run at a known point: once the test
# has opened the pipe for reading, mkpad is past its start-up (console modes
# set, control handlers in place) and waits in its write until the pipe is
# read. No case waits for a time to pass.
#
# usage: mkpad_terminal_test.sh [--list | --case NAME] MKPAD
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")

# More than a pipe holds, so that the write waits for its reader.
size=1000000
report="User specified $size bytes written$crlf"

# Runs bash commands inside a new pseudo-terminal, which is their controlling
# terminal, with $MKPAD naming the program and $SIZE the pad size. What they
# see, they write into files of the case folder. A minute ends a hung case.
in_terminal() {  # commands
  command -v script >/dev/null || { skip "no script(1) for a terminal"; return 1; }
  printf '%s\n' "$1" >inner.sh
  MKPAD=$program SIZE=$size timeout 60 script -qec "bash inner.sh" /dev/null \
    </dev/null >/dev/null 2>&1
  [[ $? != 124 ]] || fail "the runs in the terminal did not end within a minute"
  [[ -s before ]] || { fail "no terminal settings captured"; return 1; }
}

expect_settings_as_before() {  # file that holds settings, what it shows
  expect_eq "terminal settings $2" "$(cat before)" "$(cat "$1" 2>/dev/null)"
}

expect_run() {  # folder, exit status expected, standard output expected
  expect_eq "exit status ($1)" "$2" "$(cat "$1/rc" 2>/dev/null)"
  # The x keeps the line end that $(...) would drop.
  expect_eq "stdout ($1)" "${3}x" "$(cat "$1/out" 2>/dev/null; echo x)"
  expect_eq "stderr ($1)" "" "$(cat "$1/err" 2>/dev/null)"
}

case_terminal_untouched_during_and_after_a_run() {
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_terminal '
    mkdir run && cd run && mkfifo pad.txt
    stty -g >../before
    "$MKPAD" "$SIZE" </dev/tty >out 2>err &
    pid=$!
    exec 3<pad.txt
    stty -g >../during
    cat <&3 >/dev/null
    wait "$pid"; echo $? >rc
    stty -g >../after' || return
  expect_settings_as_before during "while mkpad runs"
  expect_settings_as_before after "after mkpad"
  expect_run run 0 "$report"
}

case_end_of_input_typed_during_a_run_keeps_its_meaning() {
  # Ctrl+D typed while mkpad runs is the end of input for whatever reads the
  # terminal next, as after any other command; were line editing off during
  # the run, it would wait there as a plain character (and an interactive
  # shell would later take it for its own end). The keys go in through
  # script(1)'s standard input once the run is held.
  command -v script >/dev/null || { skip "no script(1) for a terminal"; return; }
  mkfifo keys ready typed
  exec 6<>ready 7<>typed  # both ways, so that no open of them waits
  # shellcheck disable=SC2016  # expanded by the inner shell
  printf '%s\n' '
    mkdir run && cd run && mkfifo pad.txt
    stty -g >../before
    "$MKPAD" "$SIZE" </dev/tty >out 2>err &
    pid=$!
    exec 3<pad.txt
    echo >../ready
    read -r _ <../typed
    cat <&3 >/dev/null
    wait "$pid"; echo $? >rc
    read -r -t 10 line; echo $? >../read_status
    stty -g >../after' >inner.sh
  MKPAD=$program SIZE=$size timeout 60 script -qec "bash inner.sh" /dev/null \
    <keys >/dev/null 2>&1 &
  local terminal=$!
  exec 5>keys
  if read -r -t 60 _ <&6; then
    printf '\004' >&5
    echo >&7
  else
    fail "the run was never held"
  fi
  wait "$terminal"
  exec 5>&- 6<&- 7<&-
  expect_eq "status of the read after the run (1: end of input)" 1 "$(cat read_status 2>/dev/null)"
  expect_run run 0 "$report"
  expect_settings_as_before after "after mkpad"
}

case_death_by_a_signal_leaves_the_terminal_as_found() {
  # USR1, ALRM and PROF have no handler; HUP and TERM end the run through it.
  local -a signals=(USR1 ALRM PROF HUP TERM)
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_terminal '
    stty -g >before
    for signal in '"${signals[*]}"'; do
      mkdir "$signal" && mkfifo "$signal/pad.txt"
      (cd "$signal" && exec "$MKPAD" "$SIZE" </dev/tty >out 2>err) &
      pid=$!
      exec 3<"$signal/pad.txt"
      kill -s "$signal" "$pid"; echo $? >"$signal/kill"
      wait "$pid"; echo $? >"$signal/rc"
      exec 3<&-
      stty -g >"$signal/after"
    done' || return
  local signal
  for signal in "${signals[@]}"; do
    expect_eq "status of kill -s $signal" 0 "$(cat "$signal/kill" 2>/dev/null)"
    expect_run "$signal" $((128 + $(kill -l "$signal"))) ""
    expect_settings_as_before "$signal/after" "after death by SIG$signal"
  done
}

case_overlapping_runs_leave_the_terminal_as_found() {
  # The second run starts while the first holds the terminal, and ends last.
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_terminal '
    mkdir first second && mkfifo first/pad.txt second/pad.txt
    stty -g >before
    (cd first && exec "$MKPAD" "$SIZE" </dev/tty >out 2>err) &
    first=$!
    exec 3<first/pad.txt
    (cd second && exec "$MKPAD" "$SIZE" </dev/tty >out 2>err) &
    second=$!
    exec 4<second/pad.txt
    stty -g >during
    cat <&3 >/dev/null; wait "$first"; echo $? >first/rc
    stty -g >between
    cat <&4 >/dev/null; wait "$second"; echo $? >second/rc
    stty -g >after' || return
  expect_settings_as_before during "while both run"
  expect_settings_as_before between "after the first"
  expect_settings_as_before after "after both"
  expect_run first 0 "$report"
  expect_run second 0 "$report"
}

case_stopped_and_continued_in_the_background() {
  # A run started in the foreground is stopped once it holds pad.txt, then
  # continued in the background, by the shell (bg) or by a SIGCONT from
  # elsewhere. It must end on its own: nothing it does may need the terminal
  # (status 150 would be a stop for terminal output).
  # shellcheck disable=SC2016  # expanded by the inner shell
  in_terminal '
    set -m
    stty -g >before
    for how in bg kill; do
      mkdir "$how" && cd "$how" && mkfifo pad.txt
      (exec 3<pad.txt; kill -s STOP "$(cat pid)"; cat <&3 >/dev/null) &
      bash -c '\''echo $$ >pid; exec "$MKPAD" "$SIZE"'\'' >out 2>err
      echo $? >stopped
      if [[ $how == bg ]]; then bg >/dev/null; else kill -s CONT "$(cat pid)"; fi
      wait "$(cat pid)"; echo $? >rc
      kill -s KILL "$(cat pid)" 2>/dev/null
      wait
      stty -g >after
      cd ..
    done' || return
  local how
  for how in bg kill; do
    expect_eq "status when stopped ($how)" $((128 + $(kill -l STOP))) "$(cat "$how/stopped" 2>/dev/null)"
    expect_run "$how" 0 "$report"
    expect_settings_as_before "$how/after" "after a stop and a continue ($how)"
  done
}

run_cases
