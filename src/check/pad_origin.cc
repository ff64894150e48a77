#include "check/pad_origin.h"

#include <algorithm>

namespace mkpad {
namespace {

// 16807 is a primitive root modulo the prime 2^31 - 1, so its powers repeat
// with this period.
constexpr int64_t kMultiplierOrder = kPadModulus - 1;

}  // namespace

uint32_t PadOrigin(uint32_t seed) { return PadStateOfSeed(seed); }

std::vector<uint32_t> SeedsWithOrigin(uint32_t origin) {
  // Below 2^31 a seed is its own origin, the correction maps s with bit 31
  // set to s - 0x80000001, and the two exceptions are 2^31 - 1 (acts as 0)
  // and 0x80000000 (acts as 1).
  std::vector<uint32_t> seeds = {origin, origin + 0x80000001u};
  if (origin == 0) seeds.push_back(kPadModulus);
  if (origin == 1) seeds.push_back(0x80000000u);
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

uint32_t MultiplierPower(int64_t exponent) {
  return PadJumpMultiplier(static_cast<uint64_t>(
      (exponent % kMultiplierOrder + kMultiplierOrder) % kMultiplierOrder));
}

uint32_t StateAtOffset(uint32_t origin, uint64_t offset) {
  return PadMultiplyMod(MultiplierPower(static_cast<int64_t>(
                            offset % static_cast<uint64_t>(kMultiplierOrder))),
                        origin);
}

uint32_t OriginFromStateAfter(uint32_t state_after, uint64_t offset) {
  const int64_t steps =
      static_cast<int64_t>(offset % static_cast<uint64_t>(kMultiplierOrder)) +
      1;
  return PadMultiplyMod(MultiplierPower(-steps), state_after);
}

}  // namespace mkpad
