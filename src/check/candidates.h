// Which pads may explain a file, found by reading little of it: the pad its
// first bytes name, the pad of the first run of any pad's bytes, the pad
// found most often in windows at random places, and, where damage is spread
// byte by byte, the pad that holds most bytes. A CandidateList hands them
// out one at a time, and finds each only when asked for it.
#ifndef MKPAD_CHECK_CANDIDATES_H_
#define MKPAD_CHECK_CANDIDATES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The offsets whose bytes the majority search reads in a source of `size`
// bytes (more than kNamingBytes): the same for every source of that size.
std::vector<uint64_t> SearchOffsets(uint64_t size);

// The origins, at their own offsets, of the runs of at least kRunBytes that
// kSampledWindows windows at random offsets fall into, and the least offset
// of those windows.
CheckStatus SampleRuns(ByteSource& source, std::vector<uint32_t>& origins,
                       uint64_t& first_offset);

// The origin of the pad whose bytes, at their own offsets, make up the first
// run of at least kRunBytes that any pad explains, looking no further than
// `limit` bytes in; empty when there is none.
CheckStatus FindFirstRun(ByteSource& source, uint64_t limit,
                         std::optional<uint32_t>& origin);

// The value found most often; the least of those found as often.
uint32_t MostFrequent(std::vector<uint32_t> values);

// A pad that may explain the source.
struct Candidate {
  uint32_t origin = 0;
  // For the pads of the first run and of the most runs sampled: how many
  // of the kSampledWindows windows fall into runs of its.
  std::optional<size_t> sampled;
};

class MajoritySearch;

// The candidates for a source of at least kIdentifyingBytes, in order, each
// origin once and none the zero pad: the pads that `start` (its first bytes)
// begins, the pad of the first run, the pad sampled most often, then those
// of the majority search (by random attempts, each drawing kNamingBytes
// offsets and scoring each pad that fits them on kScoreBytes more: the
// search's numbers in verdict_numbers.h), found 20 attempts at a time. Not
// thread-safe.
class CandidateList {
 public:
  CandidateList(ByteSource& source, std::span<const uint8_t> start);
  ~CandidateList();

  // The next candidate, or empty after the last.
  CheckStatus Next(std::optional<Candidate>& next);

 private:
  enum class Stage { kStart, kFirstRun, kMostSampled, kSearch, kDone };

  // A candidate of `origin` unless it is the zero pad's or given before.
  bool Offer(uint32_t origin, std::optional<Candidate>& next);

  ByteSource& source_;
  Stage stage_ = Stage::kStart;
  std::vector<uint32_t> start_origins_;
  size_t next_start_ = 0;
  std::vector<uint32_t> sampled_;
  std::vector<uint32_t> given_;
  std::unique_ptr<MajoritySearch> search_;
};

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
