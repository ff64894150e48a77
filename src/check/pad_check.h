// Whether a file is an intact pad: the file names its own seed, so the pad it
// should be can be regenerated and compared byte for byte.
#ifndef MKPAD_CHECK_PAD_CHECK_H_
#define MKPAD_CHECK_PAD_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check/byte_source.h"
#include "check/damage_map.h"

namespace mkpad {

// The shortest stretch that names a pad. About 2^31 pads share any 12 bytes
// with probability 2^31 / 255^12, near 3e-20, so neither a random file nor a
// chance stretch of a damaged one is taken for a pad.
inline constexpr size_t kIdentifyingBytes = 12;

enum class PadStatus {
  kIntact,
  kDamaged,       // a pad explains part of the file (see ExplainsFile)
  kNotPad,        // no pad does
  kUnidentified,  // a stream whose first bytes name no pad
  kZeroFilled,    // every byte is zero: the zero pad, or a zeroed file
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
  // For damaged pads: what each difference is.
  DamageMap map;
  // The size asked for, when it is not the file's.
  std::optional<uint64_t> expected_size;
  // The seed was found, not given, and the bytes cannot tell the pad's start
  // from a repeat of it.
  bool seed_undecided = false;
  std::string error;
};

// What the user knows of the pad beforehand.
struct CheckOptions {
  std::optional<uint32_t> seed;
  std::optional<uint64_t> size;
  bool keep_map = false;  // fill PadReport::map.ranges
};

// A pad explains a file when its bytes make up a tenth of it in runs of at
// least kRunBytes, at their own offsets or shifted, or more than half of it
// byte by byte: a wrong pad matches about one byte in 255 and no long runs.
bool ExplainsFile(const DamageMap& map, uint64_t size);

// Damaged pads whose first bytes do not name them are sought by random
// attempts (see pad_check.cc): each draws three distinct offsets and lists the
// pads that fit the bytes there, and a pad that also matches at least
// kScoreMatches of kScoreBytes further random offsets is compared with the
// whole file.
inline constexpr int kSearchAttempts = 200;
inline constexpr size_t kNamingBytes = 3;
inline constexpr int kScoreBytes = 32;
inline constexpr int kScoreMatches = 6;

// The chance, at most, that all attempts miss the pad of a file of `size`
// bytes (at least kIdentifyingBytes), `pad_bytes` of them that pad's, worked
// out from the constants above.
double MissProbability(uint64_t size, uint64_t pad_bytes);

// The file on which the search is weakest: the size, from kIdentifyingBytes
// up, whose bare majority of pad bytes is the likeliest to be missed.
struct SearchWorstCase {
  uint64_t size;
  uint64_t pad_bytes;
  double miss;  // MissProbability(size, pad_bytes)
};
SearchWorstCase WorstSearchCase();

PadReport CheckPad(ByteSource& source, const CheckOptions& options = {},
                   const ProgressReport& progress = {});

// The first bytes of a stream that are searched for its pad, and kept in
// memory; the rest is checked as it comes, in bounded memory.
inline constexpr size_t kStreamWindow = size_t{64} << 20;

// A stream that fits in `window` bytes gets the verdict and map of the same
// bytes in a file. A longer one is judged against the pad its first `window`
// bytes name (or the one `options` names), and is kUnidentified when they
// name none.
PadReport CheckStream(StreamByteSource& source, size_t window,
                      const CheckOptions& options = {},
                      const ProgressReport& progress = {});

// Windows drawn at random when the start names no pad: a file that a pad
// explains in runs holds one in a window drawn with probability at least
// 0.1 x 53 / 64, so all miss with probability below 1e-7.
inline constexpr int kSampledWindows = 200;

// The line that reports on `name`, without its line end. Unreadable files
// get no such line.
std::string DescribePad(std::string_view name, const PadReport& report);

}  // namespace mkpad

#endif  // MKPAD_CHECK_PAD_CHECK_H_
