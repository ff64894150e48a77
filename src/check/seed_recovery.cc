#include "check/seed_recovery.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// The step h of VisitFittingSteps with the least cost, and its move, trying h
// only while h alone costs less than the best so far.
struct FittingStep {
  uint64_t h = 1;
  int64_t delta = 0;
};
FittingStep CheapestStep(uint32_t stride, uint64_t count) {
  constexpr int64_t m = kPadModulus;
  FittingStep best;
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
      best = {.h = h, .delta = delta};
    }
  }
  return best;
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
  const auto [h, delta] = CheapestStep(stride, count);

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

// 255^-1 modulo 2^31 - 1: 255 * 0x01010101 = 2^32 - 1 = 2 m + 1.
constexpr uint32_t kInverseOf255 = 0x01010101u;
static_assert(uint64_t{kInverseOf255} * 255u % kPadModulus == 1);

// Three probes at once, as a lattice. Let x, y and z be the corrected states
// after the first three probes' steps, each in one of the progressions that
// leave its byte: x = s0 + 255 j, y = s1 + 255 k, z = s2 + 255 l with
// j, k, l below the progressions' counts. y = A x and z = B x modulo m for
// fixed multipliers A and B, and 255 is invertible modulo m, so
//   k = A j + c1,  l = B j + c2  (mod m),  c1 = (A s0 - s1) / 255,
//                                          c2 = (B s0 - s2) / 255.
// The (j, k, l) meeting both form a coset of the lattice
//   L = {(j, k, l) : k = A j, l = B j (mod m)},
// with basis (1, A, B), (0, m, 0), (0, 0, m) and determinant m^2. The box of
// the counts, about (m / 255)^3, holds some (m / 255)^3 / m^2 = 130 of its
// points, and a reduced basis of L (three vectors near m^(2/3) long, nearly
// at right angles) reaches them all with little more work: the coefficients of
// the two longer vectors over a range that covers the box, and for each pair
// the run of the shortest one's coefficient whose points lie in the box.
// Each probe's byte allows two progressions, so eight boxes, one coset each,
// hold every state that can fit; a few near the top of the ranges leave
// another byte after all (the sign overlap), so Try checks each one exactly.

using LatticeVector = std::array<int64_t, 3>;

double Dot(const LatticeVector& a, const LatticeVector& b) {
  return static_cast<double>(a[0]) * static_cast<double>(b[0]) +
         static_cast<double>(a[1]) * static_cast<double>(b[1]) +
         static_cast<double>(a[2]) * static_cast<double>(b[2]);
}

// a + f * b.
LatticeVector AddMultiple(const LatticeVector& a, int64_t f,
                          const LatticeVector& b) {
  return {a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2]};
}

// A basis of L for multipliers A and B, shortest vector first, reduced as far
// as the greedy steps go: any vector is replaced by itself plus the nearest
// multiple of another, or plus or minus both others, while that makes it
// shorter. Where none does the basis is Minkowski-reduced (in three dimensions
// those steps test every condition). The vectors stay exact integers whatever
// the arithmetic that chooses the steps, so the basis is always one of L: the
// doubles decide only how good it is. A step counts only when it shortens the
// vector by more than the doubles' error, so the norm truly falls and the
// steps end; the entries never exceed the first basis's, below 2^32.
struct ReducedLattice {
  std::array<LatticeVector, 3> basis;
  // dual[i] . v is the coefficient of basis[i] in v: the cross product of the
  // other two over the determinant.
  std::array<std::array<double, 3>, 3> dual;
  // How far |b0| |b1| |b2| exceeds the determinant: near 1 for a reduced
  // basis, whose coefficients over the box then stay small.
  double defect = 0;
};

// The basis of the lattice of (1, a, b) modulo m, shortened step by step
// and sorted shortest first.
std::array<LatticeVector, 3> ShortBasis(uint32_t a, uint32_t b) {
  constexpr int64_t m = kPadModulus;
  std::array<LatticeVector, 3> v = {
      LatticeVector{1, a, b}, LatticeVector{0, m, 0}, LatticeVector{0, 0, m}};
  constexpr double kShorter = 1 - 1e-12;
  constexpr int kMostRounds = 1000;  // far more than any basis needs
  for (int round = 0; round < kMostRounds; ++round) {
    bool shortened = false;
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) {
        if (i == k) continue;
        const double q = std::nearbyint(Dot(v[k], v[i]) / Dot(v[i], v[i]));
        if (q == 0) continue;
        const LatticeVector c =
            AddMultiple(v[k], -static_cast<int64_t>(q), v[i]);
        if (Dot(c, c) < Dot(v[k], v[k]) * kShorter) {
          v[k] = c;
          shortened = true;
        }
      }
      const int i = (k + 1) % 3;
      const int j = (k + 2) % 3;
      for (int64_t si : {-1, 1}) {
        for (int64_t sj : {-1, 1}) {
          const LatticeVector c =
              AddMultiple(AddMultiple(v[k], si, v[i]), sj, v[j]);
          if (Dot(c, c) < Dot(v[k], v[k]) * kShorter) {
            v[k] = c;
            shortened = true;
          }
        }
      }
    }
    if (!shortened) break;
  }
  std::sort(v.begin(), v.end(),
            [](const LatticeVector& x, const LatticeVector& y) {
              return Dot(x, x) < Dot(y, y);
            });
  return v;
}

ReducedLattice ReduceLattice(uint32_t a, uint32_t b) {
  constexpr int64_t m = kPadModulus;
  const std::array<LatticeVector, 3> v = ShortBasis(a, b);
  ReducedLattice lattice;
  lattice.basis = v;
  const auto cross = [](const LatticeVector& x, const LatticeVector& y) {
    const auto d = [](int64_t e) { return static_cast<double>(e); };
    return std::array<double, 3>{d(x[1]) * d(y[2]) - d(x[2]) * d(y[1]),
                                 d(x[2]) * d(y[0]) - d(x[0]) * d(y[2]),
                                 d(x[0]) * d(y[1]) - d(x[1]) * d(y[0])};
  };
  // The steps keep the determinant's magnitude, m^2; the doubles give only its
  // sign, which their error (at most 2^-17 of it for any basis here) cannot
  // turn.
  const std::array<double, 3> c0 = cross(v[1], v[2]);
  const double computed = c0[0] * static_cast<double>(v[0][0]) +
                          c0[1] * static_cast<double>(v[0][1]) +
                          c0[2] * static_cast<double>(v[0][2]);
  const double sign = computed < 0 ? -1.0 : 1.0;
  const double determinant =
      sign * static_cast<double>(m) * static_cast<double>(m);
  for (int i = 0; i < 3; ++i) {
    const std::array<double, 3> c = cross(v[(i + 1) % 3], v[(i + 2) % 3]);
    for (int d = 0; d < 3; ++d) lattice.dual[i][d] = c[d] / determinant;
  }
  lattice.defect = std::sqrt(Dot(v[0], v[0])) * std::sqrt(Dot(v[1], v[1])) *
                   std::sqrt(Dot(v[2], v[2])) / std::fabs(determinant);
  return lattice;
}

// Whether the walk below may use `lattice`. A reduced basis of a
// three-dimensional lattice has a defect below 2 or so, and nothing near this
// bound has been seen; below it each dual entry is at most 64 / |b_i| <= 64,
// so over a box of sides below 2^31 the coefficients stay below 2^38 / |b_i|
// and every coordinate the walk forms below 2^40.
bool WalkableLattice(const ReducedLattice& lattice) {
  return lattice.defect < 64;
}

// floor(x) and ceil(x) for |x| < 2^62, without a call.
int64_t Floor(double x) {
  const auto t = static_cast<int64_t>(x);
  return t - (static_cast<double>(t) > x);
}
int64_t Ceil(double x) {
  const auto t = static_cast<int64_t>(x);
  return t + (static_cast<double>(t) < x);
}

// Calls visit(j) for every point (j, k, l) of the coset origin + L with
// 0 <= j, k, l < size (each below 2^31), in no particular order, for a
// walkable lattice; stops early when visit returns false, and then returns
// false.
//
// The coefficients of a point p are dual[i] . p; over the box they range
// between the sums of each term's least and greatest value, and the pairs of
// the two longer vectors' coefficients in those ranges include every point's.
// For each pair the shortest vector's coefficient is bounded by each
// coordinate in turn. Those bounds are computed in doubles, from exact
// integers below 2^40: the dual entries are within 2^-50 (the cross products'
// entries, products of integers below 2^32, within 2^12 of true, over m^2),
// each term within 2^-15, and the shortest vector's bounds within 2^-12. So
// taking the floor of a lower bound and the ceiling of an upper one can only
// add a coefficient, never lose one; each point is then tested against the
// box exactly.
template <typename Visit>
bool VisitBoxPoints(const ReducedLattice& lattice, const LatticeVector& origin,
                    const LatticeVector& size, Visit&& visit) {
  const auto& b = lattice.basis;
  std::array<int64_t, 3> low{}, high{};
  for (int i = 1; i < 3; ++i) {
    double least = 0, most = 0;
    for (int d = 0; d < 3; ++d) {
      const double f = lattice.dual[i][d];
      const double from = static_cast<double>(-origin[d]) * f;
      const double to = static_cast<double>(size[d] - 1 - origin[d]) * f;
      least += std::min(from, to);
      most += std::max(from, to);
    }
    low[i] = Floor(least);
    high[i] = Ceil(most);
  }
  std::array<double, 3> inverse{};
  for (int d = 0; d < 3; ++d) {
    inverse[d] = b[0][d] != 0 ? 1.0 / static_cast<double>(b[0][d]) : 0.0;
  }
  for (int64_t a1 = low[1]; a1 <= high[1]; ++a1) {
    const LatticeVector row = AddMultiple(origin, a1, b[1]);
    for (int64_t a2 = low[2]; a2 <= high[2]; ++a2) {
      const LatticeVector line = AddMultiple(row, a2, b[2]);
      double least = -1e300, most = 1e300;
      bool outside = false;
      for (int d = 0; d < 3; ++d) {
        if (b[0][d] == 0) {
          outside |= line[d] < 0 || line[d] >= size[d];
          continue;
        }
        const double from = static_cast<double>(-line[d]) * inverse[d];
        const double to =
            static_cast<double>(size[d] - 1 - line[d]) * inverse[d];
        least = std::max(least, std::min(from, to));
        most = std::min(most, std::max(from, to));
      }
      if (outside || least > most + 1) continue;
      const int64_t first = Floor(least);
      const int64_t last = Ceil(most);
      for (int64_t a0 = first; a0 <= last; ++a0) {
        const LatticeVector p = AddMultiple(line, a0, b[0]);
        if (p[0] < 0 || p[0] >= size[0] || p[1] < 0 || p[1] >= size[1] ||
            p[2] < 0 || p[2] >= size[2]) {
          continue;
        }
        if (!visit(static_cast<uint64_t>(p[0]))) return false;
      }
    }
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

  // The plain method: the first two probes steer, walking the second's
  // fitting states along the first's progressions (VisitFittingSteps).
  void RunPlainly() {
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

  // The first three probes steer, as a lattice (see above); false, having
  // tried nothing, when the lattice's basis is not one the walk takes.
  bool RunByLattice() {
    const uint64_t base = probes_[0].offset % kPeriod;
    const auto ahead = [&](const ProbeByte& probe) {
      return MultiplierPower(static_cast<int64_t>(probe.offset % kPeriod) -
                             static_cast<int64_t>(base));
    };
    const uint32_t a = ahead(probes_[1]);
    const uint32_t b = ahead(probes_[2]);
    const ReducedLattice lattice = ReduceLattice(a, b);
    if (!WalkableLattice(lattice)) return false;
    // (v - s) / 255 modulo m, for v and s below m.
    const auto shift = [](uint32_t v, uint32_t s) {
      return PadMultiplyMod((v + kPadModulus - s) % kPadModulus, kInverseOf255);
    };
    for (const Progression& first : StatesLeaving(probes_[0].byte)) {
      if (first.count == 0) continue;
      for (const Progression& second : StatesLeaving(probes_[1].byte)) {
        if (second.count == 0) continue;
        for (const Progression& third : StatesLeaving(probes_[2].byte)) {
          if (third.count == 0) continue;
          const LatticeVector origin = {
              0, shift(PadMultiplyMod(a, first.start), second.start),
              shift(PadMultiplyMod(b, first.start), third.start)};
          const LatticeVector size = {first.count, second.count, third.count};
          const auto try_step = [&](uint64_t j) {
            return Try(static_cast<uint32_t>(first.start + 255u * j));
          };
          if (!VisitBoxPoints(lattice, origin, size, try_step)) return true;
        }
      }
    }
    return true;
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

// Whether no origin is to be listed, whatever the probes' offsets: none
// asked for, or a byte 255, which no pad has.
bool NoneToList(std::span<const ProbeByte> probes, size_t limit) {
  return probes.empty() || limit == 0 ||
         std::any_of(probes.begin(), probes.end(),
                     [](const ProbeByte& probe) { return probe.byte == 255; });
}

}  // namespace

std::vector<uint32_t> RecoverOrigins(std::span<const ProbeByte> probes,
                                     size_t limit) {
  if (NoneToList(probes, limit)) return {};
  OriginSearch search(probes, limit);
  if (probes.size() < 3 || !search.RunByLattice()) search.RunPlainly();
  return search.TakeOrigins();
}

std::vector<uint32_t> RecoverOriginsPlainly(std::span<const ProbeByte> probes,
                                            size_t limit) {
  if (NoneToList(probes, limit)) return {};
  OriginSearch search(probes, limit);
  search.RunPlainly();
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
