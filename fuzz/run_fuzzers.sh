#!/usr/bin/env bash
# Builds the fuzzers into BUILD_DIR and runs each for SECONDS (default 60),
# two side by side at a time, on a scratch copy of the seed corpus, so that
# the committed corpus stays as it is. Exits non-zero when a fuzzer crashes
# or finds a mismatch; the reproducer (libFuzzer's artefacts) is left in the
# scratch directory under TMPDIR, which is removed when every fuzzer passed.
#
#   fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build_dir=$1
seconds=${2:-60}
fuzz_dir=$(cd "$(dirname "$0")" && pwd)

cmake -S "$fuzz_dir" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build_dir" -j2 >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mkpad-fuzz.XXXXXX")
echo "scratch directory: $scratch"

# Runs one fuzzer; its result goes to $scratch/FUZZER/result.
run_fuzzer() {  # FUZZER
  local fuzzer=$1 corpus="$scratch/$1/corpus" log="$scratch/$1/log" options=()
  mkdir -p "$corpus" "$scratch/$fuzzer/artifacts"
  cp "$fuzz_dir/corpus/$fuzzer/"* "$corpus/"
  if [[ -f "$fuzz_dir/$fuzzer.dict" ]]; then
    options=(-dict="$fuzz_dir/$fuzzer.dict")
  fi
  # The check fuzzer's input is a header and up to 16 records: all of them
  # from the start, not grown a byte at a time from the seeds' few.
  if [[ $fuzzer == check ]]; then
    options+=(-max_len=199 -len_control=0)
  fi
  if "$build_dir/${fuzzer}_fuzzer" "${options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$scratch/$fuzzer/artifacts/" -print_final_stats=1 \
      "$corpus" >"$log" 2>&1; then
    echo ok >"$scratch/$fuzzer/result"
  else
    echo FAILED >"$scratch/$fuzzer/result"
  fi
}

# Each fuzzer is one process on one core: a pair runs side by side on the
# two cores, then the next pair.
pairs=("size_reader command_tail" "check check_bytes")
fuzzers=()
for pair in "${pairs[@]}"; do
  for fuzzer in $pair; do
    fuzzers+=("$fuzzer")
    run_fuzzer "$fuzzer" &
  done
  wait
done

status=0
for fuzzer in "${fuzzers[@]}"; do
  corpus="$scratch/$fuzzer/corpus"
  log="$scratch/$fuzzer/log"
  result=$(cat "$scratch/$fuzzer/result" 2>/dev/null || echo FAILED)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  files=$(find "$corpus" -type f | wc -l)
  echo "$fuzzer: $result, ${execs:-?} executions, corpus $files files"
  if [[ $result == FAILED ]]; then
    status=1
    grep -E 'mismatch|command tail:|ERROR|SUMMARY|exact:|oracle:|^  (file|stream|input)' \
      "$log" | head -20 || true
    ls "$scratch/$fuzzer/artifacts/"
  fi
done
((status)) || rm -rf "$scratch"
exit $status
