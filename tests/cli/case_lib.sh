# shellcheck shell=bash
# Shared by the end-to-end scripts (bash). A script sources this first, sets
# $program (the program under test), defines its cases and ends with
# run_cases, which runs each case in a scratch folder of its own and prints
# one line per case and the closing "N passed, M failed, K skipped".
#
# Cases are the functions named case_*, plus those a script adds with
# add_case NAME FUNCTION [ARG...] (one function over the rows of a table).
#
# A script gives a case CTest labels beyond the script's own with
# label_case NAME LABEL...
#
# As the script's first arguments: --list prints the names of its cases,
# one a line (a labelled case's followed by a tab and its labels), and runs
# none; --case NAME (or MKPAD_CASE=NAME) runs only that
# case, NAME as listed (with or without the "case_"). tests/CMakeLists.txt
# makes one CTest test of each listed case.
#
# The script exits 1 when a case failed, 77 when every case it ran was
# skipped (CTest's SKIP_RETURN_CODE), 2 when it cannot run, 0 otherwise.
# A failed case's scratch folder is kept and its path printed; those of
# passing and skipped cases are removed.
#
# In a case: fail MESSAGE marks it failed, skip REASON marks it skipped
# (the reason is printed on its "skip" line), and run ARG... runs $program
# through launch (by default directly; the Wine script starts it through
# Wine), leaving rc, out (exact bytes) and err (trailing line ends dropped),
# and the files out and err. expect_pad checks a pad file, expect_fill_pads
# a fill's pads, run_stopped stops a fill.

case_listing=''
case ${1:-} in
  --case)
    MKPAD_CASE=${2:?--case needs a case name}
    shift 2
    ;;
  --list)
    case_listing=1
    shift
    ;;
esac

# shellcheck disable=SC2034  # for the scripts that source this
crlf=$'\r\n' rc=0 out="" err=""
case_names=()
case_commands=()
declare -A case_labels=()

fail() {
  echo "  FAIL: $*"
  case_failed=1
}

# The reasons go to a file of run_cases, since each case runs in a subshell.
skip() {
  printf '%s\n' "$*" >>"$case_skip_reasons"
  case_skipped=1
}

expect_eq() {  # what expected actual
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# expect_file WHAT EXPECTED FILE: FILE holds exactly the bytes of EXPECTED.
expect_file() {
  printf '%s' "$2" >"$3.expected"
  if ! cmp -s "$3.expected" "$3"; then
    local actual=missing
    [[ -f "$3" ]] && read_file actual "$3" && printf -v actual '%q' "$actual"
    fail "$1: expected $(printf '%q' "$2"), got $actual"
  fi
  rm -f "$3.expected"
}

# Sets the variable named $1 to the bytes of file $2, trailing line ends
# included.
read_file() {
  local text
  text=$(cat "$2"; echo x)
  printf -v "$1" '%s' "${text%x}"
}

# expect_pad FILE [SIZE]: FILE is a pad: a file (not a link) of SIZE bytes,
# or without SIZE of at least one (what a write cut short leaves), every
# byte from 0 to 254. Given $padcheck (a padcheck that runs here), a file of
# 12 bytes or more, enough to name a seed, must also be that seed's output
# to the last byte, and of SIZE bytes by padcheck's count too.
expect_pad() {
  local file=$1 size=${2:-}
  [[ -f "$file" && ! -L "$file" ]] || { fail "$file is not a file"; return; }
  local actual high verdict
  actual=$(stat -c %s "$file")
  if [[ -n "$size" ]]; then
    expect_eq "size of $file" "$size" "$actual"
  else
    ((actual > 0)) || fail "$file is empty"
  fi
  high=$(LC_ALL=C tr -d '\000-\376' <"$file" | wc -c)
  ((high == 0)) || fail "$file holds $high bytes of value 255, which no pad holds"
  if [[ -n "${padcheck:-}" ]] && ((actual >= 12)); then
    size=${size:-$actual}
    if ! verdict=$("$padcheck" --size "$size" "$file" 2>&1) ||
      [[ "$verdict" != "$file: intact, $size bytes, seed "* ]]; then
      fail "padcheck: $verdict"
    fi
  fi
}

# small_drive SIZE [OPTIONS]: a tmpfs of SIZE mounted on t/, unmounted when
# the case ends. False (the case skipped) where none can be mounted.
small_drive() {
  mkdir -p t
  if ! mount -t tmpfs -o "size=$1${2:+,$2}" tmpfs t 2>/dev/null; then
    skip "cannot mount a small tmpfs here (needs root)"
    return 1
  fi
  trap 'umount -l t 2>/dev/null' EXIT
}

# own_mounts_unless_root ARG...: for a script whose cases mount nothing but
# small_drive's tmpfs, called with its arguments before its cases. Run by a
# user other than root, the script starts again in a user and mount
# namespace of its own, where that user may mount a tmpfs, when the kernel
# gives one; else its cases are skipped as they are without root.
own_mounts_unless_root() {
  [[ -z "$case_listing" && $(id -u) -ne 0 ]] || return 0
  command -v unshare >/dev/null &&
    unshare --user --map-root-user --mount true 2>/dev/null || return 0
  MKPAD_CASE=${MKPAD_CASE:-} exec unshare --user --map-root-user --mount \
    bash "$0" "$@"
}

# fill_record_value DIR KEY: the value of KEY in DIR/padfill.lst (padfill's
# record), numbers without their leading zeros, words without the spaces
# that pad them.
fill_record_value() {
  local value
  value=$(sed -n "s/^$2: //p" "$1/padfill.lst" | tr -d '\r')
  value=${value%"${value##*[! ]}"}
  [[ $value =~ ^[0-9]+$ ]] && value=$((10#$value))
  printf '%s' "$value"
}

# fill_pad_seed DIR N: the seed of pad N of the fill in DIR, by the rule its
# record names.
fill_pad_seed() {
  local first step
  first=$(fill_record_value "$1" "first seed") step=$(fill_record_value "$1" "seed step")
  printf '0x%08X' $((1 + (first - 1 + ($2 - 1) * step) % 2147483646))
}

# expect_fill_pads: t/ holds exactly the pads its record counts, named in
# order, each of the record's size but the last (of "last pad bytes"), each
# the bytes mkpad writes for its seed, as $known_pad (tests/known_pad.cc)
# writes them; no two seeds alike.
# shellcheck disable=SC2154  # known_pad comes from the script
expect_fill_pads() {
  local size pads last n name seed length
  size=$(fill_record_value t "pad size") pads=$(fill_record_value t pads)
  last=$(fill_record_value t "last pad bytes")
  local -A seeds=()
  local -a names=()
  for ((n = 1; n <= pads; n++)); do
    printf -v name '%04d.pad' "$n"
    names+=("$name")
    seed=$(fill_pad_seed t "$n")
    [[ -z "${seeds[$seed]:-}" ]] || fail "$name has the seed of pad ${seeds[$seed]}"
    seeds[$seed]=$n
    length=$size
    ((n == pads)) && length=$last
    expect_eq "size of $name" "$length" "$(stat -c %s "t/$name" 2>/dev/null)"
    (mkdir -p mk && cd mk && "$known_pad" "$seed" "$length" >/dev/null) ||
      { fail "known_pad $seed $length failed"; continue; }
    cmp -s mk/pad.txt "t/$name" || fail "$name is not mkpad's pad of seed $seed"
    rm -f mk/pad.txt
  done
  expect_eq "pads in t/" "${names[*]}" "$(cd t && echo ????.pad)"
}

# run_stopped SIGNAL ARG...: runs $program (padfill) with ARGs as run does,
# and sends it SIGNAL once it has begun t/0002.pad.
# shellcheck disable=SC2154  # program comes from the script
run_stopped() {
  local signal=$1
  shift
  # A script's background job starts with SIGINT ignored, and padfill
  # leaves an ignored signal ignored.
  env --default-signal=INT,TERM,HUP "$program" "$@" >out 2>err &
  local pid=$!
  until [[ -e t/0002.pad ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.005; done
  # Held still while the signal comes, so that the fill cannot end first.
  kill -STOP "$pid" 2>/dev/null
  kill "-$signal" "$pid" || fail "the fill ended before SIG$signal"
  kill -CONT "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  read_file out out
  err=$(cat err)
}

# poke FILE OFFSET OCTAL: overwrites one byte.
# shellcheck disable=SC2059  # the format is the byte
poke() {
  printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# pad_path_names PAD_PATHS: the generator's paths as a refused
# MKPAD_GENERATOR_PATH lists them, ", " between them, from PAD_PATHS
# (tests/pad_paths.cc); fails when that cannot tell.
pad_path_names() {
  local names
  names=$("$1" --names) && [[ -n "$names" ]] || return 1
  printf '%s' "${names// /, }"
}

launch() { "$@"; }

# wait_for_mount DIR PID: true once DIR is a mount point, false when PID
# (the program that mounts it) ends first or 20 s pass.
wait_for_mount() {
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    mountpoint -q "$1" && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# shellcheck disable=SC2034,SC2154  # program comes from the script
run() {
  launch "$program" "$@" >out 2>err
  rc=$?
  read_file out out
  err=$(cat err)
}

label_case() {  # name label...
  local name=$1
  shift
  case_labels[$name]="${case_labels[$name]:+${case_labels[$name]} }$*"
}

add_case() {  # name function [arg...]
  case_names+=("$1")
  shift
  local command
  printf -v command '%q ' "$@"
  case_commands+=("$command")
}

# Runs one case in the current folder; exits 0 (passed), 1 (failed) or 77
# (skipped).
run_one_case() {  # command
  case_failed=0
  case_skipped=0
  eval "$1"
  exit $((case_failed ? 1 : case_skipped ? 77 : 0))
}

# Names must be told apart, and each must be one line and one CMake list
# element, without the tab that ends it in the listing; a label must be
# given to a case that is there.
check_case_names() {
  local name unfit=$'[][;\n\t]'
  local -A seen=()
  for name in "${case_names[@]}"; do
    if [[ -z "$name" || $name =~ $unfit ]]; then
      echo "case name empty or with a line end, ';', '[' or ']': [$name]" >&2
      return 2
    fi
    [[ -z "${seen[$name]:-}" ]] || { echo "two cases named $name" >&2; return 2; }
    seen[$name]=1
  done
  for name in "${!case_labels[@]}"; do
    [[ -n "${seen[$name]:-}" ]] || { echo "labels for no case: $name" >&2; return 2; }
  done
}

run_cases() {
  local name
  for name in $(declare -F | awk '{print $3}' | grep '^case_'); do
    add_case "${name#case_}" "$name"
  done
  check_case_names || return
  if [[ -n "$case_listing" ]]; then
    for name in "${case_names[@]}"; do
      printf '%s%s\n' "$name" "${case_labels[$name]:+$'\t'${case_labels[$name]}}"
    done
    return 0
  fi
  local scratch_root index folder status joined passed=0 failed=0 skipped=0 ran=0
  local -a reasons
  scratch_root=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$0" .sh).XXXXXX")
  for index in "${!case_names[@]}"; do
    name=${case_names[index]}
    [[ -z "${MKPAD_CASE:-}" || $name == "${MKPAD_CASE#case_}" ]] || continue
    ran=$((ran + 1))
    folder=$scratch_root/$((index + 1))
    mkdir -p "$folder"
    case_skip_reasons=$scratch_root/$((index + 1)).skipped
    (cd "$folder" && run_one_case "${case_commands[index]}")
    status=$?
    if ((status == 0)); then
      echo "ok   $name"
      passed=$((passed + 1))
    elif ((status == 77)); then
      reasons=("no reason given")
      [[ -s "$case_skip_reasons" ]] && mapfile -t reasons <"$case_skip_reasons"
      printf -v joined '%s; ' "${reasons[@]}"
      echo "skip $name: ${joined%; }"
      skipped=$((skipped + 1))
    else
      echo "FAIL $name (scratch folder kept: $folder)"
      failed=$((failed + 1))
      rm -f "$case_skip_reasons"
      continue
    fi
    rm -rf "$folder" "$case_skip_reasons"
  done
  rmdir "$scratch_root" 2>/dev/null
  if [[ -n "${MKPAD_CASE:-}" && $ran -eq 0 ]]; then
    echo "no case named ${MKPAD_CASE}" >&2
    return 2
  fi
  echo "$passed passed, $failed failed, $skipped skipped"
  ((failed == 0)) || return 1
  ((ran == 0 || skipped < ran)) || return 77
}
