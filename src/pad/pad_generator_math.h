// The arithmetic shared by every generator path.
//
// A path works on corrected states x in [0, 2^31 - 1): the value a step starts
// from after the sign correction, reduced modulo m = 2^31 - 1. The byte of a
// step comes from Schrage's uncorrected value
//   t = a * (x mod q) - r * (x div q),
// which equals a * x - m * (x div q) because a * q + r = m. So
//   t = (a * x mod m) + m * (floor(a * x / m) - floor(x / q)),
// and since 0 <= x / q - a * x / m = x * r / (q * m) < 1 the bracket is 0 or
// -1: t < 0 exactly when floor(a * x / m) < floor(x / q), which is exactly
// when (x mod q) * m < x * r. A path that computes x div q exactly and forms
// a * x - m * (x div q) therefore decides the sign just as the reference does.
//
// The helpers below are always inlined so that a file compiled for a wider
// instruction set never emits an out-of-line copy the linker could pick for
// callers that run on any processor.
#ifndef MKPAD_PAD_PAD_GENERATOR_MATH_H_
#define MKPAD_PAD_PAD_GENERATOR_MATH_H_

#include <cstdint>

namespace mkpad {

inline constexpr uint32_t kPadMultiplier = 16807;  // a
inline constexpr uint32_t kPadQuotient = 127773;   // q = m div a
inline constexpr uint32_t kPadRemainder = 2836;    // r = m mod a
inline constexpr uint32_t kPadModulus = 0x7FFFFFFF;

// x div q == (x * kPadQuotientMagic) >> kPadQuotientShift for x < 2^31.
// The magic is ceil(2^48 / q) = (2^48 + e) / q with e = 95939, so the product
// overshoots x / q by x * e / (q * 2^48) < 1 / q (as x * e < 2^48): never
// enough to reach the next integer, since frac(x / q) <= (q - 1) / q.
inline constexpr uint32_t kPadQuotientMagic = 2202930015u;
inline constexpr int kPadQuotientShift = 48;

[[gnu::always_inline]] inline uint32_t PadQuotientOf(uint32_t x) {
  return static_cast<uint32_t>((uint64_t{x} * kPadQuotientMagic) >>
                               kPadQuotientShift);
}

// Schrage's t for x < 2^31, as the unsigned 32-bit value the reference holds.
// m * hi = hi * 2^31 - hi modulo 2^32.
[[gnu::always_inline]] inline uint32_t PadUncorrectedValue(uint32_t x) {
  const uint32_t hi = PadQuotientOf(x);
  return kPadMultiplier * x + hi - (hi << 31);
}

// The state the next step starts from.
[[gnu::always_inline]] inline uint32_t PadCorrectedValue(uint32_t t) {
  return (t & 0x80000000u) ? t + kPadModulus : t;
}

// The first step's x for a seed, reduced modulo m. The seed is corrected like
// a negative value first; the two values that correction can leave at or above
// m give the same t as their residues: x = m and x = 0 both give t = 0, and
// x = 2^32 - 1 (seed 0x80000000) and x = 1 both give t = 16807.
[[gnu::always_inline]] inline uint32_t PadStateOfSeed(uint32_t seed) {
  return PadCorrectedValue(seed) % kPadModulus;
}

// x * y mod m for x, y < m. With p = h * 2^31 + l, p = h * m + h + l, and
// h + l < 2 * m, so one subtraction finishes the reduction.
[[gnu::always_inline]] constexpr uint32_t PadMultiplyMod(uint32_t x,
                                                         uint32_t y) {
  const uint64_t product = uint64_t{x} * y;
  const uint32_t sum = static_cast<uint32_t>(product & kPadModulus) +
                       static_cast<uint32_t>(product >> 31);
  return sum >= kPadModulus ? sum - kPadModulus : sum;
}

// base^exponent mod m for base < m.
[[gnu::always_inline]] constexpr uint32_t PadPowerMod(uint32_t base,
                                                      uint64_t exponent) {
  uint32_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = PadMultiplyMod(result, base);
    base = PadMultiplyMod(base, base);
  }
  return result;
}

// a^steps mod m: multiplying a state by it moves the sequence `steps` ahead.
[[gnu::always_inline]] constexpr uint32_t PadJumpMultiplier(uint64_t steps) {
  return PadPowerMod(kPadMultiplier, steps);
}

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_MATH_H_
