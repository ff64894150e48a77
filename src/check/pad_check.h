// The verdict on a file: which pad explains it, if any, and how it differs.
// The candidates are judged in order (the seed given; the pad the start
// names; the pad of the first run; the pad found most often; the pads that
// hold most bytes), each by one walk over the whole file. Of those that
// explain the file, the one that explains the most of it is named, the
// earlier on a tie; one that explains at least half of the bytes that are
// not fill ends the search, since no other pad can explain more.
#ifndef MKPAD_CHECK_PAD_CHECK_H_
#define MKPAD_CHECK_PAD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "check/byte_source.h"
#include "check/candidates.h"
#include "check/check_status.h"
#include "check/damage_map.h"
#include "check/verdict_numbers.h"

namespace mkpad {

enum class PadStatus {
  kIntact,
  kDamaged,       // a pad explains part of the file (see ExplainsFile)
  kNotPad,        // no pad does
  kUnidentified,  // a stream whose first bytes name no pad
  kZeroFilled,    // every byte is zero: the zero pad, or a zeroed file
  kEmpty,
  kTooShort,    // shorter than kIdentifyingBytes, yet some pad explains it
  kUnreadable,  // why is in `error`
};

struct PadReport {
  PadStatus status = PadStatus::kUnreadable;
  uint64_t size = 0;
  // For intact and damaged pads: their origin (see pad_origin.h).
  uint32_t origin = 0;
  // For damaged pads.
  uint64_t differing_bytes = 0;
  uint64_t first_difference = 0;
  // For damaged pads: what each difference is.
  DamageMap map;
  // The size asked for, when it is not the file's.
  std::optional<uint64_t> expected_size;
  // The seed was found, not given, and the bytes cannot tell the pad's start
  // from a repeat of it.
  bool seed_undecided = false;
  // For a stream that could not be kept to be judged whole: its pad was
  // chosen from its first this many bytes, where a file's might be another.
  std::optional<uint64_t> pad_chosen_from;
  // Why the file was not read (kUnreadable), or for another verdict why its
  // map cannot be given.
  // Why the check failed (kUnreadable), or why the map could not be kept
  // with a verdict that stands without it.
  CheckStatus error;
};

// What the user knows of the pad beforehand.
struct CheckOptions {
  std::optional<uint32_t> seed;
  std::optional<uint64_t> size;
  bool keep_map = false;  // fill PadReport::map.ranges
};

// A pad explains a file when its own bytes start it for kRunBytes or more
// (a pad whose rest was lost), when its bytes make up a tenth of it in runs
// of at least kRunBytes, at their own offsets or shifted, or more than half
// of it byte by byte: a wrong pad matches about one byte in 255 and no long
// runs.
bool ExplainsFile(const DamageMap& map, uint64_t size);

PadReport CheckPad(ByteSource& source, const CheckOptions& options = {},
                   const ProgressReport& progress = {});

// A stream gets the verdict and map of the same bytes in a file. Its first
// `window` bytes are kept in memory and judged as a file's; a longer one is
// walked as it comes against the pad their verdict names (or the one
// `options` names), and its rest is spooled to a temporary file (at most
// `spool_limit` bytes written: the pad's own bytes and zeros cost none), so
// that when that walk is not the file's verdict the whole stream is judged
// again as a file. When the spool cannot keep it all, the pad the window
// names decides (PadReport::pad_chosen_from), and the stream is
// kUnidentified when that names none.
PadReport CheckStream(StreamByteSource& source, size_t window,
                      const CheckOptions& options = {},
                      const ProgressReport& progress = {},
                      uint64_t spool_limit = kStreamSpoolLimit);

}  // namespace mkpad

#endif  // MKPAD_CHECK_PAD_CHECK_H_
