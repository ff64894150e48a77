// Whether a file is an intact pad: the file names its own seed, so the pad it
// should be can be regenerated and compared byte for byte.
#ifndef MKPAD_CHECK_PAD_CHECK_H_
#define MKPAD_CHECK_PAD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check/byte_source.h"

namespace mkpad {

// The shortest stretch that names a pad. About 2^31 pads share any 12 bytes
// with probability 2^31 / 255^12, near 3e-20, so neither a random file nor a
// chance stretch of a damaged one is taken for a pad.
inline constexpr size_t kIdentifyingBytes = 12;

enum class PadStatus {
  kIntact,
  kDamaged,     // a pad explains more than half of the bytes, not all
  kNotPad,      // no pad explains more than half of the bytes
  kZeroFilled,  // every byte is zero: the zero pad, or a zeroed file
  kEmpty,
  kTooShort,    // shorter than kIdentifyingBytes, yet some pad explains it
  kUnreadable,  // the reason is in `error`
};

struct PadReport {
  PadStatus status = PadStatus::kUnreadable;
  uint64_t size = 0;
  // For intact and damaged pads: their origin (see pad_origin.h).
  uint32_t origin = 0;
  // For damaged pads.
  uint64_t differing_bytes = 0;
  uint64_t first_difference = 0;
  std::string error;
};

// Damaged pads whose first bytes do not name them are sought by random
// attempts (see pad_check.cc): each draws three distinct offsets and lists the
// pads that fit the bytes there, and a pad that also matches at least
// kScoreMatches of kScoreBytes further random offsets is compared with the
// whole file.
inline constexpr int kSearchAttempts = 200;
inline constexpr int kScoreBytes = 32;
inline constexpr int kScoreMatches = 6;

// The chance, at worst, that all attempts miss the pad of a file of at least
// kIdentifyingBytes bytes more than half of which are that pad's, worked out
// from the constants above.
double WorstMissProbability();

PadReport CheckPad(ByteSource& source);

// The line that reports on `name`, without its line end. Unreadable files
// get no such line.
std::string DescribePad(std::string_view name, const PadReport& report);

}  // namespace mkpad

#endif  // MKPAD_CHECK_PAD_CHECK_H_
