#!/usr/bin/env bash
# The runner that the end-to-end scripts share (case_lib.sh): skipped cases
# counted and told from passed ones by the exit code, listing, labels, one
# case by name, and expect_pad's check of a pad file.
#
# usage: case_lib_test.sh [--list | --case NAME] PADCHECK WRITE_PAD
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
lib=$(realpath "$(dirname "$0")/case_lib.sh")
padcheck=$(realpath "$1")
write_pad=$(realpath "$2")

# A script of cases: one that passes (p), one that skips (s), one that fails
# (f); KINDS chooses which it has. Running it leaves rc and out, and any
# scratch folder it keeps in the current one.
run_script() {  # KINDS [ARG...]
  local kinds=$1
  shift
  {
    echo "source '$lib'"
    [[ $kinds != *p* ]] || echo "case_passes() { touch '$PWD/ran'; }"
    [[ $kinds != *s* ]] || echo 'case_skips() { skip "no such thing here"; }'
    [[ $kinds != *f* ]] || echo 'case_fails() { fail "it broke"; }'
    echo 'run_cases'
  } >script.sh
  out=$(TMPDIR=$PWD bash script.sh "$@" 2>&1)
  rc=$?
}

# The cases run in the order of their names; OUTPUT's lines are joined by /.
add_runner_row() { add_case "runner: $1" runner_row "$@"; }
runner_row() {  # NAME KINDS ARGUMENTS CODE OUTPUT
  local -a arguments
  read -r -a arguments <<<"$3"
  run_script "$2" "${arguments[@]}"
  expect_eq "exit code" "$4" "$rc"
  expect_eq "output" "$5" "$(sed '/^FAIL /s/ (scratch.*//' <<<"$out" | paste -sd/)"
}
skipped_line='skip skips: no such thing here'
add_runner_row "every case skipped" s "" 77 "$skipped_line/0 passed, 0 failed, 1 skipped"
add_runner_row "one passed, one skipped" ps "" 0 "ok   passes/$skipped_line/1 passed, 0 failed, 1 skipped"
add_runner_row "a failure outweighs a skip" sf "" 1 \
  "  FAIL: it broke/FAIL fails/$skipped_line/0 passed, 1 failed, 1 skipped"
add_runner_row "one skipping case by name" ps "--case skips" 77 "$skipped_line/0 passed, 0 failed, 1 skipped"
add_runner_row "one passing case by name" ps "--case case_passes" 0 "ok   passes/1 passed, 0 failed, 0 skipped"
add_runner_row "an unknown name" ps "--case other" 2 "no case named other"
add_runner_row "listing" psf "--list" 0 "fails/passes/skips"

case_listing_runs_no_case() {
  run_script p --list
  [[ ! -e ran ]] || fail "--list ran the case"
}

case_two_cases_of_one_name_are_refused() {
  printf '%s\n' "source '$lib'" 'add_case twice true' 'add_case twice false' \
    'run_cases' >script.sh
  bash script.sh --list >out 2>err
  expect_eq "exit code" 2 "$?"
  expect_eq "standard error" "two cases named twice" "$(cat err)"
}

# label_case LINES in a script of two cases: how --list shows the labels,
# and that labels for no case are refused.
add_label_row() { add_case "labels: $1" label_row "$@"; }
label_row() {  # NAME LINES CODE LISTING
  printf '%s\n' "source '$lib'" "$2" 'case_plain() { :; }' 'case_slow() { :; }' \
    'run_cases' >script.sh
  bash script.sh --list >out 2>&1
  expect_eq "exit code" "$3" "$?"
  expect_eq "listing" "$4" "$(paste -sd/ out)"
}
add_label_row "after a tab, from every call" $'label_case slow long\nlabel_case slow fuse' 0 \
  $'plain/slow\tlong fuse'
add_label_row "for no case" 'label_case fast long' 2 "labels for no case: fast"

# expect_pad on FILE, made by PREPARE (shell commands, with a pad of 1000
# bytes in pad.bin), with SIZE: whether it finds fault.
add_pad_row() { add_case "expect_pad: $1" pad_row "$@"; }
pad_row() {  # NAME PREPARE FILE SIZE FAULT
  "$write_pad" 0x12345678 1000 pad.bin >/dev/null || { fail "write_pad failed"; return; }
  eval "$2"
  local found
  found=$(
    case_failed=0
    expect_pad "$3" "$4" >/dev/null
    echo "$case_failed"
  )
  expect_eq "fault found" "$5" "$found"
}
add_pad_row "an intact pad" : pad.bin 1000 0
add_pad_row "one byte another pad value" "poke pad.bin 500 001" pad.bin 1000 1
add_pad_row "one byte 255" "poke pad.bin 999 377" pad.bin 1000 1
add_pad_row "another size than expected" : pad.bin 1001 1
add_pad_row "cut short, no size expected" "head -c 500 pad.bin >cut.bin" cut.bin "" 0
add_pad_row "empty, no size expected" ": >empty.bin" empty.bin "" 1
add_pad_row "a link to a pad" "ln -s pad.bin link.bin" link.bin 1000 1
add_pad_row "missing" : none.bin 1000 1

run_cases
