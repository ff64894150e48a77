// Recovering a state from six or more consecutive pad bytes.
//
// Step k of a window leaves the signed value t_k (Schrage's value before the
// sign correction), with t_k = a^k t_0 (mod m) and t_k = w_k - s_k (mod 255),
// s_k being 1 when t_k < 0. For every integer row v with
// sum_k v_k a^k = 0 (mod m), sum_k v_k t_k is m times an integer K. With rows
// of small L1 norm and the signs s fixed, that sum lies in an interval short
// enough that K is fixed by its residue modulo 255, and six independent rows
// V give the six values back as t = m V^-1 K. The rows and everything derived
// from them are computed by the compiler and checked exactly below.
#include "check/window_recovery.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

constexpr int kDim = static_cast<int>(kMinRecoveryWindow);
constexpr int kPatterns = 1 << kDim;
using Row = std::array<int64_t, kDim>;
using Matrix = std::array<Row, kDim>;

constexpr int64_t kModulus = kPadModulus;

// The extremes of a step's signed value: 16807 * (q - 1) from x = q - 1, and
// -2836 * 16807 from x = 16807 q, the largest multiple of q below m.
constexpr int64_t kLargestStep =
    int64_t{kPadMultiplier} * (kPadQuotient - 1);  // 2147464004
constexpr int64_t kSmallestStep =
    -int64_t{kPadRemainder} * ((kModulus - 1) / kPadQuotient);  // -47664652
static_assert(kLargestStep < kModulus && kSmallestStep > -kModulus);

constexpr int64_t PowerMod(int64_t base, int64_t exponent) {
  int64_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * base % kModulus;
    base = base * base % kModulus;
  }
  return result;
}

// Brings the state after a step back to the state before it.
constexpr uint32_t kInverseMultiplier =
    static_cast<uint32_t>(PowerMod(kPadMultiplier, kModulus - 2));
static_assert(int64_t{kInverseMultiplier} * kPadMultiplier % kModulus == 1);

// Six steps ahead: the byte checks past the sixth run as six chains.
constexpr uint32_t kSixStepsAhead =
    static_cast<uint32_t>(PowerMod(kPadMultiplier, kDim));

constexpr int64_t Dot(const Row& x, const Row& y) {
  int64_t sum = 0;
  for (int k = 0; k < kDim; ++k) sum += x[k] * y[k];
  return sum;
}

constexpr int64_t L1Norm(const Row& v) {
  int64_t sum = 0;
  for (int64_t entry : v) sum += entry < 0 ? -entry : entry;
  return sum;
}

constexpr void AddMultiple(Row& target, const Row& source, int64_t factor) {
  for (int k = 0; k < kDim; ++k) target[k] += factor * source[k];
}

constexpr int64_t RoundToInteger(double value) {
  const double shifted = value + 0.5;
  auto whole = static_cast<int64_t>(shifted);
  if (static_cast<double>(whole) > shifted) --whole;
  return whole;
}

// The relations (r, q, 0, ...) and a^k -> a^(k+1): m = a q + r makes the
// first one, and together they generate every relation (each e_k reduces to
// a^k e_0, and the e_0 multiples left are those of (m, 0, ...)). Entries
// stay below 2^17, so the Gram matrix is exact in 64 bits and in doubles.
constexpr Matrix StartingRelations() {
  Matrix rows{};
  rows[0][0] = kPadRemainder;
  rows[0][1] = kPadQuotient;
  for (int k = 1; k < kDim; ++k) {
    rows[k][k - 1] = -int64_t{kPadMultiplier};
    rows[k][k] = 1;
  }
  return rows;
}

struct Orthogonalization {
  double mu[kDim][kDim] = {};
  double squared_norm[kDim] = {};
};

constexpr Orthogonalization Orthogonalize(const Matrix& rows) {
  Orthogonalization gs;
  for (int i = 0; i < kDim; ++i) {
    for (int j = 0; j < i; ++j) {
      double sum = static_cast<double>(Dot(rows[i], rows[j]));
      for (int l = 0; l < j; ++l) {
        sum -= gs.mu[j][l] * gs.mu[i][l] * gs.squared_norm[l];
      }
      gs.mu[i][j] = sum / gs.squared_norm[j];
    }
    double norm = static_cast<double>(Dot(rows[i], rows[i]));
    for (int l = 0; l < i; ++l) {
      norm -= gs.mu[i][l] * gs.mu[i][l] * gs.squared_norm[l];
    }
    gs.squared_norm[i] = norm;
  }
  return gs;
}

// Lenstra, Lenstra and Lovasz with delta = 0.99. Doubles only steer the
// integer row operations, which keep the lattice whatever they decide.
constexpr Matrix LllReduce(Matrix rows) {
  Orthogonalization gs = Orthogonalize(rows);
  int k = 1;
  while (k < kDim) {
    for (int j = k - 1; j >= 0; --j) {
      const int64_t factor = RoundToInteger(gs.mu[k][j]);
      if (factor == 0) continue;
      AddMultiple(rows[k], rows[j], -factor);
      for (int l = 0; l < j; ++l) {
        gs.mu[k][l] -= static_cast<double>(factor) * gs.mu[j][l];
      }
      gs.mu[k][j] -= static_cast<double>(factor);
    }
    const double mu = gs.mu[k][k - 1];
    if (gs.squared_norm[k] >= (0.99 - mu * mu) * gs.squared_norm[k - 1]) {
      ++k;
    } else {
      std::swap(rows[k], rows[k - 1]);
      gs = Orthogonalize(rows);
      k = k > 1 ? k - 1 : 1;
    }
  }
  return rows;
}

// Adds or subtracts one row to another while that lowers its L1 norm, which
// is what bounds the intervals.
constexpr Matrix ImproveL1(Matrix rows) {
  for (bool improved = true; improved;) {
    improved = false;
    for (int i = 0; i < kDim; ++i) {
      for (int j = 0; j < kDim; ++j) {
        for (int64_t sign : {int64_t{1}, int64_t{-1}}) {
          if (i == j) continue;
          Row candidate = rows[i];
          AddMultiple(candidate, rows[j], sign);
          if (L1Norm(candidate) < L1Norm(rows[i])) {
            rows[i] = candidate;
            improved = true;
          }
        }
      }
    }
  }
  // Shortest first, for a fixed order whatever path the reduction took.
  for (int i = 1; i < kDim; ++i) {
    for (int j = i; j > 0 && L1Norm(rows[j]) < L1Norm(rows[j - 1]); --j) {
      std::swap(rows[j], rows[j - 1]);
    }
  }
  return rows;
}

constexpr Matrix kRelations = ImproveL1(LllReduce(StartingRelations()));

// Bareiss's fraction-free elimination: every value it holds is a minor of
// the matrix, and every division is exact.
template <size_t N>
constexpr int64_t Determinant(std::array<std::array<int64_t, N>, N> matrix) {
  int64_t sign = 1;
  int64_t previous = 1;
  for (size_t k = 0; k + 1 < N; ++k) {
    if (matrix[k][k] == 0) {
      size_t pivot = k + 1;
      while (pivot < N && matrix[pivot][k] == 0) ++pivot;
      if (pivot == N) return 0;
      std::swap(matrix[k], matrix[pivot]);
      sign = -sign;
    }
    for (size_t i = k + 1; i < N; ++i) {
      for (size_t j = k + 1; j < N; ++j) {
        matrix[i][j] =
            (matrix[i][j] * matrix[k][k] - matrix[i][k] * matrix[k][j]) /
            previous;
      }
    }
    previous = matrix[k][k];
  }
  return sign * matrix[N - 1][N - 1];
}

// The transposed cofactors: rows times this is det(rows) times the identity.
constexpr Matrix Adjugate(const Matrix& rows) {
  Matrix adjugate{};
  for (int i = 0; i < kDim; ++i) {
    for (int j = 0; j < kDim; ++j) {
      std::array<std::array<int64_t, kDim - 1>, kDim - 1> minor{};
      for (int r = 0, out_r = 0; r < kDim; ++r) {
        if (r == i) continue;
        for (int c = 0, out_c = 0; c < kDim; ++c) {
          if (c != j) minor[out_r][out_c++] = rows[r][c];
        }
        ++out_r;
      }
      const int64_t cofactor = Determinant(minor);
      adjugate[j][i] = (i + j) % 2 == 0 ? cofactor : -cofactor;
    }
  }
  return adjugate;
}

constexpr int64_t RelationsDeterminant() {
  const Matrix adjugate = Adjugate(kRelations);
  int64_t det = 0;
  for (int k = 0; k < kDim; ++k) det += kRelations[0][k] * adjugate[k][0];
  return det;
}

// m V^-1, integer because det V = +-m: the step values from the K.
constexpr Matrix SolvingMatrix() {
  Matrix solve = Adjugate(kRelations);
  const int64_t sign = RelationsDeterminant() > 0 ? 1 : -1;
  for (Row& row : solve) {
    for (int64_t& entry : row) entry *= sign;
  }
  return solve;
}

constexpr Matrix kSolve = SolvingMatrix();

constexpr bool EveryRowIsARelation() {
  for (const Row& row : kRelations) {
    int64_t sum = 0;
    for (int k = 0; k < kDim; ++k) {
      sum = (sum + row[k] * PowerMod(kPadMultiplier, k)) % kModulus;
    }
    if (sum != 0) return false;
  }
  return true;
}

constexpr int64_t LargestL1Norm() {
  int64_t largest = 0;
  for (const Row& row : kRelations) largest = std::max(largest, L1Norm(row));
  return largest;
}

constexpr bool SolvesExactly() {
  for (int i = 0; i < kDim; ++i) {
    for (int j = 0; j < kDim; ++j) {
      int64_t sum = 0;
      for (int k = 0; k < kDim; ++k) sum += kRelations[i][k] * kSolve[k][j];
      if (sum != (i == j ? kModulus : 0)) return false;
    }
  }
  return true;
}

static_assert(EveryRowIsARelation());
// A basis of the relations, not of a sublattice: otherwise some windows
// would give a K off its residue class and be missed.
static_assert(RelationsDeterminant() == kModulus ||
              RelationsDeterminant() == -kModulus);
// Each interval below then holds at most 248 + 1 < 255 integers.
static_assert(LargestL1Norm() <= 248);
static_assert(SolvesExactly());

// The residues are summed from the window's bytes as small integers; the
// bias keeps the sum positive without changing it modulo 255.
constexpr int32_t kResidueBias = 255 * 256;
static_assert(LargestL1Norm() * 255 < kResidueBias);

constexpr std::array<std::array<int32_t, kDim>, kDim> NarrowRelations() {
  std::array<std::array<int32_t, kDim>, kDim> narrow{};
  for (int j = 0; j < kDim; ++j) {
    for (int k = 0; k < kDim; ++k) {
      narrow[j][k] = static_cast<int32_t>(kRelations[j][k]);
    }
  }
  return narrow;
}

constexpr std::array<std::array<int32_t, kDim>, kDim> kNarrowRelations =
    NarrowRelations();

// For a row and a sign pattern, where K can lie, and how the residue picks
// it: K = low + (253 * residue + shift) mod 255, valid when K <= high.
struct KRange {
  int64_t low = 0;
  int64_t high = 0;
  int64_t shift = 0;
};

constexpr int64_t FloorDivide(int64_t n, int64_t d) {
  return n / d - (n % d != 0 && n < 0 ? 1 : 0);
}

constexpr int64_t Mod255(int64_t n) { return (n % 255 + 255) % 255; }

// m = 127 (mod 255) and 127 * 253 = 1 (mod 255).
constexpr int64_t kModulusInverse255 = 253;
static_assert(kModulus % 255 == 127 && 127 * kModulusInverse255 % 255 == 1);

constexpr std::array<std::array<KRange, kPatterns>, kDim> KRanges() {
  std::array<std::array<KRange, kPatterns>, kDim> ranges{};
  for (int j = 0; j < kDim; ++j) {
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
      int64_t least = 0;
      int64_t most = 0;
      int64_t sign_sum = 0;
      for (int k = 0; k < kDim; ++k) {
        const bool negative = (pattern >> k) & 1;
        const int64_t bottom = negative ? kSmallestStep : 0;
        const int64_t top = negative ? -1 : kLargestStep;
        const int64_t v = kRelations[j][k];
        least += v >= 0 ? v * bottom : v * top;
        most += v >= 0 ? v * top : v * bottom;
        sign_sum += negative ? v : 0;
      }
      KRange& range = ranges[j][pattern];
      range.low = -FloorDivide(-least, kModulus);
      range.high = FloorDivide(most, kModulus);
      // Sum v_k t_k = rho - sign_sum (mod 255) and is m K.
      range.shift = Mod255(-kModulusInverse255 * sign_sum - range.low);
    }
  }
  return ranges;
}

constexpr auto kKRanges = KRanges();

constexpr bool KIsFixedByItsResidue() {
  for (const auto& row : kKRanges) {
    for (const KRange& range : row) {
      if (range.high - range.low + 1 > 255) return false;
    }
  }
  return true;
}
static_assert(KIsFixedByItsResidue());

// masks[j][rho]: bit `pattern` set when row j's residue rho leaves a K in
// that pattern's interval. Windows from no pad fail all patterns at once.
constexpr std::array<std::array<uint64_t, 256>, kDim> PatternMasks() {
  std::array<std::array<uint64_t, 256>, kDim> masks{};
  for (int j = 0; j < kDim; ++j) {
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
      const KRange& range = kKRanges[j][pattern];
      int64_t sign_sum = 0;
      for (int k = 0; k < kDim; ++k) {
        if ((pattern >> k) & 1) sign_sum += kRelations[j][k];
      }
      for (int64_t value = range.low; value <= range.high; ++value) {
        masks[j][Mod255(kModulus * value + sign_sum)] |= uint64_t{1} << pattern;
      }
    }
  }
  return masks;
}

constexpr auto kPatternMasks = PatternMasks();

// The bound on |t| that C K can reach for any K in the intervals: far from
// overflowing.
constexpr bool SolvingCannotOverflow() {
  int64_t largest_k = 0;
  for (const auto& row : kKRanges) {
    for (const KRange& range : row) {
      largest_k = std::max({largest_k, range.low < 0 ? -range.low : range.low,
                            range.high < 0 ? -range.high : range.high});
    }
  }
  for (const Row& row : kSolve) {
    if (L1Norm(row) > (int64_t{1} << 60) / (largest_k + 1)) return false;
  }
  return true;
}
static_assert(SolvingCannotOverflow());

void Insert(WindowStates& found, uint32_t state) {
  size_t at = found.count;
  while (at > 0 && found.states[at - 1] > state) --at;
  if (at > 0 && found.states[at - 1] == state) return;
  for (size_t i = found.count; i > at; --i) {
    found.states[i] = found.states[i - 1];
  }
  found.states[at] = state;
  ++found.count;
}

// kModulusInverse255 * residue modulo 255, by residue: a look-up, where a
// multiplication and a division by 255 cost a window's recovery a tenth.
constexpr std::array<uint32_t, 255> kTimesModulusInverse = [] {
  std::array<uint32_t, 255> times{};
  for (size_t residue = 0; residue < times.size(); ++residue) {
    times[residue] = static_cast<uint32_t>(
        Mod255(kModulusInverse255 * static_cast<int64_t>(residue)));
  }
  return times;
}();

// The loops over the six rows and steps below are unrolled: their
// coefficients are then constants in the instructions, which the compiler
// does not do by itself for all of them (measured with callgrind: a
// recovered window took a tenth fewer instructions).

// The state behind `window` under one sign pattern, checked against every
// byte; nothing when the pattern's step values do not come from a state.
std::optional<uint32_t> TryPattern(std::span<const uint8_t> window,
                                   const int32_t (&residues)[kDim],
                                   int pattern) {
  int64_t k_values[kDim];
#pragma GCC unroll 6
  for (int j = 0; j < kDim; ++j) {
    const KRange& range = kKRanges[j][pattern];
    // Both below 255: their sum modulo 255 is one subtraction away.
    uint32_t residue = kTimesModulusInverse[static_cast<size_t>(residues[j])] +
                       static_cast<uint32_t>(range.shift);
    if (residue >= 255) residue -= 255;
    k_values[j] = range.low + residue;
  }
  int64_t steps[kDim];
#pragma GCC unroll 6
  for (int k = 0; k < kDim; ++k) {
    int64_t t = 0;
#pragma GCC unroll 6
    for (int j = 0; j < kDim; ++j) t += kSolve[k][j] * k_values[j];
    const bool negative = (pattern >> k) & 1;
    if (negative ? t < kSmallestStep || t >= 0 : t < 0 || t > kLargestStep) {
      return std::nullopt;
    }
    steps[k] = t;
  }
  // Each check below runs one real step from a state proved by the one
  // before, so the state is exact whatever led to it.
  uint32_t before[kDim];
  before[0] = PadMultiplyMod(PadCorrectedValue(static_cast<uint32_t>(steps[0])),
                             kInverseMultiplier);
  for (int k = 1; k < kDim; ++k) {
    before[k] = PadCorrectedValue(static_cast<uint32_t>(steps[k - 1]));
  }
#pragma GCC unroll 6
  for (int k = 0; k < kDim; ++k) {
    const uint32_t t = static_cast<uint32_t>(steps[k]);
    if (PadUncorrectedValue(before[k]) != t || t % 255u != window[k]) {
      return std::nullopt;
    }
  }
  const uint32_t start = before[0];
  // Six chains, each six steps at a time.
  for (size_t k = kDim; k < window.size(); k += kDim) {
    const size_t chains = std::min<size_t>(kDim, window.size() - k);
#pragma GCC unroll 6
    for (size_t i = 0; i < chains; ++i) {
      before[i] = PadMultiplyMod(before[i], kSixStepsAhead);
      if (PadUncorrectedValue(before[i]) % 255u != window[k + i]) {
        return std::nullopt;
      }
    }
  }
  return start;
}

}  // namespace

WindowStates RecoverWindowStates(std::span<const uint8_t> window) {
  if (window.size() < kMinRecoveryWindow) {
    throw std::invalid_argument("a window to recover needs six bytes");
  }
  int32_t residues[kDim];
  uint64_t patterns = ~uint64_t{0};
#pragma GCC unroll 6
  for (int j = 0; j < kDim; ++j) {
    int32_t sum = kResidueBias;
#pragma GCC unroll 6
    for (int k = 0; k < kDim; ++k) sum += kNarrowRelations[j][k] * window[k];
    // The bias keeps the sum positive: an unsigned division is cheaper.
    residues[j] = static_cast<int32_t>(static_cast<uint32_t>(sum) % 255u);
    patterns &= kPatternMasks[j][residues[j]];
  }
  WindowStates found;
  for (; patterns != 0; patterns &= patterns - 1) {
    const int pattern = std::countr_zero(patterns);
    if (const auto state = TryPattern(window, residues, pattern)) {
      Insert(found, *state);
    }
  }
  return found;
}

std::optional<uint32_t> RecoverWindowState(std::span<const uint8_t> window) {
  const WindowStates found = RecoverWindowStates(window);
  if (found.count != 1) return std::nullopt;
  return found.states[0];
}

}  // namespace mkpad
