// Finding where pads begin in the bytes of a drive or of its image, for a
// fill whose file system is lost. The file system gave each pad clusters
// of its own, so each pad begins at a multiple of the sector size.
#ifndef MKPAD_CHECK_RAW_FILL_SCAN_H_
#define MKPAD_CHECK_RAW_FILL_SCAN_H_

#include <cstdint>
#include <vector>

#include "check/byte_source.h"
#include "check/check_status.h"

namespace mkpad {

// The positions looked at: every sector's start.
inline constexpr uint64_t kPadStartAlignment = 512;
// The bytes that name a pad at a position: too many for bytes that are no
// pad's to fit any pad by chance (16 bytes fit one of 2^128 sequences,
// against 2^31 pads at each of 2^31 offsets).
inline constexpr size_t kPadStartWindow = 16;

// Where a pad's bytes begin: at `offset`, a multiple of kPadStartAlignment,
// the bytes are those of the pad of `seed` from its first byte, and they
// were not the same pad's bytes just before. `length`: how many of the
// pad's own bytes follow from `offset` without a break.
struct PadStart {
  uint64_t offset = 0;
  uint32_t seed = 0;  // a fill's seed is its pad's origin (pad_origin.h)
  uint64_t length = 0;
  friend bool operator==(const PadStart&, const PadStart&) = default;
};

// Reads all of `source` once, front to back, into `starts` in offset order.
// A position whose bytes go on from a pad found before it (the same pad's
// bytes past some damage, or its inside) starts nothing. Every other place
// a pad's bytes begin is a start, pads of other fills and the rest of a pad
// partly overwritten among them: which belong together is for the layout
// (raw_fill_layout.h) to tell.
CheckStatus FindPadStarts(ByteSource& source, const ProgressReport& progress,
                          std::vector<PadStart>& starts);

}  // namespace mkpad

#endif  // MKPAD_CHECK_RAW_FILL_SCAN_H_
