#!/usr/bin/env bash
# End-to-end checks of padcheck: each case runs in a scratch folder of its
# own and compares the exit code, standard output and standard error exactly.
# usage: padcheck_cli_test.sh [--list | --case NAME] PADCHECK [WRITE_PAD]
# WRITE_PAD (tests/write_pad.cc) makes the pad files; by default the one
# beside PADCHECK. The generator's paths come from tests/pad_paths beside
# WRITE_PAD.
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
program=$(realpath "$1")
write_pad=$(realpath "${2:-$(dirname "$program")/write_pad}")
for tool in "$program" "$write_pad"; do
  if [[ ! -x "$tool" ]]; then
    echo "not executable: $tool" >&2
    exit 2
  fi
done

# A summary's last line, the speed, varies from run to run: its shape is
# checked (the bytes it names are those checked), and it then reads
# "speed: ~" in the file out.
speed_shape='^speed: [0-9]+ bytes/s \([0-9]+\.[0-9]{2} MiB/s\), ([0-9]+) bytes in [0-9]+\.[0-9]{2} s$'
settle_speed() {
  local last checked
  last=$(tail -n 1 out)
  [[ $last == "speed: "* ]] || return 0
  checked=$(sed -n 's/^checked: \([0-9]*\) bytes .*/\1/p' out)
  if [[ ! $last =~ $speed_shape ]] || [[ ${BASH_REMATCH[1]} != "$checked" ]]; then
    fail "speed line [$last] of another shape, or not of the $checked bytes checked"
  fi
  sed -i '$ s/^speed: .*/speed: ~/' out
}

# expect CODE STDOUT STDERR [ARG ...]: runs padcheck with the arguments.
expect() {
  local code=$1 want_out=$2 want_err=$3
  shift 3
  run "$@"
  settle_speed
  expect_eq "exit code" "$code" "$rc"
  expect_file "standard output" "$want_out" out
  expect_file "standard error" "$want_err" err
}

nl=$'\n'
seed_87=', seed 0x07A9CBEC or 0x87A9CBED, tick count 322197240 or 305419896'
no_damage="differ: 0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other"
uncached_stream="--uncached: a stream has no pages to drop, and is read as it comes"

case_pad_txt_by_default() {
  "$write_pad" 0x87A9CBED 1048576 pad.txt
  expect 0 "pad.txt: intact, 1048576 bytes$seed_87$nl" ""
}

case_seeds_that_make_the_same_pad() {
  "$write_pad" 0x80000000 300 one.bin
  expect 0 "one.bin: intact, 300 bytes, seed 0x00000001 or 0x80000000 or 0x80000002, tick count 4278190079 or 4294967167 or 4261412735$nl" \
    "" one.bin
}

case_zero_filled_files_sparse_or_written() {
  "$write_pad" 0x7FFFFFFF 300 zero.bin
  truncate -s 2G sparse.bin
  local zero_why='(a zero-seed pad cannot be told from a zeroed file)'
  expect 1 "zero.bin: zero-filled, 300 bytes $zero_why${nl}sparse.bin: zero-filled, 2147483648 bytes $zero_why
${nl}summary: 2 files, 0 intact, 0 damaged, 2 zero-filled, 0 not pads, 0 lost
checked: 2147483948 bytes (2.00 GiB)
intact: 0 bytes (0.00 GiB)
differ: 2147483948 bytes (2.00 GiB), 2147483948 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other
not pads: 0 bytes (0.00 GiB)
lost: 0 files
first damage: 0 bytes (0.00 GiB) before it, offset 0 in zero.bin
speed: ~$nl" \
    "" zero.bin sparse.bin
}

case_a_name_with_a_line_feed() {
  "$write_pad" 0x87A9CBED 500 "pad${nl}x"
  expect 2 "'pad'\$'\\n''x': intact, 500 bytes$seed_87
${nl}summary: 2 files, 1 intact, 0 damaged, 0 zero-filled, 0 not pads, 1 lost
checked: 500 bytes (0.00 GiB)
intact: 500 bytes (0.00 GiB)
$no_damage
not pads: 0 bytes (0.00 GiB)
lost: 1 file, 1 No such file or directory
first damage: 500 bytes (0.00 GiB) before it, offset 0 in 'no'\$'\\n''such'
speed: ~$nl" \
    "padcheck: 'no'\$'\\n''such': No such file or directory$nl" "pad${nl}x" "no${nl}such"
}

case_damage_at_the_start_middle_and_end() {
  "$write_pad" 0x87A9CBED 100000 pad.txt
  poke pad.txt 0 377
  poke pad.txt 5 377
  poke pad.txt 50000 377
  poke pad.txt 99999 377
  expect 1 "pad.txt: damaged, 100000 bytes, 4 bytes differ, first at offset 0$seed_87, 99.99% intact, 0 zeros, 4 ones, 0 shifted, 0 foreign, 0 flipped, 0 other$nl" ""
}

case_one_bad_byte() {
  "$write_pad" 0x87A9CBED 100000 pad.txt
  poke pad.txt 77777 377
  expect 1 "pad.txt: damaged, 100000 bytes, 1 byte differs, first at offset 77777$seed_87, 99.99% intact, 0 zeros, 1 ones, 0 shifted, 0 foreign, 0 flipped, 0 other$nl" "" pad.txt
}

case_bytes_appended() {
  "$write_pad" 0x87A9CBED 1000 pad.txt
  printf 'appended\377' >>pad.txt
  expect 1 "pad.txt: damaged, 1009 bytes, 9 bytes differ, first at offset 1000$seed_87, 99.10% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 9 other$nl" ""
}

case_a_pad_cut_short_is_a_shorter_pad() {
  "$write_pad" 0x87A9CBED 1000 pad.txt
  head -c 600 pad.txt >cut.txt
  expect 0 "cut.txt: intact, 600 bytes$seed_87$nl" "" cut.txt
}

case_a_cut_pad_is_caught_by_its_size() {
  "$write_pad" 0x87A9CBED 1000 pad.txt
  head -c 600 pad.txt >cut.txt
  expect 1 "cut.txt: damaged, 600 bytes, 0 bytes differ, first at offset 600$seed_87, 60.00% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other, 1000 bytes expected$nl" \
    "" --size 1000 cut.txt
}

case_another_seeds_pad_is_caught_by_the_seed() {
  "$write_pad" 0x87A9CBED 4096 pad.txt
  expect 1 "pad.txt: damaged, 4096 bytes, 4080 bytes differ, first at offset 0, seed 0x12345678 or 0x92345679, tick count 2276051949 or 2259274605, 0.39% intact, 0 zeros, 0 ones, 0 shifted, 4096 foreign, 0 flipped, 0 other$nl  0 4096 foreign 0x07A9CBEC$nl" \
    "" --map --seed 0x12345678
}

# A device that holds a quarter of what it claims: every quarter reads back
# as the last one written. Without the seed the map starts from the bytes;
# with it, from the pad.
case_a_wrap_around_mapped() {
  "$write_pad" 0x87A9CBED 4096 pad.txt
  tail -c 1024 pad.txt >quarter
  cat quarter quarter quarter quarter >wrap.bin
  expect 1 "wrap.bin: damaged, 4096 bytes, 3062 bytes differ, first at offset 1024, seed 0x071F60FD or 0x871F60FE, tick count 44032248 or 27254904, 25.24% intact, 0 zeros, 0 ones, 3072 shifted, 0 foreign, 0 flipped, 0 other, its start repeats later: --seed tells the pad from a wrap-around
  1024 1024 shifted 0
  2048 1024 shifted 0
  3072 1024 shifted 0$nl" "" --map wrap.bin
  expect 1 "wrap.bin: damaged, 4096 bytes, 3056 bytes differ, first at offset 0$seed_87, 25.39% intact, 0 zeros, 0 ones, 3072 shifted, 0 foreign, 0 flipped, 0 other
  0 1024 shifted 3072
  1024 1024 shifted 3072
  2048 1024 shifted 3072$nl" "" --map --seed 0x87A9CBED wrap.bin
}

case_an_intact_pad_has_no_map() {
  "$write_pad" 0x87A9CBED 500 pad.txt
  expect 0 "pad.txt: intact, 500 bytes$seed_87$nl" "" --map
}

# Every form of a command line that parses, and each that does not, with
# what it says: the words given, why, and where to look.
case_command_lines() {
  "$write_pad" 0x87A9CBED 500 pad.txt
  "$write_pad" 0x87A9CBED 500 ./-v
  local intact="pad.txt: intact, 500 bytes$seed_87$nl"
  local other="pad.txt: damaged, 500 bytes, 500 bytes differ, first at offset 0, seed 0x00000005 or 0x80000006, tick count 4211081215 or 4194303871, 0.00% intact, 0 zeros, 0 ones, 0 shifted, 500 foreign, 0 flipped, 0 other$nl"
  local try="${nl}Try 'padcheck --help'."
  local words code want_out want_err
  while IFS='|' read -r words code want_out want_err; do
    local -a argv
    read -r -a argv <<<"$words"
    want_out=${want_out//\\n/$nl}
    want_err=${want_err//\\n/$nl}
    want_out=${want_out//INTACT/$intact}
    want_out=${want_out//OTHER/$other}
    want_err=${want_err//TRY/$try}
    run "${argv[@]}"
    expect_eq "exit code of [$words]" "$code" "$rc"
    expect_eq "standard output of [$words]" "$want_out" "$out"
    expect_eq "standard error of [$words]" "$want_err" "$err"
  done <<'LINES'
--seed 0x87A9CBED pad.txt|0|INTACT|
--seed=0x87A9CBED pad.txt|0|INTACT|
pad.txt --seed=2276051949|0|INTACT|
--seed=5 pad.txt|1|OTHER|
--size=500 --seed 5 pad.txt|1|OTHER|
--size 500 pad.txt|0|INTACT|
--siz=500 --se=0x87A9CBED pad.txt|0|INTACT|
--map --map pad.txt|0|INTACT|
-- -v|0|-v: intact, 500 bytes, seed 0x07A9CBEC or 0x87A9CBED, tick count 322197240 or 305419896\n|
-- --map|2||padcheck: --map: No such file or directory
--seed junk|2||padcheck: --seed junk: not a 32-bit seed (decimal, or hex after 0x)TRY
--seed=junk pad.txt|2||padcheck: --seed=junk: not a 32-bit seed (decimal, or hex after 0x)TRY
--seed 0x100000000|2||padcheck: --seed 0x100000000: not a 32-bit seed (decimal, or hex after 0x)TRY
--seed 12x|2||padcheck: --seed 12x: not a 32-bit seed (decimal, or hex after 0x)TRY
--seed=|2||padcheck: --seed=: not a 32-bit seed (decimal, or hex after 0x)TRY
--size=-1|2||padcheck: --size=-1: not a size in bytes (decimal, or hex after 0x)TRY
--size|2||padcheck: --size: needs a valueTRY
pad.txt --seed|2||padcheck: --seed: needs a valueTRY
--map=yes pad.txt|2||padcheck: --map=yes: takes no valueTRY
--s pad.txt|2||padcheck: --s: ambiguous optionTRY
--colour pad.txt|2||padcheck: --colour: unknown optionTRY
--colour=red|2||padcheck: --colour: unknown optionTRY
pad.txt -v|2||padcheck: -v: unknown optionTRY
--raw|2||padcheck: --raw: name one drive or image to readTRY
--raw pad.txt ./-v|2||padcheck: --raw: name one drive or image to readTRY
--raw --seed 5 pad.txt|2||padcheck: --raw with --seed: each pad's seed comes from its bytesTRY
--raw=yes pad.txt|2||padcheck: --raw=yes: takes no valueTRY
--raw -|2||padcheck: --raw: reads a drive or an image, not standard inputTRY
LINES
}

# Standard input, a pipe, a FIFO and a file whose size reads 0 are read as
# streams, with the verdicts of the same bytes in a file.
case_streams() {
  "$write_pad" 0x87A9CBED 100000 pad.txt
  head -c 5000 pad.txt >head
  tail -c +5002 pad.txt >tail
  cat head tail >deleted.bin
  local deleted="damaged, 99999 bytes, 94643 bytes differ, first at offset 5000$seed_87, 5.35% intact, 0 zeros, 0 ones, 94999 shifted, 0 foreign, 0 flipped, 0 other$nl  5000 94999 shifted 5001$nl"
  expect 1 "deleted.bin: $deleted" "" --map deleted.bin
  run --map - < <(cat deleted.bin)
  expect_eq "exit code" 1 "$rc"
  expect_file "standard output" "-: $deleted" out
  mkfifo fifo
  cat pad.txt >fifo &
  run fifo
  expect_eq "exit code" 0 "$rc"
  expect_file "standard output" "fifo: intact, 100000 bytes$seed_87$nl" out
  wait
  if [[ -r /proc/self/status ]]; then
    run /proc/self/status
    expect_eq "exit code" 1 "$rc"
    expect_file "standard output" "/proc/self/status: not a pad file$nl" out
  fi
}

# --uncached leaves none of the file's pages in the cache, where a plain
# check leaves them all: the next read goes to the device.
case_uncached() {
  command -v fincore >/dev/null || { skip "no fincore"; return; }
  [[ $(stat -f -c %T .) != tmpfs ]] || { skip "tmpfs keeps its pages"; return; }
  "$write_pad" 0x87A9CBED 1048576 pad.txt
  cached() { fincore --bytes --noheadings --output RES pad.txt | tr -d ' '; }
  expect 0 "pad.txt: intact, 1048576 bytes$seed_87$nl" ""
  expect_eq "bytes cached after a plain check" 1048576 "$(cached)"
  expect 0 "pad.txt: intact, 1048576 bytes$seed_87$nl" "" --uncached
  expect_eq "bytes cached after --uncached" 0 "$(cached)"
  expect 2 "" "padcheck: missing: No such file or directory$nl" --uncached missing
  chmod 000 pad.txt
  if [[ ! -r pad.txt ]]; then
    expect 2 "" "padcheck: pad.txt: cannot drop its cached pages: Permission denied$nl" \
      --uncached
  fi
}

# --uncached drops the pages of regular files alone: a FIFO opened again to
# drop them would wait for a writer that has gone.
case_uncached_fifo() {
  "$write_pad" 0x87A9CBED 100000 pad.txt
  mkfifo fifo
  cat pad.txt >fifo &
  local writer=$!
  launch() { timeout 20 "$@"; }
  run --uncached fifo
  kill "$writer" 2>/dev/null
  wait
  expect_eq "exit code" 0 "$rc"
  expect_file "standard output" "fifo: intact, 100000 bytes$seed_87$nl" out
  expect_file "standard error" "padcheck: fifo: $uncached_stream$nl" err
}

# Standard input that reads a regular file from its start is checked as
# that file, in place (--uncached applies); from a pipe, or partly read, it
# is a stream.
case_standard_input_as_a_file_or_a_stream() {
  "$write_pad" 0x87A9CBED 100000 pad.txt
  expect 0 "-: intact, 100000 bytes$seed_87$nl" "" --uncached - <pad.txt
  expect 0 "-: intact, 100000 bytes$seed_87$nl" "padcheck: -: $uncached_stream$nl" \
    --uncached - < <(cat pad.txt)
  # Read on from where it stands: the bytes of the file from there on.
  tail -c +1001 pad.txt >rest.txt
  run rest.txt
  local rest=${out#rest.txt}
  {
    head -c 1000 >/dev/null
    expect 0 "-$rest" "padcheck: -: $uncached_stream$nl" --uncached -
  } <pad.txt
}

# A file cut or lengthened while it is checked gets no verdict: what was
# read is no longer the file. padcheck is stopped once it has the file open,
# the file is changed, and padcheck goes on.
case_a_file_that_changes_size_during_the_check() {
  "$write_pad" 0x87A9CBED 268435456 whole
  local change tries pid
  for change in "truncate -s 128M pad.txt" "truncate -s 384M pad.txt"; do
    for ((tries = 0; tries < 3; tries++)); do
      cp whole pad.txt
      "$program" --map pad.txt >out 2>err &
      pid=$!
      until [[ $(readlink /proc/$pid/fd/* 2>/dev/null) == *pad.txt* ]]; do
        kill -0 "$pid" 2>/dev/null || break
      done
      kill -STOP "$pid" 2>/dev/null && break
      wait "$pid"  # over before it could be stopped: again
    done
    $change
    kill -CONT "$pid"
    wait "$pid"
    rc=$?
    local how=grew
    [[ $change != *128M* ]] || how=shrank
    expect_eq "exit code after $change" 2 "$rc"
    expect_file "standard output after $change" "" out
    expect_file "standard error after $change" "padcheck: pad.txt: file $how while being read$nl" err
  done
}

# The kernel's files are as long as what they give, not as their size says.
case_a_sysfs_file_is_read_as_a_stream() {
  local file
  for file in /sys/kernel/mm/transparent_hugepage/enabled /sys/kernel/profiling \
    /sys/power/state /sys/class/net/lo/address; do
    [[ -r $file && $(stat -c %s "$file") -gt $(wc -c <"$file") ]] && break
    file=''
  done
  [[ -n $file ]] || { skip "no readable sysfs file whose size exceeds its content"; return; }
  expect 1 "$file: not a pad file$nl" "" "$file"
}

# A map of more ranges than memory holds goes to a file in $TMPDIR. Where
# none can be had, the verdict, known by then, is still printed.
case_the_map_spills_into_tmpdir() {
  "$write_pad" 0x87A9CBED 33554432 pad.txt
  # Every byte 1 and 3 made 2: some 250000 ranges of flipped bytes, more
  # than either half of the walk holds in memory.
  tr '\001\003' '\002\002' <pad.txt >dense.bin
  mkdir spill
  TMPDIR=$PWD/spill run --map dense.bin
  expect_eq "exit code" 1 "$rc"
  local verdict ranges
  verdict=$(head -n 1 out)
  ranges=$(grep -cE '^  [0-9]+ [0-9]+ flipped [0-9]+$' out)
  ((ranges > 100000)) || fail "only $ranges ranges in the map"
  expect_eq "lines" $((ranges + 1)) "$(wc -l <out)"
  expect_eq "left in TMPDIR" "" "$(ls spill)"
  local no_space="padcheck: dense.bin: no temporary space left for the map$nl"
  TMPDIR=$PWD/missing expect 2 "$verdict$nl" "$no_space" --map dense.bin
  # A full file system, where root may mount one.
  if (($(id -u) == 0)) && mount -t tmpfs -o size=4k tmpfs spill 2>/dev/null; then
    TMPDIR=$PWD/spill expect 2 "$verdict$nl" "$no_space" --map dense.bin
    umount spill
  fi
}

# On a terminal of 40 columns a check that runs past a second shows a line
# that stays within them, the long name cut in its middle, with the share
# done and the time left. padcheck is held stopped for a second and a half
# once it has the file open, so that its line shows. The check takes a few
# hundredths of a second: the watch for the open runs on the shell's
# builtins alone, whose looks a loaded machine cannot space that far apart
# as it can a command started at each look.
case_the_progress_line_fits_the_terminal() {
  command -v script >/dev/null || { skip "no script(1) for a terminal"; return; }
  local name=a-long-name-that-does-not-fit-in-forty-columns.bin
  "$write_pad" 0x87A9CBED 268435456 "$name"
  cat >inner.sh <<'INNER'
stty cols 40 rows 24
"$PADCHECK" "$NAME" >out &
pid=$!
opened() {
  local descriptor
  for descriptor in /proc/"$pid"/fd/*; do
    [[ $descriptor -ef $NAME ]] && return 0
  done
  return 1
}
until opened; do
  kill -0 "$pid" 2>/dev/null || break
done
if kill -STOP "$pid" 2>/dev/null; then
  sleep 1.5
  kill -CONT "$pid"
else
  echo "padcheck ended before it could be held" >missed
fi
wait "$pid"
echo $? >rc
INNER
  PADCHECK=$program NAME=$name timeout 60 script -qec "bash inner.sh" /dev/null \
    </dev/null >screen 2>&1
  [[ ! -s missed ]] || fail "$(cat missed)"
  expect_eq "exit code" 0 "$(cat rc)"
  expect_eq "standard output" "$name: intact, 268435456 bytes$seed_87" "$(cat out)"
  # In full or, this narrow, in brief: "NAME: 3%, 6.3 MiB/s, 0:00:39 left".
  local shape='^(padcheck: )?a-[^ ]*\.\.\.[^ ]*: ([0-9]+ of 256 MiB \()?[0-9]+%\)?, [0-9.]+ MiB/s, [0-9]+:[0-9]{2}:[0-9]{2} left$'
  local line lines=0 widest=0
  while IFS= read -r -d $'\r' line; do
    line=${line%"${line##*[! ]}"}  # the blanks over a longer line before
    [[ -n $line ]] || continue
    lines=$((lines + 1))
    ((${#line} <= widest)) || widest=${#line}
    [[ $line =~ $shape ]] ||
      fail "a progress line of another shape: [$line]"
  done < <(tr -d '\n' <screen)
  ((lines > 0)) || fail "no progress line shown: [$(cat -v screen)]"
  ((widest < 40)) || fail "a line of $widest columns on a terminal of 40"
}

case_files_that_are_no_pads() {
  printf 'This is a text file, not a pad.\n' >text.txt
  printf '\377\377\377\377\377\377\377\377\377\377\377\377\377' >ff.bin
  : >empty.bin
  "$write_pad" 0x87A9CBED 11 short.bin
  printf 'hello\377' >short255.bin
  expect 1 "text.txt: not a pad file${nl}ff.bin: not a pad file${nl}empty.bin: empty${nl}\
short.bin: too short to identify (11 bytes)${nl}short255.bin: not a pad file
${nl}summary: 5 files, 0 intact, 0 damaged, 0 zero-filled, 5 not pads, 0 lost
checked: 62 bytes (0.00 GiB)
intact: 0 bytes (0.00 GiB)
$no_damage
not pads: 62 bytes (0.00 GiB)
lost: 0 files
first damage: 0 bytes (0.00 GiB) before it, offset 0 in text.txt
speed: ~$nl" \
    "" text.txt ff.bin empty.bin short.bin short255.bin
}

case_unreadable_files_among_readable_ones() {
  "$write_pad" 0x87A9CBED 500 pad.txt
  mkdir folder
  expect 2 "pad.txt: intact, 500 bytes$seed_87${nl}pad.txt: intact, 500 bytes$seed_87
${nl}summary: 4 files, 2 intact, 0 damaged, 0 zero-filled, 0 not pads, 2 lost
checked: 1000 bytes (0.00 GiB)
intact: 1000 bytes (0.00 GiB)
$no_damage
not pads: 0 bytes (0.00 GiB)
lost: 2 files, 1 No such file or directory, 1 Is a directory
first damage: 500 bytes (0.00 GiB) before it, offset 0 in missing.bin
speed: ~$nl" \
    "padcheck: missing.bin: No such file or directory${nl}padcheck: folder: Is a directory$nl" \
    pad.txt missing.bin folder pad.txt
}

# A drive filled with pads, one per numbered folder, checked in the order
# written: the summary counts every verdict, and its first damage lies past
# the bytes that the pads before it held whole. The map's lines stay with
# their file, before the summary.
case_summary_over_pads_in_the_order_written() {
  mkdir 0001 0002 0003 0004 0006
  "$write_pad" 0x87A9CBED 1048576 0001/pad.txt
  "$write_pad" 0x80000000 1048576 0002/pad.txt
  "$write_pad" 0x87A9CBED 1048576 0003/pad.txt
  head -c 524288 /dev/zero | tr '\0' '\377' |
    dd of=0003/pad.txt bs=4096 seek=128 conv=notrunc status=none
  head -c 1048576 /dev/zero >0004/pad.txt
  # The last pad, cut short by the full drive: a first part, intact.
  "$write_pad" 0x87A9CBED 1048576 whole
  head -c 300000 whole >0006/pad.txt
  local seed_80=', seed 0x00000001 or 0x80000000 or 0x80000002, tick count 4278190079 or 4294967167 or 4261412735'
  expect 2 "0001/pad.txt: intact, 1048576 bytes$seed_87
0002/pad.txt: intact, 1048576 bytes$seed_80
0003/pad.txt: damaged, 1048576 bytes, 524288 bytes differ, first at offset 524288$seed_87, 50.00% intact, 0 zeros, 524288 ones, 0 shifted, 0 foreign, 0 flipped, 0 other
  524288 524288 ones
0004/pad.txt: zero-filled, 1048576 bytes (a zero-seed pad cannot be told from a zeroed file)
0006/pad.txt: intact, 300000 bytes$seed_87
${nl}summary: 6 files, 3 intact, 1 damaged, 1 zero-filled, 0 not pads, 1 lost
checked: 4494304 bytes (0.00 GiB)
intact: 2397152 bytes (0.00 GiB)
differ: 1572864 bytes (0.00 GiB), 1048576 zeros, 524288 ones, 0 shifted, 0 foreign, 0 flipped, 0 other
not pads: 0 bytes (0.00 GiB)
lost: 1 file, 1 No such file or directory
first damage: 2621440 bytes (0.00 GiB) before it, offset 524288 in 0003/pad.txt
speed: ~$nl" \
    "padcheck: 0005/pad.txt: No such file or directory$nl" \
    --map 0001/pad.txt 0002/pad.txt 0003/pad.txt 0004/pad.txt 0005/pad.txt 0006/pad.txt
}

# One file has a summary only when asked for, standard input included; the
# exit code is the file's.
case_summary_of_one_file() {
  "$write_pad" 0x87A9CBED 1000 pad.txt
  local intact_1000="summary: 1 file, 1 intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost
checked: 1000 bytes (0.00 GiB)
intact: 1000 bytes (0.00 GiB)
$no_damage
not pads: 0 bytes (0.00 GiB)
lost: 0 files
first damage: none
speed: ~"
  expect 0 "pad.txt: intact, 1000 bytes$seed_87$nl" "" pad.txt
  expect 0 "pad.txt: intact, 1000 bytes$seed_87$nl$nl$intact_1000$nl" "" --summary
  run --summary - <pad.txt
  settle_speed
  expect_eq "exit code" 0 "$rc"
  expect_file "standard output" "-: intact, 1000 bytes$seed_87$nl$nl$intact_1000$nl" out
  expect 2 "${nl}summary: 1 file, 0 intact, 0 damaged, 0 zero-filled, 0 not pads, 1 lost
checked: 0 bytes (0.00 GiB)
intact: 0 bytes (0.00 GiB)
$no_damage
not pads: 0 bytes (0.00 GiB)
lost: 1 file, 1 No such file or directory
first damage: 0 bytes (0.00 GiB) before it, offset 0 in missing
speed: ~$nl" "padcheck: missing: No such file or directory$nl" missing --summary
}

case_missing_pad_txt() {
  expect 2 "" "padcheck: pad.txt: No such file or directory$nl"
}

case_a_generator_path_that_cannot_be_used() {
  "$write_pad" 0x87A9CBED 500 pad.txt
  local known
  known=$(pad_path_names "$(dirname "$write_pad")/pad_paths") || { fail "no paths named"; return; }
  MKPAD_GENERATOR_PATH=avx3 expect 2 "" "MKPAD_GENERATOR_PATH=avx3: unknown path (known: $known)$nl"
  MKPAD_GENERATOR_PATH=reference expect 0 "pad.txt: intact, 500 bytes$seed_87$nl" ""
}

case_a_name_after_double_dash() {
  "$write_pad" 0x87A9CBED 500 ./-v
  expect 0 "-v: intact, 500 bytes$seed_87$nl" "" -- -v
}

# A write to standard output that fails says why, whatever was written:
# the help, the version, a verdict, a map, a summary.
case_standard_output_cannot_be_written() {
  [[ -w /dev/full ]] || { skip "no /dev/full"; return; }
  "$write_pad" 0x87A9CBED 500 pad.txt
  local words
  for words in "" "--help" "--version" "--map pad.txt" "--summary pad.txt"; do
    # shellcheck disable=SC2086  # the words are the arguments
    launch "$program" $words >/dev/full 2>err
    expect_eq "exit code of [$words]" 2 "$?"
    expect_file "standard error of [$words]" "padcheck: write error: No space left on device$nl" err
  done
}

# The seed of pad N of a fill whose first pad's seed is FIRST, as padfill
# gives it.
fill_seed() { printf '0x%08X' $((1 + ($1 - 1 + ($2 - 1) * 0x61C88647) % 2147483646)); }

# A drive's bytes as a fresh file system holds a fill of 12 pads of 64 KiB
# (the last cut short at 48 KiB) after 16 KiB of its own tables: written,
# the file written; then that drive read as padcheck --raw reads it, honest,
# wrapping around every 256 KiB (it holds the last 256 KiB written, read
# three times over) and dropping the writes past 300 KiB.
case_a_drive_read_raw() {
  local first=0x2234EF02 n
  head -c 16384 /dev/zero >written
  for ((n = 1; n <= 12; n++)); do
    "$write_pad" "$(fill_seed $first $n)" $((n == 12 ? 49152 : 65536)) pad
    cat pad >>written
  done
  cp written honest.img
  tail -c +$((512 * 1024 + 1)) written >store
  cat store store store >wraps.img
  { head -c 307200 written; head -c $((786432 - 307200)) /dev/zero; } >drops.img
  local of_all="of 786432 bytes (0.00 GiB) read"
  local map=''
  for ((n = 1; n <= 12; n++)); do
    map+="  $((16384 + (n - 1) * 65536)) $((n == 12 ? 49152 : 65536)) pad +$((n - 1)) (seed $(fill_seed $first $n))$nl"
  done
  expect 0 "honest.img: a fill's pads where written, to the end
$map
pads: 12 of one fill, +0 (seed $(fill_seed $first 1)) to +11 (seed $(fill_seed $first 12)), 0 missing between them; 12 starts found, 0 of no pad of the fill
pad size: 65536 bytes (0.00 GiB), one every 65536 bytes
capacity: 786432 bytes (0.00 GiB) $of_all: the fill's bytes reach to within a pad of the end$nl" "" --raw --map honest.img
  # Each copy read begins with the end of pad 8, whose bytes are some
  # other pad's from its start.
  expect 1 "wraps.img: a fill's pads, and the drive wraps around after 262144 bytes

pads: 4 of one fill, +0 (seed $(fill_seed $first 9)) to +3 (seed $(fill_seed $first 12)), 0 missing between them; 15 starts found, 3 of no pad of the fill
pad size: 65536 bytes (0.00 GiB), one every 65536 bytes
capacity: 262144 bytes (0.00 GiB) $of_all: the drive wraps around, offset x holding what was written at x mod 262144$nl" "" --raw wraps.img
  expect 1 "drops.img: a fill's pads, ending after 307200 of its 786432 bytes

pads: 5 of one fill, +0 (seed $(fill_seed $first 1)) to +4 (seed $(fill_seed $first 5)), 0 missing between them; 5 starts found, 0 of no pad of the fill
pad size: 65536 bytes (0.00 GiB), one every 65536 bytes
capacity: 307200 bytes (0.00 GiB) $of_all: the fill's bytes end there, more than a pad before the end: writes past them were lost, or the fill stopped there$nl" "" --size=65536 --raw drops.img
  # Bytes that hold no pad, a drive that is not there, a write that fails.
  head -c 1048576 /dev/zero >zeros.img
  expect 2 "" "padcheck: zeros.img: no pad of a fill found in its 1048576 bytes$nl" --raw zeros.img
  expect 2 "" "padcheck: missing.img: No such file or directory$nl" --raw missing.img
  if [[ -w /dev/full ]]; then
    launch "$program" --raw wraps.img >/dev/full 2>err
    expect_eq "exit code, written to /dev/full" 2 "$?"
    expect_file "standard error, written to /dev/full" "padcheck: write error: No space left on device$nl" err
  fi
}

case_holes_are_not_read() {
  # A 1 TiB file of holes around one block of a pad: read at the speed of
  # its data, not of its length (the holes are zeros, so the zero pad
  # explains most of it).
  "$write_pad" 0x87A9CBED 1048576 block.bin
  truncate -s 1T sparse.bin 2>/dev/null ||
    { skip "this file system holds no 1 TiB sparse file"; return; }
  dd if=block.bin of=sparse.bin bs=1M seek=524288 conv=notrunc status=none
  local counts differ first
  counts=$(od -An -tu1 -v -w1 block.bin |
    awk '$1 != 0 { if (!n++) first = NR - 1 } END { print n, first }')
  read -r differ first <<<"$counts"
  timeout 120 "$program" sparse.bin >out 2>err
  expect_eq "exit code" 1 "$?"
  expect_eq "verdict" "sparse.bin: damaged, 1099511627776 bytes, $differ bytes differ, first at offset $((549755813888 + first)), seed 0x00000000 or 0x7FFFFFFF or 0x80000001" \
    "$(sed 's/, tick count.*//' out)"
  expect_file "standard error" "" err
  # As standard input, the same file in place: a stream would read it all.
  timeout 120 "$program" - <sparse.bin >out 2>err
  expect_eq "exit code of standard input" 1 "$?"
  expect_eq "verdict of standard input" "-: damaged, 1099511627776 bytes, $differ bytes differ, first at offset $((549755813888 + first)), seed 0x00000000 or 0x7FFFFFFF or 0x80000001" \
    "$(sed 's/, tick count.*//' out)"
}

case_out_of_memory_is_a_failure_not_an_abort() {
  # 50 MB of address space is plenty for padcheck to start and too little for
  # the window of a stream that is no pad, which is kept. A build whose own
  # start-up needs more (a sanitizer build reserves terabytes) cannot show
  # this.
  local limit=50000
  if ! { (ulimit -v "$limit" && exec "$program" --version >/dev/null 2>&1); } 2>/dev/null; then
    skip "padcheck does not start within ${limit} KiB of address space (sanitizer build?)"
    return
  fi
  head -c 80000000 /dev/urandom >stream.txt
  # Through a pipe: standard input that reads a file is checked in place.
  cat stream.txt | (ulimit -v "$limit" && "$program" - >out 2>err)
  local status=$?
  # Under qemu-user the limit holds the emulator too.
  if [[ $(head -c 5 err) == qemu- ]]; then
    skip "the emulator itself ran out of the limit: $(head -c 200 err)"
    return
  fi
  expect_eq "exit code" 2 "$status"
  expect_file "standard output" "" out
  expect_file "standard error" "padcheck: -: out of memory$nl" err
}

run_cases
