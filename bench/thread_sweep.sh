#!/usr/bin/env bash
# From which size do threads pay? Times whole runs of bench/threads_run with
# the generator on one thread (A) and on one thread per core (B), in
# alternating pairs (the first of each pair alternates too), and prints per
# size the median times and the median of the per-pair ratios B/A. A ratio
# below 1 means the threads paid.
#
# usage: bench/thread_sweep.sh BUILD_DIR [PAIRS] [SIZE ...]
#   BUILD_DIR  a build with -DMKPAD_BUILD_BENCHMARKS=ON
#   PAIRS      timed pairs per size after one warm-up pair (default 11)
#   SIZE       byte counts (default 1 MiB to 64 MiB)
# The files are written in a scratch folder under BENCH_DIR (default /tmp).
set -euo pipefail

build=$(cd "$1" && pwd)
pairs=${2:-11}
shift $(($# >= 2 ? 2 : 1))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || for mib in 1 2 3 4 6 8 12 16 24 32 48 64; do
  sizes+=($((mib << 20)))
done
run=$build/bench/threads_run
[[ -x $run ]] || { echo "build $build lacks bench/threads_run" >&2; exit 2; }
cores=$(nproc)
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/mkpad-sweep.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

timed() {  # threads size: prints the wall seconds of one run
  rm -f pad.txt
  sync
  local start=$EPOCHREALTIME
  "$run" "$2" "$1"
  local end=$EPOCHREALTIME
  awk "BEGIN {print $end - $start}"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

printf '%12s %12s %12s %10s\n' bytes "1 thread" "$cores threads" "ratio"
for size in "${sizes[@]}"; do
  one="" many="" ratios=""
  for ((pair = 0; pair <= pairs; pair++)); do
    if ((pair % 2)); then
      b=$(timed "$cores" "$size"); a=$(timed 1 "$size")
    else
      a=$(timed 1 "$size"); b=$(timed "$cores" "$size")
    fi
    ((pair == 0)) && continue  # the warm-up pair
    one+="$a"$'\n' many+="$b"$'\n'
    ratios+="$(awk "BEGIN {print $b / $a}")"$'\n'
  done
  printf '%12s %11.4fs %11.4fs %10.3f\n' "$size" \
    "$(printf '%s' "$one" | median)" "$(printf '%s' "$many" | median)" \
    "$(printf '%s' "$ratios" | median)"
done
