#!/usr/bin/env bash
# For the sanitizer build: mkpad leaks nothing, whichever way it ends.
# ExitProcess ends the process with _exit, which skips LeakSanitizer's usual
# check at exit; ExitProcess runs that check itself. The first case shows the
# check does fire at ExitProcess (fault_runner drops a block on purpose and
# then runs the whole program); the others run mkpad to a success, to each
# kind of failure, and check that no leak is reported.
#
# usage: mkpad_leak_test.sh MKPAD FAULT_RUNNER
set -u

mkpad=$(realpath "$1")
fault_runner=$(realpath "$2")
# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
export ASAN_OPTIONS=detect_leaks=1:${ASAN_OPTIONS:-}
leak_report="LeakSanitizer: detected memory leaks"

case_leak_at_exit_process_is_reported() {
  "$fault_runner" log leak 0 0 10 >out 2>err
  local rc=$?
  [[ $rc != 0 ]] || fail "exit code 0 despite the leak"
  grep -q "$leak_report" err || fail "no leak reported: $(head -c 300 err)"
  grep -q "LeakOnPurpose" err || fail "the report does not name the leaking function"
}

case_no_leak_on_any_ending() {
  local -a cases=(
    "size given|0|10"
    "default size|0|"
    "large size, made on several threads|0|20000000"
    "negative size|1|-5"
    "pad.txt is a folder|1|10|folder"
    "disk full|1|10|full"
    "report not written|1|10|report"
  )
  local entry name code size setup
  for entry in "${cases[@]}"; do
    IFS='|' read -r name code size setup <<<"$entry"
    rm -rf pad.txt
    case $setup in
      folder) mkdir pad.txt ;;
      full) ln -s /dev/full pad.txt ;;
    esac
    local -a args=()
    [[ -n $size ]] && args=("$size")
    if [[ $setup == report ]]; then
      "$mkpad" "${args[@]}" >/dev/full 2>err
    else
      "$mkpad" "${args[@]}" >out 2>err
    fi
    local rc=$?
    [[ $rc == "$code" ]] || fail "$name: exit code $rc, expected $code"
    if grep -q "$leak_report" err; then
      fail "$name: $(grep -A8 "$leak_report" err)"
    fi
    [[ $code == 0 ]] || grep -q '^mkpad: ' err || fail "$name: no message: $(head -c 300 err)"
  done
}

run_cases
