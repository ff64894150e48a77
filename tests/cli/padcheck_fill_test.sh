#!/usr/bin/env bash
# padcheck DIR end to end: a fill by padfill on a tmpfs of 8 MiB (1 MiB
# pads), then damaged as a drive damages it (pads deleted, cut short,
# holding another pad's bytes, zeroed from an offset on, the record gone),
# and checked: each pad's line, the exit code, what standard error says, and
# the summary's figures, the first damage exact to the byte. The fills need
# root to mount the tmpfs, else those cases are skipped.
#
# usage: padcheck_fill_test.sh [--list | --case NAME] PADCHECK PADFILL
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
padfill=$(realpath "$2")

mib=$((1 << 20))
nl=$'\n'

# A fill of t/: pads 0001.pad to 0008.pad, the last cut short. Sets pads,
# last (the last pad's bytes), written (all the pads' bytes) and free (the
# record's free space at the start).
filled_drive() {
  small_drive 8m || return 1
  if ! "$padfill" --size=1M t >fill.out 2>fill.err; then
    fail "padfill: $(cat fill.out fill.err)"
    return 1
  fi
  pads=$(fill_record_value t pads) last=$(fill_record_value t "last pad bytes")
  free=$(fill_record_value t "free at start")
  written=$(((pads - 1) * mib + last))
  ((pads == 8)) || { fail "$pads pads on 8 MiB"; return 1; }
}

# The value of the summary's line KEY.
value() { sed -n "s/^$1: //p" out; }

# byte_at FILE OFFSET: the byte there, in decimal.
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

# expect_verdicts WORD...: the verdict of each pad that has a line, in
# order ("-" for a pad without one), each naming its seed by the record
# (or by a copy of it in the folder $record_kept).
expect_verdicts() {
  local n=0 word line seed
  for word in "$@"; do
    n=$((n + 1))
    line=$(grep "^t/000$n.pad: " out)
    if [[ $word == - ]]; then
      [[ -z $line ]] || fail "a line for 000$n.pad: $line"
      continue
    fi
    [[ $line == "t/000$n.pad: $word, "* ]] || fail "000$n.pad: expected $word, got [$line]"
    seed=$(fill_pad_seed "${record_kept:-t}" "$n")
    [[ $line == *"seed "*"$seed"* ]] || fail "000$n.pad does not name its seed $seed: $line"
  done
}

# expect_fill_summary OK LOST_KINDS CAPACITY MAP: the summary's fill lines.
# LOST_KINDS: the bytes of each kind, "zeros ones shifted foreign flipped
# other unreadable missing", then the pads missing and cut short.
expect_fill_summary() {
  local ok=$1 capacity=$3 map=$4
  local -a kinds
  read -r -a kinds <<<"$2"
  local lost=0 n
  for n in 0 1 2 3 4 5 6 7; do lost=$((lost + kinds[n])); done
  expect_eq "data ok" "$ok bytes (0.00 GiB)" "$(value "data ok")"
  expect_eq "data lost" "$lost bytes (0.00 GiB), ${kinds[0]} zeros, ${kinds[1]} ones, ${kinds[2]} shifted, ${kinds[3]} foreign, ${kinds[4]} flipped, ${kinds[5]} other, ${kinds[6]} unreadable, ${kinds[7]} missing (${kinds[8]} pad$( ((kinds[8] == 1)) || echo s) missing, ${kinds[9]} cut short)" \
    "$(value "data lost")"
  expect_eq "capacity" "$capacity bytes (0.00 GiB) before the first damage, of $written bytes (0.00 GiB) written; file system: 8388608 bytes (0.00 GiB), $free bytes (0.00 GiB) free at the start" \
    "$(value capacity)"
  expect_eq "map" "$map" "$(value map)"
  local speed='^[0-9]+\.[0-9]{2} MiB/s average, slowest [0-9]+\.[0-9]{2} MiB/s \(t/000[1-7]\.pad\), fastest [0-9]+\.[0-9]{2} MiB/s \(t/000[1-7]\.pad\)$'
  [[ $(value "read speed") =~ $speed ]] || fail "read speed: $(value "read speed")"
}

case_intact_fill() {
  filled_drive || return
  run t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "" "$err"
  expect_verdicts intact intact intact intact intact intact intact intact
  expect_eq "the last pad's line" "t/0008.pad: intact, $last bytes" \
    "$(grep '^t/0008.pad: ' out | cut -d, -f1,2)"
  expect_eq "summary" "summary: 8 files, 8 intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" \
    "$(value summary | sed 's/^/summary: /')"
  expect_eq "first damage" none "$(value "first damage")"
  expect_fill_summary "$written" "0 0 0 0 0 0 0 0 0 0" "$written" "........"
  # The eight lines first, then the fill's five: nothing else.
  expect_eq "lines" 22 "$(wc -l <out)"
  [[ $(sed -n 9p out) == "" ]] || fail "no empty line before the summary"
}

# A drive that lost the later pads' directory entries: the record still
# names them, so each is lost, not uncounted.
case_later_pads_lost() {
  filled_drive || return
  rm t/0006.pad t/0007.pad t/0008.pad
  run t
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "padcheck: t/0006.pad: No such file or directory${nl}padcheck: t/0007.pad: No such file or directory${nl}padcheck: t/0008.pad: No such file or directory" "$err"
  expect_verdicts intact intact intact intact intact - - -
  expect_eq "lost" "3 files, 3 No such file or directory" "$(value lost)"
  expect_fill_summary $((5 * mib)) "0 0 0 0 0 0 0 $((2 * mib + last)) 3 0" $((5 * mib)) ".....---"
}

case_pad_deleted() {
  filled_drive || return
  rm t/0003.pad
  run t
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "padcheck: t/0003.pad: No such file or directory" "$err"
  expect_verdicts intact intact - intact intact intact intact intact
  expect_eq "first damage" "2097152 bytes (0.00 GiB) before it, offset 0 in t/0003.pad" \
    "$(value "first damage")"
  expect_fill_summary $((written - mib)) "0 0 0 0 0 0 0 $mib 1 0" $((2 * mib)) "..-....."
}

# A pad cut short that is not the last: damaged, its size expected.
case_pad_truncated() {
  filled_drive || return
  truncate -s 1000 t/0005.pad
  run t
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "" "$err"
  expect_verdicts intact intact intact intact damaged intact intact intact
  [[ $(grep '^t/0005.pad: ' out) == "t/0005.pad: damaged, 1000 bytes, 0 bytes differ, first at offset 1000, "*", 1048576 bytes expected" ]] ||
    fail "0005.pad: $(grep '^t/0005.pad: ' out)"
  expect_fill_summary $((written - mib + 1000)) "0 0 0 0 0 0 0 $((mib - 1000)) 0 1" \
    $((4 * mib + 1000)) "....X..."
}

# Another pad's bytes, as a drive that wraps around gives back: the seed the
# record names is not theirs. The pad copied is one whose first and last
# bytes are not 0006.pad's (254 in 255 are not), so that the damage spans it.
copy_another_over_pad_6() {
  local from=2 end=$((mib - 1))
  while [[ $(byte_at "t/000$from.pad" 0) == $(byte_at t/0006.pad 0) ||
    $(byte_at "t/000$from.pad" "$end") == $(byte_at t/0006.pad "$end") ]]; do
    from=$((from + 1))
  done
  cp "t/000$from.pad" t/0006.pad
}

case_pad_holding_another() {
  filled_drive || return
  copy_another_over_pad_6
  run t
  expect_eq "exit code" 1 "$rc"
  expect_verdicts intact intact intact intact intact damaged intact intact
  [[ $(grep '^t/0006.pad: ' out) == *", 0 zeros, 0 ones, 0 shifted, $mib foreign, 0 flipped, 0 other" ]] ||
    fail "0006.pad: $(grep '^t/0006.pad: ' out)"
  expect_fill_summary $((written - mib)) "0 0 0 $mib 0 0 0 0 0 0" $((5 * mib)) ".....X.."
}

# Zeros from an offset on, as a drive that drops the writes past its size
# reads back: the capacity ends at that byte; --map gives the range. The
# range's ends are bytes of the pad that are not zero (one in 255 is), so
# that it ends where the zeros were written.
case_pad_zeroed_past_an_offset() {
  filled_drive || return
  local from=300001 end=$((mib - 1))
  while (($(byte_at t/0004.pad "$from") == 0)); do from=$((from + 1)); done
  while (($(byte_at t/0004.pad "$end") == 0)); do end=$((end - 1)); done
  local length=$((end + 1 - from))
  head -c "$length" /dev/zero | dd of=t/0004.pad bs=64k seek="$from" oflag=seek_bytes conv=notrunc 2>/dev/null
  run --map t
  expect_eq "exit code" 1 "$rc"
  expect_verdicts intact intact intact damaged intact intact intact intact
  expect_eq "the map" "  $from $length zeros" "$(sed -n '/^t\/0004.pad: /{n;p}' out)"
  expect_eq "first damage" "$((3 * mib + from)) bytes (0.00 GiB) before it, offset $from in t/0004.pad" \
    "$(value "first damage")"
  expect_fill_summary $((written - length)) "$length 0 0 0 0 0 0 0 0 0" \
    $((3 * mib + from)) "...X...."
}

# What padcheck says of a fill without its record, whose first seed
# AGREEING of NAMING pads' first bytes give as that of t/'s fill.
seeds_inferred() {
  echo "padcheck: t: no padfill.lst: checking the 8 pads named in order, each with the seed of its place in the fill, whose first seed $first is inferred from $1 of the $2 pads whose first bytes name a seed, and all but the last of the largest size found"
}

# Without the record, the pads found by name, in order, each with the seed
# of its place in the fill that most of their first bytes name: a gap
# between them is a pad lost; one cut short before the last is still
# damaged.
case_record_missing() {
  filled_drive || return
  local first
  first=$(fill_pad_seed t 1)
  rm t/padfill.lst
  run t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "$(seeds_inferred 8 8)" "$err"
  expect_eq "map" "........" "$(value map)"
  rm t/0003.pad
  truncate -s 1000 t/0005.pad
  run t
  expect_eq "exit code (damaged)" 1 "$rc"
  [[ $err == *"padcheck: t/0003.pad: No such file or directory" ]] || fail "stderr: $err"
  expect_eq "map (damaged)" "..-.X..." "$(value map)"
  expect_eq "first damage" "2097152 bytes (0.00 GiB) before it, offset 0 in t/0003.pad" \
    "$(value "first damage")"
}

# Without the record, a pad holding another's bytes is damaged as with it:
# the seed its place has is not theirs, which the other pads' first bytes
# out-vote.
case_record_missing_and_a_pad_holding_another() {
  filled_drive || return
  local first
  first=$(fill_pad_seed t 1)
  mkdir kept && mv t/padfill.lst kept/
  copy_another_over_pad_6
  local record_kept=kept
  run t
  expect_eq "exit code" 1 "$rc"
  expect_eq stderr "$(seeds_inferred 7 8)" "$err"
  expect_verdicts intact intact intact intact intact damaged intact intact
  [[ $(grep '^t/0006.pad: ' out) == *", 0 zeros, 0 ones, 0 shifted, $mib foreign, 0 flipped, 0 other" ]] ||
    fail "0006.pad: $(grep '^t/0006.pad: ' out)"
  expect_eq "map" ".....X.." "$(value map)"
}

# A record left as a run that did not end leaves it: said, and the pads
# past its count still checked.
case_record_from_the_start_of_a_run() {
  filled_drive || return
  local record
  # Written over in place: the full drive has no room for sed -i's copy.
  record=$(sed 's/^state: full   $/state: filling/; s/^pads: .*/pads: 000000000003/; s/^last pad bytes: .*/last pad bytes: 000000004096/' t/padfill.lst)
  printf '%s\n' "$record" >t/padfill.lst
  expect_eq "state" filling "$(fill_record_value t state)"
  run t
  expect_eq "exit code" 0 "$rc"
  expect_eq stderr "padcheck: t: padfill.lst says the fill is still going (state: filling), as a run leaves it that did not end: pads past 0008.pad are not known" "$err"
  expect_verdicts intact intact intact intact intact intact intact intact
}

case_neither_record_nor_pads() {
  mkdir empty
  echo notes >empty/notes.txt
  run empty
  expect_eq "exit code" 2 "$rc"
  expect_eq stdout "" "$out"
  # Where the file system itself is lost, --raw is what can still read the
  # fill: the error says so.
  local raw_hint="padcheck: empty: where the drive's file system is lost, 'padcheck --raw DRIVE' finds the fill's pads in the drive's own bytes"
  expect_eq stderr "padcheck: empty: no padfill.lst, and no pad (such as 0001.pad) in the folder
$raw_hint" "$err"
  printf 'not a record\n' >empty/padfill.lst
  run empty
  expect_eq "exit code (a bad record)" 2 "$rc"
  expect_eq stderr "padcheck: empty: padfill.lst: not a record of padfill, and no pad (such as 0001.pad) in the folder
$raw_hint" "$err"
}

# The seeds and sizes are the record's; a folder among files is a file that
# cannot be read, as before.
case_folder_options_and_company() {
  mkdir d
  local option
  for option in "--seed 5" "--size=100"; do
    # shellcheck disable=SC2086  # the option and its value
    run $option d
    expect_eq "exit code ($option)" 2 "$rc"
    [[ $err == "padcheck: d: ${option:0:6} with a folder: each pad's "*" comes from the fill's record${nl}Try 'padcheck --help'." ]] ||
      fail "$option: $err"
  done
  touch other
  run d other
  expect_eq "exit code (two)" 2 "$rc"
  expect_eq "stderr (two)" "padcheck: d: Is a directory" "$err"
  expect_eq "stdout (two)" "other: empty" "$(head -n 1 out)"
}

run_cases
