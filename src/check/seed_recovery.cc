#include "check/seed_recovery.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "check/pad_origin.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// The range of one step's result before correction: 16807 * 127772 at the
// top, -2836 * 16807 at the bottom.
constexpr uint32_t kLargestResult = 2147464004u;
constexpr uint32_t kSmallestResultMagnitude = 47664652u;

// A negative result r is stored as r + 2^32 and corrected to r + 2^31 - 1;
// 2^32 - (2^31 - 1) leaves 129 modulo 255, so the byte of a negative result
// is its corrected state's residue plus 129.
constexpr uint32_t kNegativeByteShift = 129u;

// The period of the multiplier's powers (16807 is a primitive root of the
// prime 2^31 - 1): offsets that far apart hold the same state.
constexpr uint64_t kPeriod = kPadModulus - 1;

// Corrected states after a step, start + 255 j for j < count: all leave the
// same residue modulo 255.
struct Progression {
  uint32_t start = 0;
  uint32_t count = 0;
};

// The corrected states after a step that can leave `byte`: a non-negative
// result is its own state and leaves its residue, a negative one leaves its
// state's residue plus 129. The two ranges overlap near the top, where the
// sign is decided by the state before, so a few states here leave another
// byte after all.
std::array<Progression, 2> StatesLeaving(uint8_t byte) {
  const auto states = [](uint32_t low, uint32_t high, uint32_t residue) {
    const uint32_t first = low + (residue + 255u - low % 255u) % 255u;
    if (first > high) return Progression{first, 0};
    return Progression{first, (high - first) / 255u + 1};
  };
  return {states(0, kLargestResult, byte),
          states(kPadModulus - kSmallestResultMagnitude, kPadModulus - 1,
                 (byte + 255u - kNegativeByteShift) % 255u)};
}

// The residues modulo 255 that a corrected state can have after leaving
// `byte`.
std::array<uint32_t, 2> ResiduesLeaving(uint8_t byte) {
  return {byte, (byte + 255u - kNegativeByteShift) % 255u};
}

// Calls visit(j) for every j < count whose value (v0 + j * stride) mod m
// leaves one of `residues` modulo 255, in no particular order; stops early
// when visit returns false, and then returns false.
//
// Stepping j by 1 moves the value by `stride`, which can be anything, so the
// residues that follow look random. Stepping by some h moves it by
// h * stride mod m, and one h below a few thousand makes that move small
// (|delta| <= m / H for some h <= H). Along j = r, r + h, r + 2h, ... the
// value then climbs (or falls) in small steps and wraps past m rarely; between
// wraps it is v + i * delta, whose residue is the wanted one exactly for i in
// one class modulo 255 / gcd(delta, 255). So only the fitting j are visited,
// and the walk costs about h + count * |delta| / m beyond them.
template <typename Visit>
bool VisitFittingSteps(uint32_t v0, uint32_t stride, uint64_t count,
                       std::span<const uint32_t> residues, Visit&& visit) {
  constexpr int64_t m = kPadModulus;
  // The step h with the least cost, trying h only while h alone costs less
  // than the best so far.
  uint64_t best_h = 1;
  int64_t best_delta = 0;
  double best_cost = 1e300;
  uint32_t move = 0;
  for (uint64_t h = 1; static_cast<double>(h) < best_cost && h <= count; ++h) {
    move = static_cast<uint32_t>((uint64_t{move} + stride) % kPadModulus);
    const int64_t delta = move <= m / 2 ? int64_t{move} : int64_t{move} - m;
    const double cost =
        static_cast<double>(h) + static_cast<double>(count) *
                                     static_cast<double>(std::llabs(delta)) /
                                     static_cast<double>(m);
    if (cost < best_cost) {
      best_cost = cost;
      best_h = h;
      best_delta = delta;
    }
  }
  const uint64_t h = best_h;
  const int64_t delta = best_delta;

  // first_step[r]: the least i with i * delta = r modulo 255, where the
  // solutions repeat every `period` steps; none for residues it never meets.
  constexpr uint16_t kNone = 0xFFFF;
  const uint32_t delta_residue =
      static_cast<uint32_t>(((delta % 255) + 255) % 255);
  std::array<uint16_t, 255> first_step;
  first_step.fill(kNone);
  uint32_t period = 255;
  for (uint32_t i = 0; i < 255; ++i) {
    const uint32_t r = i * delta_residue % 255u;
    if (first_step[r] != kNone) {
      period = i;
      break;
    }
    first_step[r] = static_cast<uint16_t>(i);
  }

  uint32_t lane_start = v0;  // the value at j = r
  for (uint64_t r = 0; r < std::min(h, count); ++r) {
    const uint64_t steps = (count - r + h - 1) / h;
    int64_t value = lane_start;
    for (uint64_t i = 0; i < steps;) {
      // Steps i .. i + run - 1 stay within [0, m).
      const uint64_t run = std::min<uint64_t>(
          steps - i, delta > 0
                         ? static_cast<uint64_t>((m - 1 - value) / delta) + 1
                         : static_cast<uint64_t>(value / -delta) + 1);
      for (uint32_t residue : residues) {
        const uint16_t first =
            first_step[(residue + 255u - static_cast<uint32_t>(value % 255)) %
                       255u];
        if (first == kNone) continue;
        for (uint64_t k = first; k < run; k += period) {
          if (!visit(r + (i + k) * h)) return false;
        }
      }
      i += run;
      value += static_cast<int64_t>(run) * delta;
      value += value >= m ? -m : value < 0 ? m : 0;
    }
    lane_start =
        static_cast<uint32_t>((uint64_t{lane_start} + stride) % kPadModulus);
  }
  return true;
}

class OriginSearch {
 public:
  OriginSearch(std::span<const ProbeByte> probes, size_t limit)
      : probes_(probes), limit_(limit) {
    const uint64_t base = probes[0].offset % kPeriod;
    // From the state after the first probe's step to the state each probe's
    // byte is made from.
    for (const ProbeByte& probe : probes) {
      to_probe_.push_back(
          MultiplierPower(static_cast<int64_t>(probe.offset % kPeriod) -
                          static_cast<int64_t>(base) - 1));
    }
    to_origin_ = MultiplierPower(-static_cast<int64_t>(base) - 1);
  }

  void Run() {
    for (const Progression& states : StatesLeaving(probes_[0].byte)) {
      const auto try_step = [&](uint64_t j) {
        return Try(static_cast<uint32_t>(states.start + 255u * j));
      };
      if (probes_.size() == 1) {
        for (uint64_t j = 0; j < states.count; ++j) {
          if (!try_step(j)) return;
        }
        continue;
      }
      // The second probe's state after its step is a fixed multiple of the
      // first's, so it moves along with j by a fixed stride.
      const uint32_t ahead =
          MultiplierPower(static_cast<int64_t>(probes_[1].offset % kPeriod) -
                          static_cast<int64_t>(probes_[0].offset % kPeriod));
      const auto residues = ResiduesLeaving(probes_[1].byte);
      if (!VisitFittingSteps(PadMultiplyMod(ahead, states.start),
                             PadMultiplyMod(ahead, 255u), states.count,
                             residues, try_step)) {
        return;
      }
    }
  }

  std::vector<uint32_t> TakeOrigins() {
    std::sort(origins_.begin(), origins_.end());
    return std::move(origins_);
  }

 private:
  // Checks one corrected state after the first probe's step against every
  // probe, the first included, whose sign was only a guess. False once the
  // limit is reached.
  bool Try(uint32_t state_after_first) {
    // The later probes first: they reject nearly every candidate.
    for (size_t k = probes_.size(); k-- > 0;) {
      uint32_t state = PadMultiplyMod(state_after_first, to_probe_[k]);
      if (NextPadByte(state) != probes_[k].byte) return true;
    }
    // Distinct states walk back to distinct origins: no duplicates.
    origins_.push_back(PadMultiplyMod(state_after_first, to_origin_));
    return origins_.size() < limit_;
  }

  std::span<const ProbeByte> probes_;
  size_t limit_;
  std::vector<uint32_t> to_probe_;
  uint32_t to_origin_ = 1;
  std::vector<uint32_t> origins_;
};

}  // namespace

std::vector<uint32_t> RecoverOrigins(std::span<const ProbeByte> probes,
                                     size_t limit) {
  if (probes.empty() || limit == 0) return {};
  // No pad has a byte 255.
  for (const ProbeByte& probe : probes) {
    if (probe.byte == 255) return {};
  }
  OriginSearch search(probes, limit);
  search.Run();
  return search.TakeOrigins();
}

std::vector<uint32_t> RecoverOrigins(std::span<const uint8_t> window,
                                     uint64_t offset, size_t limit) {
  std::vector<ProbeByte> probes;
  for (size_t i = 0; i < window.size(); ++i) {
    probes.push_back({.offset = offset + i, .byte = window[i]});
  }
  return RecoverOrigins(probes, limit);
}

}  // namespace mkpad
