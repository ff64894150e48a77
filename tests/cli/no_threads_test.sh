#!/usr/bin/env bash
# mkpad, padcheck and padfill where no thread can be had: each part that
# starts a helper thread then does its work on the calling thread, and the
# programs give the exit code, standard output, standard error and pad.txt
# they give with threads. Each case runs a program twice, in with/ and in
# without/, the second time with no_threads (tests/no_threads.cc) preloaded,
# which refuses every thread; its inputs are chosen to reach one part each,
# and the program must have asked for a thread. padfill's fill, whose seeds
# and speeds differ from run to run, is checked pad by pad instead.
#
# usage: no_threads_test.sh [--list | --case NAME] MKPAD KNOWN_PAD PADCHECK
#          PADFILL WRITE_PAD ADVERSARIAL_PAD NO_THREADS_LIBRARY
#        no_threads_test.sh [--list | --case NAME] --skip REASON
# The programs must be linked dynamically, for the preload to reach them.
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
own_mounts_unless_root "$@"
skip_reason=''
if [[ ${1:-} == --skip ]]; then
  skip_reason=${2:-no reason given}
else
  for tool in "$@"; do
    [[ -e "$tool" ]] || { echo "not found: $tool" >&2; exit 2; }
  done
  mkpad=$(realpath "$1") known_pad=$(realpath "$2") padcheck=$(realpath "$3")
  program=$(realpath "$4")  # padfill, for run and run_stopped
  # shellcheck disable=SC2034  # used by the rows, through eval
  write_pad=$(realpath "$5") adversarial_pad=$(realpath "$6")
  no_threads=$(realpath "$7")
fi

# same_both_ways COMMAND...: runs COMMAND in with/, then in without/ with
# threads refused, standard input from $input (through a pipe) when set.
# The exit codes and outputs must be the same, but for the lines of standard
# output that match $varying (an extended regular expression) when set, and
# COMMAND must have asked for a thread; prints what both gave.
same_both_ways() {
  mkdir with without
  local folder
  for folder in with without; do
    (
      cd "$folder" || exit
      [[ $folder == with ]] || export LD_PRELOAD=$no_threads MKPAD_REFUSED_THREADS=$PWD/refused
      if [[ -n "${input:-}" ]]; then
        "$@" >out 2>err < <(cat "../$input")
      else
        "$@" >out 2>err
      fi
      echo $? >rc
    )
  done
  if [[ -n "${varying:-}" ]]; then
    for folder in with without; do
      grep -Ev "$varying" "$folder/out" >"$folder/out.kept"
      mv "$folder/out.kept" "$folder/out"
    done
  fi
  local file same=1
  for file in rc out err; do
    cmp -s "with/$file" "without/$file" && continue
    same=0
    fail "$file: with threads [$(head -c 400 "with/$file")], without [$(head -c 400 "without/$file")]"
  done
  local refused=0
  [[ -f without/refused ]] && refused=$(wc -l <without/refused)
  ((refused > 0)) || fail "no thread was asked for: the input takes no threaded part"
  ((same)) || return
  echo "  the same with threads and with $refused refused: exit $(cat with/rc)," \
    "standard error [$(head -c 200 with/err)], $(wc -c <with/out) bytes out:"
  echo "    $(head -n 1 with/out | head -c 300)"
}


case_mkpad_makes_pieces_ahead() {
  [[ -z "$skip_reason" ]] || { skip "$skip_reason"; return; }
  same_both_ways "$mkpad" 9000000
  expect_file stdout "User specified 9000000 bytes written$crlf" with/out
  expect_pad with/pad.txt 9000000
  expect_pad without/pad.txt 9000000
}

case_known_pad_writes_the_same_bytes() {
  [[ -z "$skip_reason" ]] || { skip "$skip_reason"; return; }
  same_both_ways "$known_pad" 0x87A9CBED 9000000
  cmp -s with/pad.txt without/pad.txt || fail "pad.txt differs"
  expect_pad with/pad.txt 9000000
}

# padfill makes each pad's pieces ahead on a helper thread. Without one, a
# fill stopped by SIGINT and resumed until the drive is full writes mkpad's
# pads (made with threads), and padcheck DIR finds the fill the same
# without threads as with them.
case_padfill_fills_stops_and_resumes() {
  [[ -z "$skip_reason" ]] || { skip "$skip_reason"; return; }
  small_drive 48m || return
  export LD_PRELOAD=$no_threads MKPAD_REFUSED_THREADS=$PWD/refused
  run_stopped INT --size 9M t
  local stopped=$rc stopped_out=$out stopped_err=$err
  run t
  unset LD_PRELOAD MKPAD_REFUSED_THREADS
  expect_eq "exit code of the stopped fill" 3 "$stopped"
  expect_eq "stderr of the stopped fill" "" "$stopped_err"
  [[ $stopped_out == "fill: stopped by SIGINT "* ]] || fail "stopped: $stopped_out"
  expect_eq "exit code of the resume" 0 "$rc"
  expect_eq "stderr of the resume" "" "$err"
  expect_eq "resumed" "fill: full" "$(head -n 1 out)"
  [[ $(sed -n 2p out) == *"; resumed after "* ]] || fail "pads: $(sed -n 2p out)"
  local refused=0
  [[ -f refused ]] && refused=$(wc -l <refused)
  ((refused >= 5)) || fail "$refused threads asked for in 5 pads or more"
  expect_eq "state" full "$(fill_record_value t state)"
  expect_fill_pads
  # Its speeds aside, the check is the same both ways.
  varying='^(read )?speed: ' same_both_ways "$padcheck" ../t
  expect_eq "exit code of the check" 0 "$(cat with/rc)"
  local pads
  pads=$(fill_record_value t pads)
  expect_eq "summary" "summary: $pads files, $pads intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" \
    "$(grep '^summary: ' with/out)"
}

# padcheck_row MAKE ARGUMENTS EXPECTED: makes file.bin with MAKE (words run
# in the case's folder), then runs padcheck with ARGUMENTS both ways; the
# first line of its output must be EXPECTED.
padcheck_row() {
  [[ -z "$skip_reason" ]] || { skip "$skip_reason"; return; }
  local make=$1 arguments=$2 expected=$3
  eval "$make" || { fail "cannot make file.bin: $make"; return; }
  # shellcheck disable=SC2086  # the words are separate arguments
  same_both_ways "$padcheck" $arguments
  expect_eq "first line" "$expected" "$(head -n 1 with/out)"
}

spread_damage() {  # every 12th byte of a 1 MiB pad changed: no runs anywhere
  "$write_pad" 0x2468ACE0 1048576 pad.bin &&
    perl -0777 -pe 'for (my $i = 11; $i < length; $i += 12) {
      substr($_, $i, 1) = chr((ord(substr($_, $i, 1)) + 128) % 255) }' \
      pad.bin >file.bin
}

seed_12=', seed 0x01234567 or 0x81234568, tick count 2562383102 or 2545605758'
# name|how file.bin is made|padcheck's arguments|its first line
rows=(
  "scan_of_a_long_intact_pad|\"\$write_pad\" 0x1234567 8388608 file.bin|../file.bin|../file.bin: intact, 8388608 bytes$seed_12"
  "scan_of_a_long_intact_stream|\"\$write_pad\" 0x1234567 8388608 file.bin; input=file.bin|-|-: intact, 8388608 bytes$seed_12"
  "walk_in_two_halves_of_dense_damage|\"\$adversarial_pad\" runs:64 8388608 file.bin|--map ../file.bin|../file.bin: damaged, 8388608 bytes, 8355544 bytes differ, first at offset 0, seed 0x009E68F3 or 0x809E68F4, tick count 211247615 or 194470271, 0.39% intact, 0 zeros, 0 ones, 5163103 shifted, 3224399 foreign, 0 flipped, 0 other"
  "quick_bound_of_runs_of_many_seeds|\"\$adversarial_pad\" seeds 8388608 file.bin|--map ../file.bin|../file.bin: damaged, 8388608 bytes, 8355818 bytes differ, first at offset 64, seed 0x0C72FBAA or 0x8C72FBAB, tick count 1426361843 or 1409584499, 0.39% intact, 0 zeros, 0 ones, 35260 shifted, 8352259 foreign, 0 flipped, 0 other"
  "majority_search_of_damage_spread_byte_by_byte|spread_damage|--map ../file.bin|../file.bin: damaged, 1048576 bytes, 87381 bytes differ, first at offset 11, seed 0x2468ACE0 or 0xA468ACE1, tick count 525572059 or 508794715, 91.66% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 1048561 other"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name make arguments expected <<<"$row"
  add_case "$name" padcheck_row "$make" "$arguments" "$expected"
done

run_cases
