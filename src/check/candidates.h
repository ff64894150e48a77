// Which pads may explain a file, found by reading little of it: the pad its
// first bytes name, the pad of the first run of any pad's bytes, the pad
// found most often in windows at random places, and, where damage is spread
// byte by byte, the pad that holds most bytes.
#ifndef MKPAD_CHECK_CANDIDATES_H_
#define MKPAD_CHECK_CANDIDATES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "check/byte_source.h"
#include "check/verdict_numbers.h"
#include "check/window_recovery.h"

namespace mkpad {

// The origins (see pad_origin.h) of the pads that begin with `start`, at
// least kIdentifyingBytes long.
std::vector<uint32_t> StartOrigins(std::span<const uint8_t> start);

// The origins, at their own offsets, of the runs of at least kRunBytes that
// kSampledWindows windows at random offsets fall into, and the least offset
// of those windows. False on a read error.
bool SampleRuns(ByteSource& source, std::vector<uint32_t>& origins,
                uint64_t& first_offset);

// The origin of the pad whose bytes, at their own offsets, make up the first
// run of at least kRunBytes that any pad explains, looking no further than
// `limit` bytes in; empty when there is none. False on a read error.
bool FindFirstRun(ByteSource& source, uint64_t limit,
                  std::optional<uint32_t>& origin);

// The value found most often; the least of those found as often.
uint32_t MostFrequent(std::vector<uint32_t> values);

// Compares the whole source with the pad of an origin: true when that pad
// explains it, false when not, empty on a read error.
using JudgeOrigin = std::function<std::optional<bool>(uint32_t origin)>;

// Seeks, by random attempts (kSearchAttempts and the numbers after it in
// verdict_numbers.h), a pad not in `tried` that `judge` finds to
// explain the file (size at least kIdentifyingBytes); every origin judged
// joins `tried`. Empty on a read error; false when none was found.
std::optional<bool> SearchMajority(ByteSource& source,
                                   std::vector<uint32_t>& tried,
                                   const JudgeOrigin& judge);

// The chance, at most, that all attempts miss the pad of a file of `size`
// bytes (at least kIdentifyingBytes), `pad_bytes` of them that pad's, worked
// out from the search's numbers.
double MissProbability(uint64_t size, uint64_t pad_bytes);

// The file on which the search is weakest: the size, from kIdentifyingBytes
// up, whose bare majority of pad bytes is the likeliest to be missed.
struct SearchWorstCase {
  uint64_t size;
  uint64_t pad_bytes;
  double miss;  // MissProbability(size, pad_bytes)
};
SearchWorstCase WorstSearchCase();

}  // namespace mkpad

#endif  // MKPAD_CHECK_CANDIDATES_H_
