#include "check/seed_recovery.h"

#include <algorithm>

#include "check/pad_origin.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// The range of one step's result before correction: 16807 * 127772 at the
// top, -2836 * 16807 at the bottom.
constexpr uint32_t kLargestResult = 2147464004u;
constexpr uint32_t kSmallestResultMagnitude = 47664652u;

// Results one byte can come from are 255 apart, and their successors are
// 255 * 16807 apart modulo 2^31 - 1. That stride is itself a multiple of 255,
// so successors keep the same residue until they wrap past the modulus.
constexpr uint32_t kSuccessorStride = 255u * kPadMultiplier;

// A negative result r is stored as r + 2^32, and 2^32 - (2^31 - 1) leaves
// 129 modulo 255: the byte of a negative successor is its corrected value's
// residue plus 129.
constexpr uint32_t kNegativeByteShift = 129u;

class OriginSearch {
 public:
  OriginSearch(std::span<const uint8_t> window, uint64_t offset, size_t limit)
      : window_(window), offset_(offset), limit_(limit) {}

  // Tries every corrected state after the window's first byte that lies in
  // [low, high] and leaves `residue` modulo 255. Returns false once the limit
  // is reached.
  bool Scan(uint32_t low, uint32_t high, uint32_t residue) {
    const uint32_t first = low + (residue + 255u - low % 255u) % 255u;
    if (first > high) return true;
    const uint64_t count = (high - first) / 255u + 1;
    uint32_t successor = static_cast<uint32_t>(
        static_cast<uint64_t>(kPadMultiplier) * first % kPadModulus);
    for (uint64_t i = 0; i < count;) {
      // Candidates i .. i + run - 1 have successors below the modulus.
      const uint64_t run = std::min<uint64_t>(
          (kPadModulus - 1 - successor) / kSuccessorStride + 1, count - i);
      if (SecondByteFits(successor % 255u)) {
        for (uint64_t j = i; j < i + run; ++j) {
          if (!Try(static_cast<uint32_t>(first + 255u * j))) return false;
        }
      }
      successor = static_cast<uint32_t>((successor + run * kSuccessorStride) %
                                        kPadModulus);
      i += run;
    }
    return true;
  }

  std::vector<uint32_t> TakeOrigins() {
    std::sort(origins_.begin(), origins_.end());
    return std::move(origins_);
  }

 private:
  bool SecondByteFits(uint32_t residue) const {
    if (window_.size() < 2) return true;
    return residue == window_[1] ||
           (residue + kNegativeByteShift) % 255u == window_[1];
  }

  // Checks one candidate state after the first byte; false once the limit is
  // reached.
  bool Try(uint32_t state_after_first) {
    uint32_t state = state_after_first;
    for (size_t k = 1; k < window_.size(); ++k) {
      if (NextPadByte(state) != window_[k]) return true;
    }
    // The candidate's sign was a guess; regenerating the whole window from
    // the origin settles it, the first byte included.
    const uint32_t origin = OriginFromStateAfter(state_after_first, offset_);
    state = StateAtOffset(origin, offset_);
    for (uint8_t expected : window_) {
      if (NextPadByte(state) != expected) return true;
    }
    // Distinct candidates walk back to distinct origins: no duplicates.
    origins_.push_back(origin);
    return origins_.size() < limit_;
  }

  std::span<const uint8_t> window_;
  uint64_t offset_;
  size_t limit_;
  std::vector<uint32_t> origins_;
};

}  // namespace

std::vector<uint32_t> RecoverOrigins(std::span<const uint8_t> window,
                                     uint64_t offset, size_t limit) {
  if (window.empty() || limit == 0 || window[0] == 255) return {};
  OriginSearch search(window, offset, limit);
  // A non-negative result is its own corrected state and leaves the byte as
  // its residue; a negative result r is corrected to r + 2^31 - 1 and its
  // byte is r + 1 modulo 255, so the corrected state leaves byte + 126.
  const uint32_t byte = window[0];
  if (search.Scan(0, kLargestResult, byte)) {
    search.Scan(kPadModulus - kSmallestResultMagnitude, kPadModulus - 1,
                (byte + 126u) % 255u);
  }
  return search.TakeOrigins();
}

}  // namespace mkpad
