#!/usr/bin/env bash
# The same bytes from every build: known_pad runs the whole program for each
# row of tests/known_answers.txt, and "pad.txt" must have the row's SHA-256.
# Given an x86-64 Linux build, each build's padcheck also judges a pad the
# other one wrote.
#
# usage: known_answers_test.sh [--list | --case NAME] [--up-to COUNT]
#            [--launcher PROGRAM] [--host-build DIR] KNOWN_PAD [PADCHECK]
#
#   --up-to       rows of more bytes are skipped, saying so (emulated builds,
#                 on which the largest take minutes; the Windows builds)
#   --launcher    starts this build's programs (Wine, for a Windows build)
#   --host-build  an x86-64 Linux build folder: its padcheck must find a pad
#                 of this build intact with its seed, and PADCHECK a pad of
#                 its tests/known_pad
#
# Prints one line per case, a skipped one with the reason, and "N passed,
# M failed, K skipped" at the end; exits 1 when any case failed, 77 when
# every case was skipped.
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"

table=$(dirname "$0")/../known_answers.txt
up_to='' launcher=() host_build=''
while [[ ${1:-} == --* ]]; do
  [[ $# -ge 2 ]] || { echo "known_answers_test.sh: $1 needs a value" >&2; exit 2; }
  case $1 in
    --up-to) up_to=$2 ;;
    --launcher) launcher=("$2") ;;
    --host-build) host_build=$2 ;;
    *) echo "known_answers_test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ $# -ge 1 && $# -le 2 ]] || {
  echo "usage: known_answers_test.sh [--up-to COUNT] [--launcher PROGRAM]" \
    "[--host-build DIR] KNOWN_PAD [PADCHECK]" >&2
  exit 2
}
program=$(realpath "$1")
padcheck=${2:+$(realpath "$2")}

launch() { "${launcher[@]}" "$@"; }

# The largest rows need their size in free memory (the content is made in
# memory) and on disk, with room to spare.
room_for() {  # COUNT
  local need=$(($1 + (1 << 30)))
  (($(df --output=avail -k . | tail -1) * 1024 >= need)) &&
    (($(awk '/^MemAvailable:/ {print $2}' /proc/meminfo) * 1024 >= need))
}

known_answer() {  # SEED SIZE SHA256
  local seed=$1 size=$2 count=$2
  [[ $size == - ]] && count=1048576
  if [[ -n "$up_to" ]] && ((count > up_to)); then
    skip "more than $up_to bytes, the most this build is given (--up-to)"
    return
  fi
  room_for "$count" || { skip "not enough free memory or disk"; return; }
  if [[ $size == - ]]; then run "$seed"; else run "$seed" "$size"; fi
  expect_eq "exit code" 0 "$rc"
  expect_eq "standard error" "" "$err"
  expect_eq "size of pad.txt" "$count" "$(stat -c %s pad.txt 2>/dev/null)"
  expect_eq "SHA-256 of pad.txt" "$3" "$(sha256sum pad.txt | cut -d' ' -f1)"
  rm -f pad.txt
}

while read -r seed size sha256; do
  [[ -z "$seed" || $seed == \#* ]] && continue
  add_case "seed $seed, size $size" known_answer "$seed" "$size" "$sha256"
done <"$table"

# A pad of a seed whose padcheck verdict names it.
cross_seed=0x56789ABC cross_count=1000003
expect_intact() {  # WHO VERDICT
  local verdict=${2%$'\r'}
  [[ "$verdict" == "pad.txt: intact, $cross_count bytes, seed "*"$cross_seed"* ]] ||
    fail "$1: $verdict"
}

x86_64_padcheck_judges_this_pad() {
  run "$cross_seed" "$cross_count"
  expect_eq "exit code" 0 "$rc"
  expect_intact "x86-64 padcheck" "$("$host_build/padcheck" pad.txt 2>&1)"
}

this_padcheck_judges_an_x86_64_pad() {
  "$host_build/tests/known_pad" "$cross_seed" "$cross_count" >/dev/null ||
    { fail "x86-64 known_pad failed"; return; }
  expect_intact "padcheck" "$(launch "$padcheck" pad.txt 2>&1)"
}

if [[ -n "$host_build" ]]; then
  add_case "x86-64 padcheck finds this build's pad intact" \
    x86_64_padcheck_judges_this_pad
  [[ -z "$padcheck" ]] ||
    add_case "this build's padcheck finds an x86-64 pad intact" \
      this_padcheck_judges_an_x86_64_pad
fi

run_cases
