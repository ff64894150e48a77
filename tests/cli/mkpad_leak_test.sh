#!/usr/bin/env bash
# For the sanitizer build: the leak check fires at ExitProcess.
# ExitProcess ends the process with _exit, which skips LeakSanitizer's usual
# check at exit; ExitProcess runs that check itself. fault_runner drops a block
# on purpose and then runs the whole program: the leak must be reported. With
# the check shown to work, every run of mkpad_cli in the sanitizer build is a
# leak test too, since a reported leak changes the exit code.
#
# usage: mkpad_leak_test.sh [--list | --case NAME] FAULT_RUNNER
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
fault_runner=$(realpath "$1")
export ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-}
leak_report="LeakSanitizer: detected memory leaks"

case_leak_at_exit_process_is_reported() {
  "$fault_runner" log leak 0 0 10 >out 2>err
  local rc=$?
  [[ $rc != 0 ]] || fail "exit code 0 despite the leak"
  grep -q "$leak_report" err || fail "no leak reported: $(head -c 300 err)"
  grep -q "LeakOnPurpose" err || fail "the report does not name the leaking function"
}

run_cases
