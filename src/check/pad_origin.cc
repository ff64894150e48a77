#include "check/pad_origin.h"

#include <algorithm>

namespace mkpad {
namespace {

// 16807 is a primitive root modulo the prime 2^31 - 1, so its powers repeat
// with this period.
constexpr int64_t kMultiplierOrder = kPadModulus - 1;

// The order's prime-power factors: 2 x 3^2 x 7 x 11 x 31 x 151 x 331. All are
// small, so a discrete logarithm is found one factor at a time (Pohlig and
// Hellman) by trying each residue.
constexpr uint32_t kOrderFactors[] = {2, 9, 7, 11, 31, 151, 331};

uint32_t PowerMod(uint32_t base, uint64_t exponent) {
  uint32_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = PadMultiplyMod(result, base);
    base = PadMultiplyMod(base, base);
  }
  return result;
}

// The k below the order with 16807^k == value.
uint64_t DiscreteLog(uint32_t value) {
  uint64_t log = 0;
  uint64_t modulus = 1;
  for (uint32_t factor : kOrderFactors) {
    const uint64_t cofactor = static_cast<uint64_t>(kMultiplierOrder) / factor;
    const uint32_t generator = PadJumpMultiplier(cofactor);
    const uint32_t target = PowerMod(value, cofactor);
    uint32_t residue = 0;
    for (uint32_t power = 1; power != target && residue < factor; ++residue) {
      power = PadMultiplyMod(power, generator);
    }
    // Chinese remainders: the k = log (mod modulus) that is also residue
    // (mod factor).
    while (log % factor != residue) log += modulus;
    modulus *= factor;
  }
  return log;
}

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

uint64_t OffsetOfState(uint32_t origin, uint32_t state) {
  // origin^-1 is origin^(m - 2) by Fermat.
  return DiscreteLog(PadMultiplyMod(state, PowerMod(origin, kPadModulus - 2)));
}

}  // namespace mkpad
