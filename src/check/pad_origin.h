// Where a pad's byte sequence starts, and how to move along it without
// stepping. After its first sign correction the generator state follows
// x' = 16807 x mod (2^31 - 1), so a position in the sequence is a power of the
// multiplier away from the start and can be reached in either direction.
#ifndef MKPAD_CHECK_PAD_ORIGIN_H_
#define MKPAD_CHECK_PAD_ORIGIN_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pad/pad_generator_math.h"

namespace mkpad {

// How often a nonzero pad repeats: 16807 is a primitive root modulo the prime
// 2^31 - 1, so its powers repeat with this period.
inline constexpr uint64_t kPadPeriod = kPadModulus - 1;

// The seed's first state after its correction, reduced modulo 2^31 - 1: the
// bytes of a pad depend on nothing else, so seeds with the same origin make
// identical pads. Always below 2^31 - 1.
uint32_t PadOrigin(uint32_t seed);

// Every seed whose origin is `origin`, ascending: two for most origins (one
// with bit 31 set), three for origin 1 (0x80000000 as well) and for origin 0
// (the seeds whose pads are all zero bytes).
std::vector<uint32_t> SeedsWithOrigin(uint32_t origin);

// 16807^exponent modulo 2^31 - 1; a negative exponent gives a power of the
// inverse multiplier, which walks the sequence backwards.
uint32_t MultiplierPower(int64_t exponent);

// 16807^-1 modulo 2^31 - 1: multiplying by it steps back one byte.
inline constexpr uint32_t kPadInverseMultiplier = 1407677000;
static_assert(uint64_t{kPadInverseMultiplier} * kPadMultiplier % kPadModulus ==
              1);

// The state one byte before `state`.
inline uint32_t StepBack(uint32_t state) {
  return PadMultiplyMod(state, kPadInverseMultiplier);
}

// How many of `bytes` the pad continues with from `state` (below
// 2^31 - 1), which is left at the first byte that differs, or past the last.
size_t MatchPadBytes(uint32_t& state, std::span<const uint8_t> bytes);

// MatchPadBytes for bytes that begin a run, a window of them already known
// to be the pad's: such a run is most often far longer, and its bytes are
// made in blocks from the first, not first a few at a time.
size_t MatchPadRun(uint32_t& state, std::span<const uint8_t> bytes);

// How many of the last of `bytes` the pad holds just before `state`, the
// state of the byte after them.
size_t MatchPadBytesBefore(uint32_t state, std::span<const uint8_t> bytes);

// The state `steps` bytes on (back, when negative) from `state`.
uint32_t AdvanceState(uint32_t state, int64_t steps);

// A state from which generating gives the pad's bytes from `offset` on.
uint32_t StateAtOffset(uint32_t origin, uint64_t offset);

// The origin of a pad whose byte at `offset` left the corrected state
// `state_after` (below 2^31 - 1).
uint32_t OriginFromStateAfter(uint32_t state_after, uint64_t offset);

// The offset at which the pad of `origin` reaches `state`: the k below
// 2^31 - 2 with StateAtOffset(origin, k) == state. Every nonzero state lies on
// every nonzero origin's sequence, so this always exists; both below 2^31 - 1
// and nonzero.
uint64_t OffsetOfState(uint32_t origin, uint32_t state);

// OffsetOfState for many states of one origin. Thread-safe.
class PadOffsets {
 public:
  explicit PadOffsets(uint32_t origin);
  uint64_t Of(uint32_t state) const;
  // Of for each of `states`, into `offsets` (as many), several at once: far
  // less time each than one at a time.
  void OfEach(std::span<const uint32_t> states,
              std::span<uint64_t> offsets) const;

 private:
  uint32_t inverse_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_PAD_ORIGIN_H_
