// What the pads' starts found in a drive's bytes (raw_fill_scan.h) say of
// the fill that wrote them and of the drive: which starts are one fill's,
// how far apart its pads lie, and where the drive wraps around or ends.
//
// padfill's pad N has the seed 1 + (first - 1 + (N - 1) * kFillSeedStep)
// mod kFillSeedRange, so two of its pads' seeds give how many pads apart
// they are, with no record. A fresh file system lays the pads out one
// after another in the order written, each from a cluster's start, with
// now and then a cluster of its own between them (a folder's, as it
// grows). A drive that wraps around at R bytes holds at each offset x what
// was written to x mod R, so a pad written past R is read again R bytes
// on, and again, to the end of what the drive claims. A drive that drops
// the writes past its real size holds the fill's bytes up to it alone.
#ifndef MKPAD_CHECK_RAW_FILL_LAYOUT_H_
#define MKPAD_CHECK_RAW_FILL_LAYOUT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "check/raw_fill_scan.h"

namespace mkpad {

// How many pads after the pad of `from_seed` a fill writes the pad of
// `to_seed` (before it, when negative): the nearest to none of the
// numbers that fit, which are kFillSeedRange apart.
int64_t FillPadDistance(uint32_t from_seed, uint32_t to_seed);

// A start that belongs to the fill, and which of its pads it is.
struct FillPadStart {
  PadStart start;
  uint64_t number = 0;  // counted from the lowest found, which is 0
};

struct RawFillLayout {
  uint64_t source_size = 0;
  // The fill's starts, in offset order; empty when no start was found.
  std::vector<FillPadStart> starts;
  // Starts of no pad of the fill: another fill's or mkpad's pads, or the
  // rest of a pad of the fill whose start was overwritten.
  uint64_t other_starts = 0;
  uint64_t pads_found = 0;      // distinct pads among `starts`
  uint64_t highest_number = 0;  // the highest pad number found
  uint32_t lowest_seed = 0;     // the seeds of pads 0 and highest_number
  uint32_t highest_seed = 0;
  // The pad's size, as given or as most of the pads found hold it, and how
  // far apart consecutive pads lie (the size rounded up to the cluster).
  uint64_t pad_size = 0;
  uint64_t pad_pitch = 0;
  // Where the drive wraps around, when the pads' places say so.
  std::optional<uint64_t> wraps_at;
  // The end of the fill's last byte found, as far as its pad goes on; at a
  // sector's edge where the pad is broken off short of its size.
  uint64_t fill_end = 0;

  // Pads between the lowest and highest found that were not found.
  uint64_t pads_missing() const {
    return starts.empty() ? 0 : highest_number + 1 - pads_found;
  }
  // Whether the fill's bytes end more than a pad's room before the end of
  // the source, on a drive that does not wrap: writes past them were lost,
  // or the fill stopped there.
  bool ends_early() const {
    return !starts.empty() && !wraps_at && fill_end + pad_pitch < source_size;
  }
  // The bytes the drive holds as the pads show them: up to where it wraps,
  // or the fill's end.
  uint64_t capacity() const { return wraps_at.value_or(fill_end); }
};

// The layout of `starts` (as FindPadStarts gives them, in offset order),
// read from a source of `source_size` bytes; `pad_size`, when known, is the
// fill's pad size. The fill is the seeds that lie within as many pads of
// each other as the source could hold, the most starts among them.
RawFillLayout FindFillLayout(std::span<const PadStart> starts,
                             uint64_t source_size,
                             std::optional<uint64_t> pad_size);

}  // namespace mkpad

#endif  // MKPAD_CHECK_RAW_FILL_LAYOUT_H_
