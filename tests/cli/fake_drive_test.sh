#!/usr/bin/env bash
# Drives that hold less than they claim, end to end. fake_drive (a FUSE
# program, tests/fake_drive) presents an image of 256 MiB kept in 64 MiB,
# which drops the writes past those (read back as zeros, or as 0xFF) or
# wraps them around; beside them, an honest image of 256 MiB. Each case puts
# a loop device on its image, makes FAT32 on it, fills it with pads of 4 MiB
# by mkpad alone, as the manual pages had it before padfill (one pad per
# numbered folder until mkpad fails on the full drive), unplugs it (unmounts
# it, detaches the loop device, ends the fake drive), plugs it in again and
# checks every pad written, in the order written, with padcheck. The lying
# drives must show damage no more than one pad past their real size; the
# honest one none. Needs root, FUSE and loop devices.
# usage: fake_drive_test.sh [--list | --case NAME] MKPAD PADCHECK [FAKE_DRIVE]
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"
take_drive_tools mkpad "$@"

claimed=$((256 << 20)) real=$((64 << 20)) pad_size=$((4 << 20))

# drive_case KIND: an honest drive, or one that drops the writes past its
# real size and reads back zeros or ones there, or one that wraps around.
drive_case() {
  local kind=$1 why
  why=$(missing_for_drive)
  [[ -z "$why" ]] || { skip "$why"; return; }
  local real_size=$real
  local -a options=()
  case $kind in
    honest) real_size=$claimed ;;
    ones) options=(--ones) ;;
    wrap) options=(--wrap) ;;
  esac
  trap cleanup_drive EXIT
  trap 'exit 130' INT TERM
  plug_drive --format --size "$claimed" --real "$real_size" "${options[@]}"
  case $? in
    0) ;;
    1) skip "$drive_trouble"; return ;;
    *) fail "$drive_trouble"; return ;;
  esac

  # The fill by mkpad alone, as the manual pages gave it: a pad per
  # numbered folder until mkpad (or mkdir) fails on the full drive; a last
  # pad left empty goes. The pads written are kept in that order.
  local n=1 folder
  local -a written=()
  local filled=0 started=$SECONDS
  while folder=$(printf %04d "$n") && mkdir "fat/$folder" &&
    (cd "fat/$folder" && "$mkpad" "$pad_size" >>../../mkpad.out 2>../../mkpad.err); do
    written+=("$folder/pad.txt")
    filled=$((filled + pad_size))
    n=$((n + 1))
  done
  # Counted as written, not as the file system now lists them: a drive that
  # wraps around may already have lost the earlier ones.
  local last
  last=$(stat -c %s "fat/$folder/pad.txt" 2>/dev/null) || last=0
  if ((last > 0)); then
    written+=("$folder/pad.txt")
    filled=$((filled + last))
  else
    rm -rf "fat/$folder"
  fi
  echo "  filled ${#written[@]} pads, $filled bytes, in $((SECONDS - started)) s; the last mkpad: $(cat mkpad.err)"
  # The honest drive took what it claims, less the file system's own space.
  # A lying drive keeps none of the file system's own entries written past
  # what it holds (a wrapping one overwrites its tables too): once one is
  # read back from the drive rather than from the cache, which under memory
  # pressure may be soon, the fill ends ("file not found"), but only past
  # what the drive really holds.
  local least=$((claimed * 9 / 10))
  [[ $kind == honest ]] || least=$((real + pad_size))
  ((filled >= least)) ||
    fail "the fill stopped at $filled bytes of $claimed: $(cat mkpad.err)"

  # Nothing cached anywhere between the writes and the check.
  unplug_drive
  plug_drive --size "$claimed" --real "$real_size" "${options[@]}" ||
    { fail "cannot plug the drive in again: $drive_trouble"; return; }

  started=$SECONDS
  (cd fat && "$padcheck" --uncached --summary "${written[@]}" >../check.out 2>../check.err)
  local status=$?
  sed -n '/^$/,$p' check.out >summary
  echo "  padcheck took $((SECONDS - started)) s, exit code $status; its summary:"
  sed '1d; s/^/    /' summary
  local files first before
  files=$(sed -n 's/^summary: \([0-9]*\) files, .*/\1/p' summary)
  expect_eq "files in the summary" "${#written[@]}" "$files"
  first=$(sed -n 's/^first damage: //p' summary)
  if [[ $kind == honest ]]; then
    expect_eq "exit code" 0 "$status"
    expect_eq "summary" "summary: $files files, $files intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" \
      "$(sed -n '/^summary: /p' summary)"
    expect_eq "intact bytes" "$filled" "$(sed -n 's/^intact: \([0-9]*\) bytes .*/\1/p' summary)"
    expect_eq "first damage" none "$first"
  else
    ((status != 0)) || fail "padcheck found every pad intact"
    before=${first%% bytes *}
    if [[ ! $before =~ ^[0-9]+$ ]]; then
      fail "no first damage: [$first]"
    elif ((before > real + pad_size)); then
      fail "first damage after $before bytes, more than a pad past the $real bytes held"
    fi
  fi
}

add_case honest drive_case honest
add_case drops_writes_reads_zeros drive_case zeros
add_case drops_writes_reads_ones drive_case ones
add_case wraps_around drive_case wrap

run_cases
