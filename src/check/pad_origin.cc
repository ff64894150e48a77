#include "check/pad_origin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "check/byte_compare.h"
#include "pad/pad_generator.h"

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

// Lanes of independent values, worked on side by side: each multiplication's
// latency is hidden behind the other lanes' (the logarithm's powers are long
// chains).
template <size_t kLanes>
using Lanes = std::array<uint32_t, kLanes>;

// base^kExponent in every lane, with the exponent's bits known to the
// compiler: no branch on them, so none mispredicted.
template <uint64_t kExponent, size_t kLanes>
[[gnu::always_inline]] inline Lanes<kLanes> PowerOf(const Lanes<kLanes>& base) {
  static_assert(kExponent != 0);
  if constexpr (kExponent == 1) {
    return base;
  } else {
    Lanes<kLanes> power = PowerOf<kExponent / 2>(base);
    for (size_t i = 0; i < kLanes; ++i) {
      power[i] = PadMultiplyMod(power[i], power[i]);
    }
    if constexpr (kExponent % 2 == 1) {
      for (size_t i = 0; i < kLanes; ++i) {
        power[i] = PadMultiplyMod(power[i], base[i]);
      }
    }
    return power;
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
template <size_t kFirst, size_t kLast, size_t kLanes>
void SubgroupPowers(const Lanes<kLanes>& base,
                    std::array<Lanes<kLanes>, kFactorCount>& out) {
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

// In each lane, the k below the order with 16807^k == value.
template <size_t kLanes>
std::array<uint64_t, kLanes> DiscreteLogs(const Lanes<kLanes>& values) {
  static_assert(kFactorCount == 2);
  const LogTables& tables = Tables();
  std::array<Lanes<kLanes>, kFactorCount> powers;
  SubgroupPowers<0, kFactorCount>(values, powers);
  // Chinese remainders (Garner): k = low + q0 * j, with j chosen so that
  // k = high modulo q1.
  constexpr uint32_t q0 = kOrderFactors[0];
  constexpr uint32_t q1 = kOrderFactors[1];
  constexpr uint32_t kInverse = [] {
    uint32_t inverse = 1;
    while (uint64_t{q0} % q1 * inverse % q1 != 1) ++inverse;
    return inverse;
  }();
  std::array<uint64_t, kLanes> logs;
  for (size_t i = 0; i < kLanes; ++i) {
    const uint32_t low = tables.ExponentOf(0, powers[0][i]);
    const uint32_t high = tables.ExponentOf(1, powers[1][i]);
    const uint32_t j = static_cast<uint32_t>(
        uint64_t{(high + q1 - low % q1) % q1} * kInverse % q1);
    logs[i] = low + uint64_t{q0} * j;
  }
  return logs;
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

namespace {

// Bytes matched at a time by the lanes below.
constexpr size_t kLanes = 8;

// multiplier^0 .. multiplier^kLanes modulo 2^31 - 1.
constexpr std::array<uint32_t, kLanes + 1> LanePowers(uint32_t multiplier) {
  std::array<uint32_t, kLanes + 1> powers{1};
  for (size_t i = 1; i <= kLanes; ++i) {
    powers[i] = static_cast<uint32_t>(uint64_t{powers[i - 1]} * multiplier %
                                      kPadModulus);
  }
  return powers;
}

// MatchPadBytes for a few bytes: eight at a time, each from its own power of
// the multiplier, so that their steps run side by side rather than in a
// chain.
size_t MatchInLanes(uint32_t& state, std::span<const uint8_t> bytes) {
  constexpr auto kPowers = LanePowers(kPadMultiplier);
  size_t done = 0;
  for (; done + kLanes <= bytes.size(); done += kLanes) {
    std::array<uint32_t, kLanes> lanes;
    std::array<uint8_t, kLanes> made;
    for (size_t i = 0; i < kLanes; ++i) {
      lanes[i] = PadMultiplyMod(state, kPowers[i]);
      made[i] = static_cast<uint8_t>(PadUncorrectedValue(lanes[i]) % 255);
    }
    if (std::memcmp(made.data(), bytes.data() + done, kLanes) != 0) {
      size_t i = 0;
      while (made[i] == bytes[done + i]) ++i;
      state = lanes[i];
      return done + i;
    }
    state = PadMultiplyMod(state, kPowers[kLanes]);
  }
  for (; done < bytes.size(); ++done) {
    if (PadUncorrectedValue(state) % 255 != bytes[done]) break;
    state = PadMultiplyMod(state, kPadMultiplier);
  }
  return done;
}

}  // namespace

size_t MatchPadBytesBefore(uint32_t state, std::span<const uint8_t> bytes) {
  // Eight at a time as MatchInLanes, each from its own power of the inverse.
  constexpr auto kPowers = LanePowers(kPadInverseMultiplier);
  const auto back = [&](size_t i) { return bytes[bytes.size() - 1 - i]; };
  size_t done = 0;
  for (; done + kLanes <= bytes.size(); done += kLanes) {
    for (size_t i = 0; i < kLanes; ++i) {
      const uint32_t lane = PadMultiplyMod(state, kPowers[i + 1]);
      if (PadUncorrectedValue(lane) % 255 != back(done + i)) return done + i;
    }
    state = PadMultiplyMod(state, kPowers[kLanes]);
  }
  for (; done < bytes.size(); ++done) {
    state = StepBack(state);
    if (PadUncorrectedValue(state) % 255 != back(done)) break;
  }
  return done;
}

namespace {

// The most bytes MatchPadBytes makes at once.
constexpr size_t kMadeMost = 1024;

// multiplier^steps for steps up to kMadeMost, at hand: moving on past a
// block would otherwise take some thirty multiplications in a chain.
uint32_t ShortJump(size_t steps) {
  static constexpr auto kJumps = [] {
    std::array<uint32_t, kMadeMost + 1> jumps{1};
    for (size_t i = 1; i < jumps.size(); ++i) {
      jumps[i] = PadMultiplyMod(jumps[i - 1], kPadMultiplier);
    }
    return jumps;
  }();
  return kJumps[steps];
}

// MatchPadBytes from `done` on, those before matched: by the generator's
// vector path, in whole blocks (a part block is made a byte at a time) of
// kMadeBlocks, then of kMadeMost. A first block of 128 bytes is the least
// time for the runs of 64 or 100 bytes that are common; then two of 256,
// the vector path's whole block, in the second of which a 512-byte sector
// ends.
size_t MatchInBlocks(uint32_t& state, std::span<const uint8_t> bytes,
                     size_t done) {
  static constexpr std::array<size_t, 4> kMadeBlocks = {128, 256, 256, 512};
  std::array<uint8_t, kMadeMost> made;
  for (size_t made_blocks = 0; done < bytes.size(); ++made_blocks) {
    const size_t block =
        made_blocks < kMadeBlocks.size() ? kMadeBlocks[made_blocks] : kMadeMost;
    GeneratePad(state, std::span(made).first(block));
    const size_t part = std::min(block, bytes.size() - done);
    const uint8_t* actual = bytes.data() + done;
    if (std::memcmp(made.data(), actual, part) != 0) {
      const size_t matching = FirstMismatch(actual, made.data(), part);
      state = PadMultiplyMod(state, ShortJump(matching));
      return done + matching;
    }
    state = PadMultiplyMod(state, ShortJump(part));
    done += part;
  }
  return done;
}

}  // namespace

size_t MatchPadBytes(uint32_t& state, std::span<const uint8_t> bytes) {
  // Most runs that are matched end within a few bytes, made eight at a time
  // as they are compared; a longer one is made in blocks.
  constexpr size_t kInLanes = 16;
  const size_t first = std::min(bytes.size(), kInLanes);
  const size_t done = MatchInLanes(state, bytes.first(first));
  if (done < first) return done;
  return MatchInBlocks(state, bytes, done);
}

size_t MatchPadRun(uint32_t& state, std::span<const uint8_t> bytes) {
  return MatchInBlocks(state, bytes, 0);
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
  return DiscreteLogs<1>({PadMultiplyMod(state, inverse_)})[0];
}

namespace {

// Offsets of `count` (at most kLanes) states, `inverse` their origin's
// inverse, in kLanes lanes.
template <size_t kLanes>
void LogsInLanes(uint32_t inverse, const uint32_t* states, size_t count,
                 uint64_t* offsets) {
  Lanes<kLanes> values;
  values.fill(1);
  for (size_t i = 0; i < count; ++i) {
    values[i] = PadMultiplyMod(states[i], inverse);
  }
  const auto logs = DiscreteLogs(values);
  std::copy_n(logs.begin(), count, offsets);
}

}  // namespace

void PadOffsets::OfEach(std::span<const uint32_t> states,
                        std::span<uint64_t> offsets) const {
  // Eight lanes: enough to keep the multipliers busy, few enough to stay in
  // registers. Fewer states take fewer lanes: the walk most often places a
  // run or two at a time, and each unused lane costs as much as a used one.
  constexpr size_t kLanes = 8;
  for (size_t first = 0; first < states.size(); first += kLanes) {
    const size_t count = std::min(kLanes, states.size() - first);
    const uint32_t* in = states.data() + first;
    uint64_t* out = offsets.data() + first;
    if (count > 4) {
      LogsInLanes<kLanes>(inverse_, in, count, out);
    } else if (count > 2) {
      LogsInLanes<4>(inverse_, in, count, out);
    } else if (count == 2) {
      LogsInLanes<2>(inverse_, in, count, out);
    } else {
      LogsInLanes<1>(inverse_, in, count, out);
    }
  }
}

}  // namespace mkpad
