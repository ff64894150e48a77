#!/usr/bin/env bash
# The fake drives users meet, each found by a fill and a check. Each case
# starts fake_drive (tests/fake_drive) with one lie, puts a loop device on
# its image and FAT32 (or exFAT) on that, fills it with padfill until it is
# full, unplugs it (the file system unmounted, the loop device detached,
# the fake drive ended), plugs it in again and checks the fill with
# padcheck DIR, which takes the pads from the fill's record. Its summary is
# printed, and must show:
#   honest            every pad intact, every byte written, none lost
#   drops (zeros, 0xFF, stale bytes, garbage, and a drive that holds three
#   quarters of its claim)
#                     the capacity exactly where the drive's real size
#                     ends (the bytes before it are the last the store
#                     holds), every pad past it damaged or lost
#   wraps around      damage within a pad of the real size
#   lying cache       the first damage no later than a pad past where the
#                     writes that never reached the store begin; a pad
#                     whose directory entry shrank damaged or lost
#   failing sectors   the pads that hold the sectors named, on the map too,
#                     all others intact; on exFAT, which passes EIO on
#                     where fusefat does not, each sector mapped as
#                     unreadable at its offset in its pad
# The honest, dropping, wrapping and failing drives are then read as a
# whole by padcheck --raw on the loop device, which finds the fill's pads
# by their own bytes, whatever is left of the file system, and must name
# the real size to the byte: where the drive wraps around, or where the
# bytes it kept end; on the honest drive, its pads where written, to its
# end; on the failing one, that too, and its failing sectors.
# In every case the fill's lines add up: data ok and data lost make the
# bytes written, which are padfill's (unless the lying cache took the
# record's last write, which the check then tells), and the capacity is the
# first damage.
# Needs root, FUSE and loop devices.
# usage: drive_zoo_test.sh [--list | --case NAME] PADFILL PADCHECK [FAKE_DRIVE]
set -u

# shellcheck source=case_lib.sh
source "$(dirname "$0")/case_lib.sh"
# shellcheck source=drive_lib.sh
source "$(dirname "$0")/drive_lib.sh"
take_drive_tools padfill "$@"

mib=$((1 << 20)) pad_size=$((8 << 20)) cache_size=$((8 << 20))

# fill_drive: padfill's fill of fat/ with pads of $pad_size; sets $filled
# (the bytes it wrote) and written (the pads' names, in the order written),
# both from its report.
fill_drive() {
  "$padfill" --size "$pad_size" fat >fill.out 2>fill.err
  fill_status=$?
  filled=$(sed -n 's/^written: \([0-9]*\) bytes .*/\1/p' fill.out)
  local count last
  count=$(sed -n 's/^pads: \([0-9]*\).*/\1/p' fill.out)
  last=$(sed -n 's/^pads: [0-9]*, [0-9]*\.pad to \([0-9]*\)\.pad.*/\1/p' fill.out)
  [[ $filled =~ ^[0-9]+$ && $count =~ ^[1-9][0-9]*$ ]] ||
    { fail "no report of the fill (exit code $fill_status): $(cat fill.out fill.err)"; return 1; }
  ((count == 1)) && last=$(sed -n 's/^pads: 1, \([0-9]*\)\.pad.*/\1/p' fill.out)
  written=()
  local n
  for ((n = 1; n <= count; n++)); do written+=("$(printf '%0*d.pad' "${#last}" "$n")"); done
}

# check_drive: padcheck's check of the fill in fat/ (the pads named as ls
# lists them, and mapped); sets $status and leaves its summary in the file
# summary, the pads the drive lists with their sizes in listed.
check_drive() {
  (cd fat && stat -c '%n %s' -- [0-9]*.pad >../listed 2>/dev/null)
  (cd fat && "$padcheck" --uncached --map . >../check.out 2>../check.err)
  status=$?
  sed -n '/^$/,$p' check.out | sed 1d >summary
}

# gib BYTES: "0.25", as the summaries give GiB, rounded down.
gib() { awk -v b="$1" 'BEGIN { printf "%d.%02d", int(b / 2^30), int(b % 2^30 * 100 / 2^30) }'; }

# check_raw_drive: padcheck --raw on the loop device, its output printed,
# its exit code and capacity line checked against what the drive is.
check_raw_drive() {
  local started=$SECONDS raw_status capacity_line
  "$padcheck" --uncached --raw "$loop" >raw.out 2>raw.err
  raw_status=$?
  echo "  padcheck --raw took $((SECONDS - started)) s, exit code $raw_status:"
  sed 's/^/    /' raw.out raw.err
  capacity_line=$(sed -n 's/^capacity: //p' raw.out)
  local of_claimed="of $claimed bytes ($(gib "$claimed") GiB) read"
  case $expect in
    intact)
      expect_eq "padcheck --raw's exit code" 0 "$raw_status"
      local held=${capacity_line%% bytes *}
      [[ $held =~ ^[0-9]+$ ]] && ((held >= filled && held <= claimed)) ||
        fail "padcheck --raw's capacity: [$capacity_line], not the $filled bytes written or more"
      expect_eq "padcheck --raw's capacity" \
        "$held bytes ($(gib "$held") GiB) $of_claimed: the fill's bytes reach to within a pad of the end" \
        "$capacity_line"
      ;;
    cut)
      expect_eq "padcheck --raw's exit code" 1 "$raw_status"
      expect_eq "padcheck --raw's capacity" \
        "$real bytes ($(gib "$real") GiB) $of_claimed: the fill's bytes end there, more than a pad before the end: writes past them were lost, or the fill stopped there" \
        "$capacity_line"
      ;;
    bad)
      # The failing sectors (read by the page, through the loop device)
      # said on standard error, the pads found around them.
      expect_eq "padcheck --raw's exit code" 1 "$raw_status"
      local unreadable first_at
      unreadable=$(sed -n 's/^padcheck: [^:]*: \([0-9]*\) bytes unreadable, the first at offset \([0-9]*\)$/\1 \2/p' raw.err)
      read -r unreadable first_at <<<"$unreadable"
      [[ $unreadable =~ ^[0-9]+$ ]] && ((unreadable >= 1024 && unreadable <= 2 * 4096 &&
        first_at <= ${ranges[0]%:*} && first_at + 4096 > ${ranges[0]%:*})) ||
        fail "padcheck --raw's unreadable bytes: [$(cat raw.err)], not the sectors at ${ranges[*]}"
      [[ $capacity_line == *": the fill's bytes reach to within a pad of the end" ]] ||
        fail "padcheck --raw's capacity: [$capacity_line]"
      ;;
    wrap)
      expect_eq "padcheck --raw's exit code" 1 "$raw_status"
      expect_eq "padcheck --raw's capacity" \
        "$real bytes ($(gib "$real") GiB) $of_claimed: the drive wraps around, offset x holding what was written at x mod $real" \
        "$capacity_line"
      ;;
  esac
}

# summary_value KEY: the value of "KEY: value" in the summary.
summary_value() { sed -n "s/^$1: //p" summary; }

# bytes_of KEY: the bytes that "KEY: N bytes (...)..." begins with.
bytes_of() { summary_value "$1" | sed -n 's/^\([0-9]*\) bytes .*/\1/p'; }

# The map line for COUNT pads, each '.' but those at the indexes given
# (from 0), which are MARK.
map_of() {  # count mark index...
  local count=$1 mark=$2 map index
  shift 2
  map=$(printf '%*s' "$count" '' | tr ' ' .)
  for index in "$@"; do map=${map:0:index}$mark${map:index+1}; done
  echo "$map"
}

# What every summary of a fill must hold, whatever the drive: the five
# lines of the fill, data ok and data lost adding up to the bytes written
# (padfill's own count, where the record survived the drive), a character
# of the map for each pad, and the capacity where the first damage is.
expect_fill_lines() {
  local written_bytes ok lost capacity key
  for key in "data ok" "data lost" capacity "read speed" map; do
    grep -q "^$key: " summary || fail "no $key line in the summary"
  done
  written_bytes=$(summary_value capacity | sed -n 's/.*, of \([0-9]*\) bytes .* written;.*/\1/p')
  ok=$(bytes_of "data ok") lost=$(bytes_of "data lost") capacity=$(bytes_of capacity)
  [[ $written_bytes =~ ^[0-9]+$ && $ok =~ ^[0-9]+$ && $lost =~ ^[0-9]+$ ]] ||
    { fail "the fill's lines do not read: $(tail -n 5 summary)"; return; }
  expect_eq "data ok and data lost" "$written_bytes" $((ok + lost))
  [[ -n $record_stale ]] || expect_eq "bytes written" "$filled" "$written_bytes"
  local map
  map=$(summary_value map)
  ((files > 64)) || expect_eq "map characters" "$files" "${#map}"
  local first_before
  first_before=$(summary_value 'first damage' | sed -n 's/^\([0-9]*\) bytes .*/\1/p')
  expect_eq "capacity" "${first_before:-$written_bytes}" "$capacity"
}

# The count of intact pads in the summary.
intact_pads() { summary_value summary | sed -n 's/^[0-9]* files, \([0-9]*\) intact, .*/\1/p'; }

# image_offset FILE: where FILE's 4 KiB lie in the store (an honest
# drive's, where image and store are one), found by its first 512 bytes
# among the store's sectors, then compared; nothing when not found.
image_offset() {
  local sector
  sector=$(od -An -v -tx1 -w512 -N 512 "$1" | tr -d ' ')
  sector=$(od -An -v -tx1 -w512 store | tr -d ' ' | grep -n -m1 -F "$sector" | cut -d: -f1)
  [[ $sector =~ ^[0-9]+$ ]] || return
  same_bytes "$1" 0 store $(((sector - 1) * 512)) 4096 && echo $(((sector - 1) * 512))
}

# same_bytes FILE_A OFFSET_A FILE_B OFFSET_B LENGTH
same_bytes() {
  cmp -s <(tail -c +$(($2 + 1)) "$1" | head -c "$5") \
    <(tail -c +$(($4 + 1)) "$3" | head -c "$5")
}

# zoo_case [--exfat] CLAIMED_MIB REAL_MIB EXPECT [FAKE_DRIVE_OPTION...]:
# FAT32 (exFAT with --exfat) on the drive; EXPECT is intact, cut (the
# writes past the real size lost), wrap, cache, or bad or unreadable (two
# sectors of the filled drive made to fail reads, by their offsets in the
# store, before it is plugged in again: the pads lost, or their sectors
# mapped as unreadable).
zoo_case() {
  if [[ $1 == --exfat ]]; then
    drive_fs=exfat
    shift
  fi
  local claimed=$(($1 * mib)) real=$(($2 * mib)) expect=$3 why
  shift 3
  local -a options=(--size "$claimed" --real "$real" "$@")
  why=$(missing_for_drive)
  [[ -z "$why" ]] || { skip "$why"; return; }
  if [[ $drive_fs == exfat ]] && ! command -v mkfs.exfat mount.exfat-fuse >/dev/null; then
    skip "no mkfs.exfat or mount.exfat-fuse (exfatprogs, exfat-fuse)"
    return
  fi
  trap cleanup_drive EXIT
  trap 'exit 130' INT TERM
  plug_drive --format "${options[@]}"
  case $? in
    0) ;;
    1) skip "$drive_trouble"; return ;;
    *) fail "$drive_trouble"; return ;;
  esac

  local started=$SECONDS fill_status filled
  local -a written
  fill_drive || return
  echo "  padfill took $((SECONDS - started)) s, exit code $fill_status; its report:"
  sed 's/^/    /' fill.out fill.err
  ((fill_status == 0)) || fail "the fill did not end on a full drive"
  # Up to the file system's own space. A drive that holds less than it
  # claims keeps none of the file system's own entries written past what
  # it holds (one that wraps around overwrites its tables too): once one is
  # read back from the drive rather than the cache, the fill may end
  # sooner, but only past what the drive really holds.
  local least=$((claimed * 9 / 10))
  ((real == claimed)) || least=$((real + pad_size))
  ((filled >= least)) || fail "the fill stopped at $filled bytes of $claimed"

  # The sectors to fail: 4 KiB into the third pad and 1 MiB into the sixth,
  # found in the store by their bytes once the drive is unplugged.
  local -a bad_pads=() bad_offsets=() ranges=()
  local index offset at
  if [[ $expect == bad || $expect == unreadable ]]; then
    for index in 2:4096 5:1048576; do
      offset=${index#*:} index=${index%:*}
      bad_pads+=("${written[index]}") bad_offsets+=("$offset")
      dd if="fat/${written[index]}" of="sector.$index" bs=4096 skip=$((offset / 4096)) count=1 \
        status=none
    done
  fi
  unplug_drive
  if [[ $expect == bad || $expect == unreadable ]]; then
    for index in 2 5; do
      at=$(image_offset "sector.$index")
      [[ -n "$at" ]] || { fail "${written[index]}'s sector not found in the store"; return; }
      ranges+=("$at:512")
    done
    local joined
    printf -v joined '%s,' "${ranges[@]}"
    options+=(--bad "${joined%,}")
  fi
  plug_drive "${options[@]}" || { fail "cannot plug the drive in again: $drive_trouble"; return; }
  started=$SECONDS
  local status
  check_drive
  echo "  padcheck took $((SECONDS - started)) s, exit code $status; its summary:"
  sed 's/^/    /' summary
  # The drive read as a whole, by the pads' own bytes, whatever is left of
  # its file system: where it wraps around or where the writes it kept end,
  # to the byte, or an honest drive's pads where written, to its end.
  case $expect in intact | cut | wrap | bad) check_raw_drive ;; esac
  # A drive that wraps around may overwrite the folder itself, so that
  # neither the fill's record nor a pad can be read back (the folder cannot
  # be listed, or lists none of them): that it says so, and fails, is then
  # the finding.
  if [[ $expect == wrap && ! -s summary ]] &&
    grep -q -E '^padcheck: \.: (Input/output error|no padfill\.lst, and no pad .*)$' check.err; then
    expect_eq "exit code" 2 "$status"
    sed 's/^/    /' check.err
    return
  fi
  [[ -s summary ]] || { fail "no summary: $(cat check.err)"; return; }
  # What it says of the folder, and the line of the pad first damaged.
  sed -n 's/^padcheck: \.: /    padcheck: .: /p' check.err

  local files first before damaged_file damaged_at
  files=$(summary_value summary | sed -n 's/^\([0-9]*\) files, .*/\1/p')
  # Every pad the fill wrote, from its record; but a drive that loses its
  # cache may lose the record's last write too (as the check then says),
  # and the pads the check still knows are those it finds.
  local record_stale=''
  grep -q "^padcheck: \.: padfill.lst says the fill is still going (state: filling), .*: pads past [0-9]*\.pad are not known$" check.err &&
    record_stale=1
  if [[ $expect == cache && -n $record_stale ]]; then
    expect_eq "files in the summary" "$(sed -n '$s/^0*\([0-9]*\)\.pad .*/\1/p' listed)" "$files"
  else
    expect_eq "files in the summary" "${#written[@]}" "$files"
  fi
  expect_fill_lines
  first=$(summary_value 'first damage')
  before=${first%% bytes *}
  damaged_at=$(sed -n 's/.*, offset \([0-9]*\) in .*/\1/p' <<<"$first")
  damaged_file=${first##* in }
  [[ $first == none ]] || grep -m1 "^$damaged_file: " check.out | sed 's/^/    /'
  case $expect in
    intact)
      expect_eq "exit code" 0 "$status"
      expect_eq "summary" "$files files, $files intact, 0 damaged, 0 zero-filled, 0 not pads, 0 lost" \
        "$(summary_value summary)"
      expect_eq "intact bytes" "$filled" "$(summary_value intact | sed 's/ bytes .*//')"
      expect_eq "first damage" none "$first"
      expect_eq "data ok" "$filled" "$(bytes_of "data ok")"
      expect_eq "data lost" "0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 other, 0 unreadable, 0 missing (0 pads missing, 0 cut short)" \
        "$(summary_value "data lost")"
      expect_eq "capacity" "$filled" "$(bytes_of capacity)"
      expect_eq "map" "$(map_of "$files" .)" "$(summary_value map)"
      ;;
    cut)
      ((status != 0)) || fail "padcheck found every pad intact"
      [[ $before =~ ^[0-9]+$ && $damaged_at =~ ^[0-9]+$ ]] ||
        { fail "no first damage: [$first]"; return; }
      # Every pad before the damaged one intact, none after it.
      local index=0
      while ((index < ${#written[@]})) && [[ ${written[index]} != "$damaged_file" ]]; do
        index=$((index + 1))
      done
      expect_eq "pads intact" "$index" "$(intact_pads)"
      expect_eq "bytes before the first damage" $((index * pad_size + damaged_at)) "$before"
      expect_eq "capacity" $((index * pad_size + damaged_at)) "$(bytes_of capacity)"
      # Nothing the drive dropped is counted as kept, but for the odd byte
      # of a pad that happens to be what the drive reads back (a zero, say)
      # at the edge of a damaged range.
      local ok
      ok=$(bytes_of "data ok")
      ((ok >= before && ok < before + 64)) ||
        fail "data ok: $ok bytes, where the drive held $before"
      [[ $(summary_value map) =~ ^\.{$index}X[X-]*$ ]] ||
        fail "map: $(summary_value map), not $index pads intact, then none"
      # The 4 KiB of the pad before the damage are the last the drive
      # holds: the damage starts exactly at its real size.
      ((damaged_at >= 4096)) || { fail "damage at $damaged_at in $damaged_file, too near its start to place"; return; }
      same_bytes "fat/$damaged_file" $((damaged_at - 4096)) store $((real - 4096)) 4096 ||
        fail "the 4 KiB before the first damage are not the last the store holds"
      ;;
    wrap)
      ((status != 0)) || fail "padcheck found every pad intact"
      [[ $before =~ ^[0-9]+$ ]] || { fail "no first damage: [$first]"; return; }
      ((before <= real + pad_size)) ||
        fail "first damage after $before bytes, more than a pad past the $real bytes held"
      ;;
    cache)
      # No later than a pad past where the writes lost begin. It may be
      # sooner: the file system's tables that fusefat writes last (for as
      # many as four of the pads before, in the runs seen) are lost too.
      ((status != 0)) || fail "padcheck found every pad intact"
      [[ $before =~ ^[0-9]+$ ]] || { fail "no first damage: [$first]"; return; }
      local lost_from=$((filled - cache_size))
      ((before <= lost_from + pad_size)) ||
        fail "first damage after $before bytes, more than a pad past $lost_from, where the writes lost begin"
      # The pads wholly written before the writes lost begin are all
      # counted; a pad the drive lists shorter than it was written
      # (its directory entry shrank) is damaged or lost, not intact.
      ((files >= lost_from / pad_size)) || fail "$files pads counted, of $((lost_from / pad_size)) written before the cache"
      local name size map shrank=0
      map=$(summary_value map)
      while read -r name size; do
        index=$((10#${name%.pad} - 1))
        ((index < ${#written[@]} - 1 && size < pad_size)) || continue
        shrank=$((shrank + 1))
        [[ ${map:index:1} == [X-] ]] ||
          fail "$name listed at $size bytes of $pad_size, yet intact: $(grep "^$name: " check.out)"
      done <listed
      echo "  pads whose entry shrank: $shrank"
      ;;
    bad)
      # Through fusefat a read error reaches padcheck as EPERM (or as the
      # file's end), not as EIO: the pads that hold the failing sectors are
      # lost to it, every other pad intact.
      expect_eq "exit code" 1 "$status"
      expect_eq "summary" "$files files, $((files - 2)) intact, 0 damaged, 0 zero-filled, 0 not pads, 2 lost" \
        "$(summary_value summary)"
      expect_eq "pads named in the errors" "${bad_pads[*]}" \
        "$(sed -n 's/^padcheck: \([^:]*\): .*/\1/p' check.err | tr '\n' ' ' | sed 's/ $//')"
      expect_eq "first damage" "$((2 * pad_size)) bytes" "${first%% (*}"
      expect_eq "map" "$(map_of "$files" - 2 5)" "$(summary_value map)"
      [[ $(summary_value "data lost") == "$((2 * pad_size)) bytes "*", $((2 * pad_size)) unreadable, 0 missing (0 pads missing, 0 cut short)" ]] ||
        fail "data lost: $(summary_value "data lost"), not the two pads unreadable"
      ;;
    unreadable)
      # Through exfat-fuse the EIO comes through: each failing sector is
      # mapped as unreadable in its pad, as the page (4 KiB) of the file
      # that holds it, and the rest of the pad checked.
      expect_eq "exit code" 1 "$status"
      expect_eq "summary" "$files files, $((files - 2)) intact, 2 damaged, 0 zero-filled, 0 not pads, 0 lost" \
        "$(summary_value summary)"
      local pad range from length unreadable_bytes=0
      for index in 0 1; do
        pad=${bad_pads[index]} offset=${bad_offsets[index]}
        grep -q "^$pad: damaged, .*, 0 other, [0-9]* unreadable$" check.out ||
          fail "$pad: $(grep "^$pad:" check.out)"
        range=$(sed -n "/^$pad: /,/^[^ ]/s/^  \([0-9]* [0-9]*\) unreadable$/\1/p" check.out)
        read -r from length <<<"$range"
        [[ $from =~ ^[0-9]+$ && $length =~ ^[0-9]+$ ]] &&
          ((from <= offset && offset + 512 <= from + length && length <= 4096)) ||
          fail "$pad: unreadable [$range], not the page of its sector at $offset"
        unreadable_bytes=$((unreadable_bytes + ${length:-0}))
      done
      expect_eq "first damage" "$((2 * pad_size + ${bad_offsets[0]})) bytes" "${first%% (*}"
      expect_eq "map" "$(map_of "$files" X 2 5)" "$(summary_value map)"
      [[ $(summary_value "data lost") == "$unreadable_bytes bytes "*", $unreadable_bytes unreadable, 0 missing (0 pads missing, 0 cut short)" ]] ||
        fail "data lost: $(summary_value "data lost"), not the $unreadable_bytes bytes unreadable"
      expect_eq "data ok" $((filled - unreadable_bytes)) "$(bytes_of "data ok")"
      ;;
  esac
}

# name claimed real expect fake_drive options
add_case honest zoo_case 128 128 intact
add_case drops_writes_reads_zeros zoo_case 256 64 cut
add_case drops_writes_reads_ones zoo_case 256 64 cut --ones
add_case drops_writes_reads_stale_bytes zoo_case 256 64 cut --stale 20270104
add_case drops_writes_reads_garbage zoo_case 256 64 cut --garbage
add_case holds_three_quarters zoo_case 256 192 cut
add_case wraps_around zoo_case 256 64 wrap --wrap
add_case loses_its_cache_at_unplug zoo_case 128 128 cache --lose-at-unplug "$cache_size"
add_case fails_reads_of_two_sectors zoo_case 128 128 bad
add_case fails_reads_of_two_sectors_on_exfat zoo_case --exfat 128 128 unreadable

run_cases
