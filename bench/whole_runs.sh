#!/usr/bin/env bash
# Times whole runs of mkpad beside the floor program (N bytes written from one
# hot buffer, no content made), `openssl rand` and `head -c N /dev/urandom`, taking turns in a
# rotating order so that a drifting machine affects every command alike, and
# prints the median wall time of each and the medians of mkpad's per-round
# ratios to the others.
#
# usage: bench/whole_runs.sh BUILD_DIR [ROUNDS] [SIZE ...]
#   BUILD_DIR  a build with -DMKPAD_BUILD_BENCHMARKS=ON (mkpad and bench/floor,
#              the least a program can take to write N bytes)
#   ROUNDS     timed runs of each command per size after one warm-up (default 7)
#   SIZE       byte counts (default 1048576 268435456 1073741824 2147483647)
# The files are written in a scratch folder under BENCH_DIR (default /tmp).
# bench/whole_runs.sh --padcheck BUILD_DIR [ROUNDS] times padcheck instead;
# --adversarial BUILD_DIR [ROUNDS] [SIZE ...] times it on the damage that
# costs it most.
# bench/whole_runs.sh --media BUILD_DIR [ROUNDS] times padcheck on slow
# media, each run from a fresh mount (root, FUSE, loop devices).
# bench/whole_runs.sh --memory BUILD_DIR [SIZE ...] prints peak memory.
# bench/whole_runs.sh --rerun BUILD_DIR [ROUNDS] [SIZE ...] times reruns in
# place: mkpad over its own old pad.txt against the floor.
# IDLE_SECONDS=N starts each run after N seconds of idling (not timed), when
# the virtual machine's host may have taken its free memory back cold.
set -euo pipefail

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# time_pairs ROUNDS NAME CHECK OTHER OTHER_NAME MOST: runs the two commands
# alternately (the order turning each round, the first round only warming
# the file cache) and prints their median times, the median of the per-pair
# ratios and the most that ratio should be.
time_pairs() {
  local rounds=$1 name=$2 check_command=$3 other_command=$4 other_name=$5
  local most=$6 checks="" others="" ratios="" round step start elapsed
  local check other
  for ((round = 0; round <= rounds; round++)); do
    for step in 0 1; do
      # Not timed: what each run must start from (a fresh mount, say).
      [[ -z ${before_each:-} ]] || eval "$before_each"
      start=$EPOCHREALTIME
      if (((step + round) % 2 == 0)); then eval "$check_command" >/dev/null || true
      else eval "$other_command"; fi
      elapsed=$(awk "BEGIN {print $EPOCHREALTIME - $start}")
      (((step + round) % 2 == 0)) && check=$elapsed || other=$elapsed
    done
    ((round == 0)) && continue
    checks+="$check"$'\n' others+="$other"$'\n'
    ratios+="$(awk "BEGIN {print $check / $other}")"$'\n'
  done
  printf '%-22s %9.3fs %9.3fs  %-10s %8.2f %6s\n' "$name" \
    "$(printf '%s' "$checks" | median)" "$(printf '%s' "$others" | median)" \
    "($other_name)" "$(printf '%s' "$ratios" | median)" "${most:--}"
}

# padcheck beside a command that only reads the same bytes, run alternately,
# files warm in the page cache: an intact 1 GiB pad, the same through a
# pipe, the pad damaged in its first bytes, a quarter-capacity wrap-around
# and a 1-byte deletion at 10% (both mapped), and 256 MiB of random data.
if [[ ${1:-} == --padcheck ]]; then
  build=$(cd "$2" && pwd)
  rounds=${3:-7}
  [[ -x $build/mkpad && -x $build/padcheck ]] || { echo "build $build lacks mkpad or padcheck" >&2; exit 2; }
  scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/padcheck-bench.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
  "$build/mkpad" 1073741824 >/dev/null
  mv pad.txt intact.pad
  cp intact.pad damaged.pad
  printf '\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377' |
    dd of=damaged.pad conv=notrunc 2>/dev/null
  tail -c 268435456 intact.pad >quarter
  cat quarter quarter quarter quarter >wrap.pad
  rm quarter
  { head -c 107374182 intact.pad; tail -c +107374184 intact.pad; } >deleted.pad
  head -c 268435456 /dev/urandom >random.bin
  # Written back before any timing: the kernel's writeback of 4 GiB would
  # otherwise take a core from whichever command runs meanwhile.
  sync
  padcheck=$build/padcheck
  printf '%-22s %10s %10s  %-10s %8s %6s\n' case padcheck other "" ratio most
  time_pairs "$rounds" intact "$padcheck intact.pad" "cat intact.pad >/dev/null" cat 1.5
  time_pairs "$rounds" pipe "cat intact.pad | $padcheck -" "cat intact.pad | cat >/dev/null" "cat | cat" 1.5
  time_pairs "$rounds" "wrap --map" "$padcheck --map wrap.pad" "cat wrap.pad >/dev/null" cat 3
  time_pairs "$rounds" "deleted --map" "$padcheck --map deleted.pad" "cat deleted.pad >/dev/null" cat 3
  time_pairs "$rounds" damaged "$padcheck damaged.pad" "md5sum damaged.pad >/dev/null" md5sum ""
  time_pairs "$rounds" random "$padcheck random.bin" "md5sum random.bin >/dev/null" md5sum 0.5
  exit 0
fi

# padcheck on slow media beside dd bs=1M reading the same file, alternately,
# each run from a fresh mount with the page cache dropped: a 256 MiB pad and
# a 128 MiB one dense with damage (mapped) on FAT32 through fusefat on a
# loop device, and a 64 MiB pad on a FUSE drive
# that reads at 20 MB/s (tests/fake_drive, in a build with the tests).
#   bench/whole_runs.sh --media BUILD_DIR [ROUNDS]
if [[ ${1:-} == --media ]]; then
  build=$(cd "$2" && pwd)
  rounds=${3:-5}
  fake_drive=$build/tests/fake_drive/fake_drive
  for tool in "$build/mkpad" "$build/padcheck" "$fake_drive"; do
    [[ -x $tool ]] || { echo "not built: $tool" >&2; exit 2; }
  done
  for tool in fusefat mkfs.vfat losetup fusermount3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
  done
  scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/padcheck-media.XXXXXX")
  loop='' drive_pid=''
  unmount() { if mountpoint -q "$1"; then fusermount3 -u "$1" || umount -l "$1"; fi; }
  cleanup() {
    unmount "$scratch/fat"
    unmount "$scratch/drive"
    # The drive has ended already when its last unmount stopped it: its
    # kill fails, and the loop device must still be let go.
    [[ -z $drive_pid ]] || { kill "$drive_pid"; wait "$drive_pid"; } 2>/dev/null || true
    [[ -z $loop ]] || losetup -d "$loop"
    rm -rf "$scratch"
  }
  trap cleanup EXIT
  cd "$scratch"
  mkdir fat drive
  truncate -s 600M fat.img
  mkfs.vfat -F 32 fat.img >/dev/null
  loop=$(losetup --find --show fat.img)
  fresh_fat() {
    unmount fat
    sync
    echo 3 >/proc/sys/vm/drop_caches
    fusefat -o ro "$loop" fat >/dev/null 2>&1
  }
  fusefat -o rw+ "$loop" fat >/dev/null 2>&1
  (cd fat && "$build/mkpad" 268435456 >/dev/null)
  # Dense damage: every byte 1 of a 128 MiB pad made 2.
  "$build/mkpad" 134217728 >/dev/null
  tr '\001' '\002' <pad.txt >fat/dense.pad
  unmount fat
  "$build/mkpad" 67108864 >/dev/null
  mv pad.txt store
  # The drive reads at 20 MB/s; its store is written once, at full speed.
  fresh_drive() {
    unmount drive
    [[ -z $drive_pid ]] || wait "$drive_pid" 2>/dev/null
    sync
    echo 3 >/proc/sys/vm/drop_caches
    "$fake_drive" --size 67108864 --real 67108864 --throttle 20000000 store \
      drive >/dev/null 2>&1 &
    drive_pid=$!
    until mountpoint -q drive; do sleep 0.05; done
  }
  padcheck=$build/padcheck
  printf '%-22s %10s %10s  %-10s %8s %6s\n' case padcheck other "" ratio most
  before_each=fresh_fat time_pairs "$rounds" "fusefat 256 MiB" \
    "$padcheck fat/pad.txt" "dd if=fat/pad.txt of=/dev/null bs=1M 2>/dev/null" \
    "dd bs=1M" 1.1
  before_each=fresh_fat time_pairs "$rounds" "fusefat dense --map" \
    "$padcheck --map fat/dense.pad" \
    "dd if=fat/dense.pad of=/dev/null bs=1M 2>/dev/null" "dd bs=1M" 3
  before_each=fresh_drive time_pairs "$rounds" "20 MB/s 64 MiB" \
    "$padcheck drive/image" "dd if=drive/image of=/dev/null bs=1M 2>/dev/null" \
    "dd bs=1M" 1.05
  exit 0
fi

# The damage that costs padcheck most, from bench/adversarial_pad, at each
# SIZE (default 16, 64 and 256 MiB): padcheck --map beside md5sum of the same
# file, alternately, files warm in the page cache, and padcheck's time per
# MiB, which should not grow with the size. Then 1 GiB of random bytes
# behind a 1 MiB pad.
#   bench/whole_runs.sh --adversarial BUILD_DIR [ROUNDS] [SIZE ...]
if [[ ${1:-} == --adversarial ]]; then
  build=$(cd "$2" && pwd)
  rounds=${3:-5}
  shift $(($# < 3 ? $# : 3))
  sizes=("$@")
  [[ ${#sizes[@]} -gt 0 ]] || sizes=(16777216 67108864 268435456)
  make_file=$build/bench/adversarial_pad
  [[ -x $build/padcheck && -x $make_file ]] || { echo "build $build lacks padcheck or bench/adversarial_pad (-DMKPAD_BUILD_BENCHMARKS=ON)" >&2; exit 2; }
  scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/padcheck-adversarial.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
  padcheck=$build/padcheck
  # kind @ the most padcheck --map should take beside md5sum: 3 where the
  # ranges are shorter than 512 bytes (each its own origin), else 1
  kinds=(runs:13@3 runs:64@3 runs:512@1 runs:4096@1 alternate@1 seeds@3 cut@3 tail@1
    reversed@1 spaced:100@3)
  printf '%-22s %10s %10s  %-10s %8s %6s\n' case padcheck other "" ratio most
  for size in "${sizes[@]}"; do
    for entry in "${kinds[@]}"; do
      kind=${entry%@*}
      "$make_file" "$kind" "$size" file.bin
      sync
      time_pairs "$rounds" "$kind $((size >> 20)) MiB" \
        "$padcheck --map file.bin" "md5sum file.bin >/dev/null" md5sum "${entry#*@}"
    done
  done
  "$make_file" behind:1048576 $((1073741824 + 1048576)) file.bin
  sync
  time_pairs "$rounds" "1 GiB behind a pad" "$padcheck --map file.bin" \
    "md5sum file.bin >/dev/null" md5sum 1
  exit 0
fi

# Peak memory of whole runs (/usr/bin/time's maximum resident set), each
# size once in the scratch folder and once on tmpfs (/dev/shm) inside a
# memory cgroup of its own, whose peak counts the tmpfs file as well; beside
# them the peak of a run that makes no content (a negative size), the
# program's own start-up.
if [[ ${1:-} == --memory ]]; then
  build=$(cd "$2" && pwd)
  shift 2
  sizes=("$@")
  [[ ${#sizes[@]} -gt 0 ]] || sizes=(1048576 268435456 1073741824 2147483647)
  scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/mkpad-memory.XXXXXX")
  shm=$(mktemp -d /dev/shm/mkpad-memory.XXXXXX)
  trap 'rm -rf "$scratch" "$shm"' EXIT
  peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
  cgroup=""
  v1=$(awk -F: '$2 == "memory" {print $3}' /proc/self/cgroup)
  if [[ -n "$v1" ]] && mkdir "/sys/fs/cgroup/memory${v1%/}/mkpad-bench-$$" 2>/dev/null; then
    cgroup=/sys/fs/cgroup/memory${v1%/}/mkpad-bench-$$
    trap 'rm -rf "$scratch" "$shm"; rmdir "$cgroup"' EXIT
  fi
  echo "start-up (mkpad -5): $(cd "$scratch" && peak_kib "$build/mkpad" -5) KiB"
  printf '%12s %16s %16s %22s\n' bytes "disk RSS KiB" "tmpfs RSS KiB" "tmpfs cgroup peak KiB"
  for size in "${sizes[@]}"; do
    disk=$(cd "$scratch" && rm -f pad.txt && peak_kib "$build/mkpad" "$size")
    rm -f "$scratch/pad.txt"
    tmpfs=$(cd "$shm" && rm -f pad.txt && peak_kib "$build/mkpad" "$size")
    rm -f "$shm/pad.txt"
    group=n/a
    if [[ -n $cgroup ]]; then
      echo 0 >"$cgroup/memory.max_usage_in_bytes"
      (cd "$shm" && echo $BASHPID >"$cgroup/cgroup.procs" && exec "$build/mkpad" "$size" >/dev/null)
      group=$(($(cat "$cgroup/memory.max_usage_in_bytes") / 1024))
      rm -f "$shm/pad.txt"
    fi
    printf '%12s %16s %16s %22s\n' "$size" "$disk" "$tmpfs" "$group"
  done
  exit 0
fi

# Reruns in place, as users rerun mkpad in the same folder: mkpad N over the
# pad.txt of its previous run, beside the floor (which removes and recreates
# its file), each in a folder of its own, in pairs whose order turns each
# round. Prints the median times and the median of the per-pair ratios.
if [[ ${1:-} == --rerun ]]; then
  build=$(cd "$2" && pwd)
  rounds=${3:-7}
  shift $(($# >= 3 ? 3 : 2))
  sizes=("$@")
  [[ ${#sizes[@]} -gt 0 ]] || sizes=(16777216 268435456 1073741824)
  [[ -x $build/mkpad && -x $build/bench/floor ]] || { echo "build $build lacks mkpad or bench/floor" >&2; exit 2; }
  scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/mkpad-rerun.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  mkdir "$scratch/mkpad" "$scratch/floor"
  printf '%12s %10s %10s %8s %8s %8s\n' bytes mkpad floor ratio lowest highest
  for size in "${sizes[@]}"; do
    mkpads="" floors="" ratios=""
    # Round 0 leaves each command's first file behind and is not counted.
    for ((round = 0; round <= rounds; round++)); do
      for step in 0 1; do
        sync
        if (((step + round) % 2 == 0)); then
          start=$EPOCHREALTIME
          (cd "$scratch/mkpad" && exec "$build/mkpad" "$size" >/dev/null)
          mkpad_time=$(awk "BEGIN {print $EPOCHREALTIME - $start}")
        else
          start=$EPOCHREALTIME
          (cd "$scratch/floor" && exec "$build/bench/floor" "$size")
          floor_time=$(awk "BEGIN {print $EPOCHREALTIME - $start}")
        fi
      done
      ((round == 0)) && continue
      mkpads+="$mkpad_time"$'\n' floors+="$floor_time"$'\n'
      ratios+="$(awk "BEGIN {print $mkpad_time / $floor_time}")"$'\n'
    done
    printf '%12s %9.4fs %9.4fs %8.2f %8.2f %8.2f\n' "$size" \
      "$(printf '%s' "$mkpads" | median)" "$(printf '%s' "$floors" | median)" \
      "$(printf '%s' "$ratios" | median)" \
      "$(printf '%s' "$ratios" | sort -g | head -1)" \
      "$(printf '%s' "$ratios" | sort -g | tail -1)"
  done
  exit 0
fi

build=$(cd "$1" && pwd)
rounds=${2:-7}
shift $(($# >= 2 ? 2 : 1))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1048576 268435456 1073741824 2147483647)
mkpad=$build/mkpad
floor=$build/bench/floor
[[ -x $mkpad && -x $floor ]] || { echo "build $build lacks mkpad or bench/floor" >&2; exit 2; }
scratch=$(mktemp -d "${BENCH_DIR:-/tmp}/mkpad-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
idle=${IDLE_SECONDS:-0}

names=(mkpad floor "openssl rand" "head urandom")
run_command() {  # index size
  case $1 in
    0) "$mkpad" "$2" >/dev/null ;;
    1) "$floor" "$2" ;;
    2) openssl rand -out rand.bin "$2" ;;
    3) head -c "$2" /dev/urandom >urandom.bin ;;
  esac
}

ratio() { awk "BEGIN {print $1 / $2}"; }

printf '%12s %14s %14s %14s %14s %8s %8s %8s\n' bytes "${names[@]}" \
  "/floor" "/openssl" "/head"
for size in "${sizes[@]}"; do
  declare -a times=("" "" "" "")
  declare -a ratios=("" "" "" "")
  for ((round = 0; round <= rounds; round++)); do
    declare -a took=()
    # The order turns each round: a command that follows one which freed
    # much memory finds it warm, and each should have that place as often.
    for step in 0 1 2 3; do
      i=$(((step + round) % 4))
      rm -f pad.txt rand.bin urandom.bin
      sync
      ((idle == 0)) || sleep "$idle"
      start=$EPOCHREALTIME
      run_command "$i" "$size"
      end=$EPOCHREALTIME
      took[i]=$(awk "BEGIN {print $end - $start}")
    done
    # The first round warms the caches and is not counted.
    ((round == 0)) && continue
    for i in 0 1 2 3; do
      times[i]+="${took[i]}"$'\n'
      ratios[i]+="$(ratio "${took[0]}" "${took[i]}")"$'\n'
    done
  done
  medians=()
  for i in 0 1 2 3; do medians+=("$(printf '%s' "${times[i]}" | median)"); done
  printf '%12s %13.3fs %13.3fs %13.3fs %13.3fs %8.2f %8.2f %8.2f\n' "$size" \
    "${medians[@]}" \
    "$(printf '%s' "${ratios[1]}" | median)" \
    "$(printf '%s' "${ratios[2]}" | median)" \
    "$(printf '%s' "${ratios[3]}" | median)"
done
rm -f pad.txt rand.bin urandom.bin
