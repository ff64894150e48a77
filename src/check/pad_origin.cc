#include "check/pad_origin.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace mkpad {
namespace {

constexpr auto kMultiplierOrder = static_cast<int64_t>(kPadPeriod);

// The order is 2 x 3^2 x 7 x 11 x 31 x 151 x 331 = 42966 x 49981, two
// coprime factors. A discrete logarithm is found one factor at a time (Pohlig
// and Hellman): value^(order / q) lies in the subgroup of order q, where a
// table of q entries names its exponent. Two factors of 16 bits take two
// short exponentiations, which run side by side; tables of 7 small factors
// would take three times the multiplications, in a chain.
constexpr std::array<uint32_t, 2> kOrderFactors = {42966, 49981};
constexpr size_t kFactorCount = kOrderFactors.size();

constexpr uint64_t ProductOf(size_t first, size_t last) {
  uint64_t product = 1;
  for (size_t i = first; i < last; ++i) product *= kOrderFactors[i];
  return product;
}

// base^kExponent, with the exponent's bits known to the compiler: no branch
// on them, so none mispredicted.
template <uint64_t kExponent>
[[gnu::always_inline]] inline uint32_t PowerOf(uint32_t base) {
  if constexpr (kExponent == 0) {
    return 1;
  } else if constexpr (kExponent == 1) {
    return base;
  } else {
    const uint32_t half = PowerOf<kExponent / 2>(base);
    const uint32_t square = PadMultiplyMod(half, half);
    if constexpr (kExponent % 2 == 1) {
      return PadMultiplyMod(square, base);
    } else {
      return square;
    }
  }
}

// Per factor q, the exponent x < q of each element of the subgroup of order
// q, by the element's value: open addressing on its low bits.
constexpr size_t kLogSlots = size_t{1} << 16;

struct LogTables {
  struct Slot {
    uint32_t value = 0;  // 0 marks an empty slot: no power is 0
    uint32_t exponent = 0;
  };
  std::array<std::array<Slot, kLogSlots>, kFactorCount> slots{};
  // Per factor: the multiple of order/q that is 1 modulo q.
  std::array<uint64_t, kFactorCount> unit{};

  LogTables() {
    const auto order = static_cast<uint64_t>(kMultiplierOrder);
    for (size_t i = 0; i < kFactorCount; ++i) {
      const uint32_t q = kOrderFactors[i];
      const uint64_t cofactor = order / q;
      const uint32_t generator = PadJumpMultiplier(cofactor);
      uint32_t power = 1;
      for (uint32_t x = 0; x < q; ++x) {
        size_t at = power % kLogSlots;
        while (slots[i][at].value != 0) at = (at + 1) % kLogSlots;
        slots[i][at] = {power, x};
        power = PadMultiplyMod(power, generator);
      }
      uint64_t inverse = 1;
      while (cofactor % q * inverse % q != 1) ++inverse;
      unit[i] = cofactor * inverse % order;
    }
  }

  uint32_t ExponentOf(size_t factor, uint32_t value) const {
    size_t at = value % kLogSlots;
    while (slots[factor][at].value != value) at = (at + 1) % kLogSlots;
    return slots[factor][at].exponent;
  }
};

const LogTables& Tables() {
  static const auto tables = std::make_unique<const LogTables>();
  return *tables;
}

// value^(order / q) for each factor q from kFirst to kLast, given `base` =
// value^(order / ProductOf(kFirst, kLast)): split in two, each half's base is
// this one to the power of the other half's product, so the exponents add up
// to about three times the order's bits rather than seven.
template <size_t kFirst, size_t kLast>
void SubgroupPowers(uint32_t base, std::array<uint32_t, kFactorCount>& out) {
  if constexpr (kLast - kFirst == 1) {
    out[kFirst] = base;
  } else {
    constexpr size_t kMiddle = (kFirst + kLast) / 2;
    SubgroupPowers<kFirst, kMiddle>(PowerOf<ProductOf(kMiddle, kLast)>(base),
                                    out);
    SubgroupPowers<kMiddle, kLast>(PowerOf<ProductOf(kFirst, kMiddle)>(base),
                                   out);
  }
}

// The k below the order with 16807^k == value.
uint64_t DiscreteLog(uint32_t value) {
  const LogTables& tables = Tables();
  std::array<uint32_t, kFactorCount> powers;
  SubgroupPowers<0, kFactorCount>(value, powers);
  const auto order = static_cast<uint64_t>(kMultiplierOrder);
  uint64_t log = 0;
  for (size_t i = 0; i < kFactorCount; ++i) {
    // Chinese remainders: the sum of each residue times its unit.
    log += uint64_t{tables.ExponentOf(i, powers[i])} * tables.unit[i] % order;
  }
  return log % order;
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

uint32_t AdvanceState(uint32_t state, int64_t steps) {
  if (steps == 0) return state;
  return PadMultiplyMod(state, MultiplierPower(steps));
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
  return PadOffsets(origin).Of(state);
}

// origin^-1 is origin^(m - 2) by Fermat.
PadOffsets::PadOffsets(uint32_t origin)
    : inverse_(PadPowerMod(origin, kPadModulus - 2)) {}

uint64_t PadOffsets::Of(uint32_t state) const {
  return DiscreteLog(PadMultiplyMod(state, inverse_));
}

}  // namespace mkpad
