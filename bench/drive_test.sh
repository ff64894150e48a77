#!/usr/bin/env bash
# A drive test beside f3, the peer its users know: padfill then padcheck
# against f3write then f3read, on two tmpfs mounts of the same size, in
# alternating rounds (the order turning each round). Prints each round's
# seconds, what each tool found, and the medians of the per-round ratios
# padfill/f3write, padcheck/f3read and of the whole test.
#
# usage: bench/drive_test.sh BUILD [ROUNDS] [MIB]
#   BUILD   a build folder with padfill and padcheck
#   ROUNDS  rounds of both tests (default 5)
#   MIB     the size of each tmpfs (default 1024)
# Needs root (to mount) and f3 (Debian's package f3).
set -euo pipefail
build=$(cd "${1:?usage: drive_test.sh BUILD [ROUNDS] [MIB]}" && pwd)
rounds=${2:-5} mib=${3:-1024}
for tool in "$build/padfill" "$build/padcheck"; do
  [[ -x $tool ]] || { echo "drive_test.sh: no $tool" >&2; exit 2; }
done
command -v f3write >/dev/null && command -v f3read >/dev/null ||
  { echo "drive_test.sh: no f3write or f3read (apt install f3)" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/drive_test.XXXXXX")
cleanup() {
  umount "$scratch/ours" "$scratch/f3" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/ours" "$scratch/f3"
mount -t tmpfs -o "size=${mib}m" tmpfs "$scratch/ours"
mount -t tmpfs -o "size=${mib}m" tmpfs "$scratch/f3"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Each test on an emptied drive: the fill, then the check, timed apart.
ours() {
  rm -f "$scratch/ours"/*
  local start filled checked
  start=$(now)
  "$build/padfill" "$scratch/ours" >"$scratch/fill.txt"
  filled=$(now)
  local pads
  pads=$(sed -n 's/^pads: 0*//p' "$scratch/ours/padfill.lst")
  (cd "$scratch/ours" &&
    "$build/padcheck" --summary $(seq -f %04g.pad 1 "$pads") >"$scratch/check.txt") || true
  checked=$(now)
  ours_fill=$(seconds "$start" "$filled") ours_check=$(seconds "$filled" "$checked")
  ours_found=$(grep -E '^(summary|first damage):' "$scratch/check.txt" | paste -sd ';')
}
theirs() {
  rm -f "$scratch/f3"/*
  local start filled checked
  start=$(now)
  f3write "$scratch/f3" >"$scratch/f3write.txt"
  filled=$(now)
  f3read "$scratch/f3" >"$scratch/f3read.txt"
  checked=$(now)
  f3_fill=$(seconds "$start" "$filled") f3_check=$(seconds "$filled" "$checked")
  f3_found=$(grep -E 'Data (OK|LOST)' "$scratch/f3read.txt" | tr -s ' ' | paste -sd ';')
}

ratios_fill=() ratios_check=() ratios_whole=()
printf '%-5s %9s %9s %9s %9s  %s\n' round padfill padcheck f3write f3read found
for ((round = 1; round <= rounds; round++)); do
  if ((round % 2)); then ours; theirs; else theirs; ours; fi
  printf '%-5s %9s %9s %9s %9s  %s | %s\n' "$round" "$ours_fill" "$ours_check" \
    "$f3_fill" "$f3_check" "$ours_found" "$f3_found"
  ratios_fill+=("$(awk -v a="$ours_fill" -v b="$f3_fill" 'BEGIN { print a / b }')")
  ratios_check+=("$(awk -v a="$ours_check" -v b="$f3_check" 'BEGIN { print a / b }')")
  ratios_whole+=("$(awk -v a="$ours_fill" -v b="$ours_check" -v c="$f3_fill" -v d="$f3_check" \
    'BEGIN { print (a + b) / (c + d) }')")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "median ratios on ${mib} MiB of tmpfs, $rounds rounds:" \
  "padfill/f3write $(median "${ratios_fill[@]}")," \
  "padcheck/f3read $(median "${ratios_check[@]}")," \
  "whole test $(median "${ratios_whole[@]}")"
