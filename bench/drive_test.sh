#!/usr/bin/env bash
# A drive test beside f3, the tool its users know, on the fake drives of the
# tests' zoo (tests/fake_drive, on a loop device): padfill then padcheck
# against f3write then f3read, in alternating pairs (the order turning each
# round), each on a freshly made drive, which is unplugged and plugged in
# again between the fill and the check. Prints, for each drive, what each
# test found (padcheck's summary and first damage; f3read's "Data OK" and
# "Data LOST"), the capacity each names, and the medians of the per-pair
# time ratios of the fills, the checks and the whole tests (ours / f3's).
#
# The drives carry exFAT (exfat-fuse): fusefat, which the tests' FAT32
# goes through where the kernel has no vfat, tells no free space, and
# f3write then writes nothing ("No space!"). A last row, tmpfs, times the
# two tests on memory, without FUSE or a replug (a tmpfs unmounted is gone).
#
# usage: bench/drive_test.sh BUILD [ROUNDS [DRIVE...]]
#   BUILD   a build folder with padfill, padcheck and the tests' fake drive
#           (-DMKPAD_BUILD_TESTS=ON, libfuse3-dev)
#   ROUNDS  pairs per drive (default 3)
#   DRIVE   drives of the table below (default all)
# JOBS=N runs N drives at once (default 1): the pairs stay alternating, but
# the drives then share the processors. PAD_SIZE sets padfill's --size
# (default 64M); KEEP=1 keeps every output in the scratch folder. The stores, up to 1 GiB each, go under TMPDIR. Needs root,
# /dev/fuse and loop devices; installs Debian's f3, exfat-fuse and
# exfatprogs where they are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: drive_test.sh BUILD [ROUNDS [DRIVE...]]}" && pwd)
rounds=${2:-3}
shift $(($# < 2 ? $# : 2))
padfill=$build/padfill padcheck=$build/padcheck
fake_drive=$build/tests/fake_drive/fake_drive
pad_size=${PAD_SIZE:-64M}
drive_fs=exfat
# shellcheck source=../tests/cli/case_lib.sh
source "$here/../tests/cli/case_lib.sh"
# shellcheck source=../tests/cli/drive_lib.sh
source "$here/../tests/cli/drive_lib.sh"

for tool in "$padfill" "$padcheck"; do
  [[ -x $tool ]] || { echo "drive_test.sh: no $tool" >&2; exit 2; }
done
if ! command -v f3write >/dev/null || ! command -v f3read >/dev/null ||
  ! command -v mkfs.exfat >/dev/null || ! command -v mount.exfat-fuse >/dev/null; then
  "$here/../scripts/install_packages.sh" f3 exfat-fuse exfatprogs || exit 2
fi
why=$(missing_for_drive)
[[ -z "$why" ]] || { echo "drive_test.sh: $why" >&2; exit 2; }

mib=$((1 << 20))
# name, claimed and real MiB, fake_drive's options; the failing sectors are
# named only when the drive is plugged in for the check.
drive_table="\
honest              1024 1024
drops_reads_zeros   1024  256
drops_reads_ones    1024  256 --ones
drops_reads_stale   1024  256 --stale 20270104
drops_reads_garbage 1024  256 --garbage
three_quarters      1024  768
wraps_around        1024  256 --wrap
lying_cache         1024 1024 --lose-at-unplug 67108864
failing_sectors     1024 1024 +bad 402653184:4096,805306368:4096
tmpfs               1024 1024 +tmpfs"
# shellcheck disable=SC2046  # one word per drive
[[ $# -gt 0 ]] || set -- $(awk '{print $1}' <<<"$drive_table")
for drive in "$@"; do
  grep -q "^$drive " <<<"$drive_table" || { echo "drive_test.sh: no drive $drive" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/drive_test.XXXXXX")
if [[ -n ${KEEP:-} ]]; then
  echo "outputs kept in $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi

# The median of the numbers on standard input, to 2 places; "-" for none.
median() {
  sort -g | awk '/./ {v[++n] = $1} END {
    if (n == 0) print "-"; else printf "%.2f\n", (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }'
}
# ratio A B: A / B, or nothing when B is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) print a / b}'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f\n", b - a}'; }

# plug_for_test [--format] OPTION...: the drive plugged in, or with
# --tmpfs among the options a new tmpfs of --size bytes mounted on fat/.
plug_for_test() {
  if [[ " $* " == *" --tmpfs "* ]]; then
    [[ $1 == --format ]] || return 0  # kept between the fill and the check
    mkdir -p fat
    mount -t tmpfs -o "size=$3" tmpfs fat || { drive_trouble="cannot mount a tmpfs"; return 1; }
    return
  fi
  plug_drive "$@"
}

# unplug_for_test [--last] OPTION...: the drive unplugged; a tmpfs only
# once its test is over (--last).
unplug_for_test() {
  if [[ " $* " == *" --tmpfs "* ]]; then
    [[ $1 == --last ]] && umount fat
    return 0
  fi
  unplug_drive
}

# one_test TOOL PREFIX FORMAT_OPTIONS... -- CHECK_OPTIONS...: the fill and
# the check of TOOL (ours or f3) on a new drive; leaves PREFIX.fill,
# PREFIX.check (their output) and PREFIX.times ("FILL CHECK" seconds).
one_test() {
  local tool=$1 prefix=$PWD/$2 start fill_time check_time
  shift 2
  local -a plug_options=() check_options=()
  while [[ $1 != -- ]]; do plug_options+=("$1"); shift; done
  shift
  check_options=("$@")
  rm -f store fake_drive.log fusefat.log
  plug_for_test --format "${plug_options[@]}" || { echo "  $tool: $drive_trouble" >&2; return 1; }
  start=$EPOCHREALTIME
  if [[ $tool == ours ]]; then
    "$padfill" --size "$pad_size" fat >"$prefix.fill" 2>&1
  else
    f3write fat 2>&1 | tr '\r' '\n' >"$prefix.fill"
  fi
  fill_time=$(elapsed "$start" "$EPOCHREALTIME")
  unplug_for_test "${plug_options[@]}"
  # A drive whose file system the lie destroyed no longer mounts: that is
  # what either test finds, and f3's check takes no time; ours reads the
  # drive itself for the fill's pads (padcheck --raw).
  if ! plug_for_test "${check_options[@]}"; then
    start=$EPOCHREALTIME
    [[ $tool == ours && -n $loop ]] && "$padcheck" --raw "$loop" >"$prefix.raw" 2>&1
    check_time=$(elapsed "$start" "$EPOCHREALTIME")
    cleanup_drive
    echo "the drive does not mount: ${drive_trouble//$'\n'/ }" >"$prefix.check"
    echo "$fill_time $check_time" >"$prefix.times"
    return 0
  fi
  # The pads' names, as the fill named them, are made before the clock
  # starts: a process for each name cost about 20 ms a check.
  local count last n pad
  local -a pads=()
  if [[ $tool == ours ]]; then
    count=$(sed -n 's/^pads: \([0-9]*\).*/\1/p' "$prefix.fill")
    last=$(sed -n 's/^pads: [0-9]*, \([0-9]*\.pad to \)\{0,1\}\([0-9]*\)\.pad.*/\2/p' "$prefix.fill")
    for ((n = 1; n <= ${count:-0}; n++)); do
      printf -v pad '%0*d.pad' "${#last}" "$n"
      pads+=("$pad")
    done
  fi
  start=$EPOCHREALTIME
  if [[ $tool == ours ]]; then
    (cd fat && "$padcheck" --uncached --summary "${pads[@]}" >"$prefix.check" 2>&1)
    # Where no pad could be read back through the file system, the drive
    # itself is read for them.
    if [[ -n $loop ]] && ! grep -qE '^first damage: ([0-9]+ bytes|none$)' "$prefix.check"; then
      "$padcheck" --uncached --raw "$loop" >"$prefix.raw" 2>&1
    fi
  else
    f3read fat 2>&1 | tr '\r' '\n' >"$prefix.check"
  fi
  check_time=$(elapsed "$start" "$EPOCHREALTIME")
  unplug_for_test --last "${check_options[@]}"
  echo "$fill_time $check_time" >"$prefix.times"
}

# What each test found, and the capacity it names: padcheck's bytes before
# the first damage (all it checked when there is none), or where the drive
# ends or wraps around as padcheck --raw names it where no pad could be
# read through the file system; f3read's "Data OK".
ours_found() {
  local summary first
  if [[ -f $1.raw ]]; then
    echo "padcheck --raw: $(head -n 1 "$1.raw" | sed 's/^[^:]*: //')"
    return
  fi
  grep -m1 '^the drive does not mount' "$1.check" && return
  summary=$(sed -n 's/^summary: //p' "$1.check")
  first=$(sed -n 's/^first damage: //p' "$1.check")
  echo "padcheck: $summary; first damage: ${first:-?}"
}
ours_capacity() {
  local first
  if [[ -f $1.raw ]]; then
    first=$(sed -n 's/^capacity: \([0-9]*\) bytes.*/\1/p' "$1.raw")
    [[ -n $first ]] || { echo none; return; }
    awk -v b="$first" 'BEGIN {printf "%.2f MiB\n", b / 1048576}'
    return
  fi
  grep -q '^the drive does not mount' "$1.check" && { echo none; return; }
  first=$(sed -n 's/^first damage: \([0-9]*\) bytes.*/\1/p' "$1.check")
  [[ -n $first ]] || first=$(sed -n 's/^checked: \([0-9]*\) bytes.*/\1/p' "$1.check")
  awk -v b="${first:-0}" 'BEGIN {printf "%.2f MiB\n", b / 1048576}'
}
f3_found() {
  grep -m1 '^the drive does not mount' "$1.check" && return
  echo "f3read: $(sed -n 's/^ *Data OK: \(.*\) (.*/OK \1/p' "$1.check"), $(sed -n 's/^Data LOST: \(.*\) (.*/LOST \1/p' "$1.check")"
}
f3_capacity() {
  grep -q '^the drive does not mount' "$1.check" && { echo none; return; }
  sed -n 's/^ *Data OK: \([^(]*\) (.*/\1/p' "$1.check"
}

# run_drive NAME: ROUNDS alternating pairs on drive NAME; leaves its lines
# of the table in NAME.result.
run_drive() {
  local name=$1 claimed real rest round first second tool
  read -r _ claimed real rest <<<"$(grep "^$name " <<<"$drive_table")"
  local -a words options=(--size $((claimed * mib)) --real $((real * mib))) bad=()
  read -r -a words <<<"$rest"
  while ((${#words[@]})); do
    if [[ ${words[0]} == +tmpfs ]]; then
      options=(--size "$((claimed * mib))" --tmpfs)
      words=("${words[@]:1}")
    elif [[ ${words[0]} == +bad ]]; then
      bad=(--bad "${words[1]}")
      words=("${words[@]:2}")
    else
      options+=("${words[0]}")
      words=("${words[@]:1}")
    fi
  done
  mkdir "$scratch/$name" && cd "$scratch/$name" || return
  trap cleanup_drive EXIT
  local -a fill_ratios=() check_ratios=() whole_ratios=()
  for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then first=ours second=f3; else first=f3 second=ours; fi
    for tool in "$first" "$second"; do
      one_test "$tool" "$tool.$round" "${options[@]}" -- "${options[@]}" "${bad[@]}" || return
    done
    local ours_fill ours_check f3_fill f3_check
    read -r ours_fill ours_check <"ours.$round.times"
    read -r f3_fill f3_check <"f3.$round.times"
    fill_ratios+=("$(ratio "$ours_fill" "$f3_fill")")
    check_ratios+=("$(ratio "$ours_check" "$f3_check")")
    whole_ratios+=("$(ratio "$(awk -v a="$ours_fill" -v b="$ours_check" 'BEGIN {print a + b}')" \
      "$(awk -v a="$f3_fill" -v b="$f3_check" 'BEGIN {print a + b}')")")
  done
  local ours_whole f3_whole
  ours_whole=$(for ((round = 1; round <= rounds; round++)); do awk '{print $1 + $2}' "ours.$round.times"; done | median)
  f3_whole=$(for ((round = 1; round <= rounds; round++)); do awk '{print $1 + $2}' "f3.$round.times"; done | median)
  {
    echo "$name: claims $claimed MiB, holds $real MiB${rest:+ ($rest)}"
    echo "  ours: $(ours_found "ours.$rounds"); names $(ours_capacity "ours.$rounds")"
    echo "  f3:   $(f3_found "f3.$rounds"); names $(f3_capacity "f3.$rounds")"
    printf '  time: ours %s s, f3 %s s (medians); ours / f3, medians of %d pairs: fill %s, check %s, whole test %s\n' \
      "$ours_whole" "$f3_whole" "$rounds" \
      "$(printf '%s\n' "${fill_ratios[@]}" | median)" \
      "$(printf '%s\n' "${check_ratios[@]}" | median)" \
      "$(printf '%s\n' "${whole_ratios[@]}" | median)"
    # The whole test's ratio of each pair, for the median over all drives.
    printf '%s\n' "${whole_ratios[@]}" >"$scratch/$name.ratios"
  } >"$scratch/$name.result"
}

running=0
for drive in "$@"; do
  (run_drive "$drive") &
  running=$((running + 1))
  if ((running >= ${JOBS:-1})); then wait -n; running=$((running - 1)); fi
done
wait
echo "padfill --size $pad_size then padcheck, against f3write then f3read; $rounds pairs per drive"
for drive in "$@"; do
  if [[ -f "$scratch/$drive.result" ]]; then cat "$scratch/$drive.result"
  else echo "$drive: did not run (see above)"; fi
done
if compgen -G "$scratch/*.ratios" >/dev/null; then
  echo "whole test, ours / f3, median of every pair: $(cat "$scratch"/*.ratios | median)"
fi
