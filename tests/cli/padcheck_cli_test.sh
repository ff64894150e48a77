#!/bin/sh
# End-to-end checks of padcheck: each case runs in a scratch folder of its
# own and compares the exit code, standard output and standard error exactly.
# Usage: padcheck_cli_test.sh PADCHECK [WRITE_PAD]
# WRITE_PAD (tests/write_pad.cc) makes the pad files; by default the one
# beside PADCHECK.
set -u

padcheck=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
write_pad=${2:-$(dirname "$padcheck")/write_pad}
write_pad=$(cd "$(dirname "$write_pad")" && pwd)/$(basename "$write_pad")
for tool in "$padcheck" "$write_pad"; do
  if [ ! -x "$tool" ]; then
    echo "not executable: $tool" >&2
    exit 2
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/padcheck_cli.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
cases=0

# new_case NAME: a fresh folder to work in.
new_case() {
  name=$1
  cases=$((cases + 1))
  mkdir "$scratch/$cases" && cd "$scratch/$cases" || exit 2
}

# expect CODE STDOUT STDERR [ARG ...]: runs padcheck with the arguments.
expect() {
  want_code=$1 want_out=$2 want_err=$3
  shift 3
  "$padcheck" "$@" >out.txt 2>err.txt
  code=$?
  printf '%s' "$want_out" >want_out.txt
  printf '%s' "$want_err" >want_err.txt
  if [ "$code" -ne "$want_code" ] || ! cmp -s out.txt want_out.txt ||
    ! cmp -s err.txt want_err.txt; then
    failures=$((failures + 1))
    echo "FAIL: $name: exit $code (wanted $want_code)"
    diff want_out.txt out.txt | sed 's/^/  stdout /'
    diff want_err.txt err.txt | sed 's/^/  stderr /'
  fi
}

# poke FILE OFFSET OCTAL: overwrites one byte.
poke() {
  printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

nl='
'
seed_87=', seed 0x07A9CBEC or 0x87A9CBED, tick count 322197240 or 305419896'

new_case "pad.txt by default"
"$write_pad" 0x87A9CBED 1048576 pad.txt
expect 0 "pad.txt: intact, 1048576 bytes$seed_87$nl" ""

new_case "seeds that make the same pad"
"$write_pad" 0x80000000 300 one.bin
expect 0 "one.bin: intact, 300 bytes, seed 0x00000001 or 0x80000000 or 0x80000002, tick count 4278190079 or 4294967167 or 4261412735$nl" \
  "" one.bin

new_case "zero-filled files, sparse or written"
"$write_pad" 0x7FFFFFFF 300 zero.bin
truncate -s 2G sparse.bin
zero_why='(a zero-seed pad cannot be told from a zeroed file)'
expect 1 "zero.bin: zero-filled, 300 bytes $zero_why${nl}sparse.bin: zero-filled, 2147483648 bytes $zero_why$nl" \
  "" zero.bin sparse.bin

new_case "a name with a line feed"
"$write_pad" 0x87A9CBED 500 "pad${nl}x"
expect 2 "'pad'\$'\\n''x': intact, 500 bytes$seed_87$nl" \
  "padcheck: 'no'\$'\\n''such': No such file or directory$nl" "pad${nl}x" "no${nl}such"

new_case "damage at the start, middle and end"
"$write_pad" 0x87A9CBED 100000 pad.txt
poke pad.txt 0 377
poke pad.txt 5 377
poke pad.txt 50000 377
poke pad.txt 99999 377
expect 1 "pad.txt: damaged, 100000 bytes, 4 bytes differ, first at offset 0$seed_87$nl" ""

new_case "one bad byte"
"$write_pad" 0x87A9CBED 100000 pad.txt
poke pad.txt 77777 377
expect 1 "pad.txt: damaged, 100000 bytes, 1 byte differs, first at offset 77777$seed_87$nl" "" pad.txt

new_case "bytes appended"
"$write_pad" 0x87A9CBED 1000 pad.txt
printf 'appended\377' >>pad.txt
expect 1 "pad.txt: damaged, 1009 bytes, 9 bytes differ, first at offset 1000$seed_87$nl" ""

new_case "a pad cut short is a shorter pad"
"$write_pad" 0x87A9CBED 1000 pad.txt
head -c 600 pad.txt >cut.txt
expect 0 "cut.txt: intact, 600 bytes$seed_87$nl" "" cut.txt

new_case "files that are no pads"
printf 'This is a text file, not a pad.\n' >text.txt
printf '\377\377\377\377\377\377\377\377\377\377\377\377\377' >ff.bin
: >empty.bin
"$write_pad" 0x87A9CBED 11 short.bin
printf 'hello\377' >short255.bin
expect 1 "text.txt: not a pad file${nl}ff.bin: not a pad file${nl}empty.bin: empty${nl}\
short.bin: too short to identify (11 bytes)${nl}short255.bin: not a pad file$nl" \
  "" text.txt ff.bin empty.bin short.bin short255.bin

new_case "unreadable files among readable ones"
"$write_pad" 0x87A9CBED 500 pad.txt
mkdir folder
expect 2 "pad.txt: intact, 500 bytes$seed_87${nl}pad.txt: intact, 500 bytes$seed_87$nl" \
  "padcheck: missing.bin: No such file or directory${nl}padcheck: folder: Is a directory$nl" \
  pad.txt missing.bin folder pad.txt

new_case "missing pad.txt"
expect 2 "" "padcheck: pad.txt: No such file or directory$nl"

new_case "unknown option"
"$write_pad" 0x87A9CBED 500 pad.txt
expect 2 "" "padcheck: -v: unknown option${nl}usage: padcheck [FILE ...]$nl" pad.txt -v

new_case "a name after --"
"$write_pad" 0x87A9CBED 500 ./-v
expect 0 "-v: intact, 500 bytes$seed_87$nl" "" -- -v

if [ -w /dev/full ]; then
  new_case "standard output cannot be written"
  "$write_pad" 0x87A9CBED 500 pad.txt
  "$padcheck" >/dev/full 2>err.txt
  code=$?
  if [ "$code" -ne 2 ] ||
    [ "$(cat err.txt)" != "padcheck: standard output: write error" ]; then
    failures=$((failures + 1))
    echo "FAIL: $name: exit $code, stderr: $(cat err.txt)"
  fi
fi

echo "$((cases - failures)) of $cases padcheck cases passed"
[ "$failures" -eq 0 ]
