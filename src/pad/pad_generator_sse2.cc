// The SSE2 path: four 32-bit lanes per vector. Compiled with -msse2 (not a
// given on 32-bit x86) and run only when the processor has SSE2. SSE2 lacks
// 32-bit low multiplies, byte shuffles and unsigned minimums, so those are
// built from 16-bit multiplies, shifts and masks.
#include "pad/pad_generator_fill.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_blocks.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

struct Sse2 {
  using Reg = __m128i;
  static constexpr size_t kLanes = 4;

  static Reg Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Reg Zero() { return _mm_setzero_si128(); }
  static Reg Load(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static uint32_t FirstLane(Reg r) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(r));
  }

  static Reg Step(Reg& x) {
    const Reg magic = Set1(kPadQuotientMagic);
    const Reg even = _mm_mul_epu32(x, magic);
    const Reg odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), magic);
    // hi = product >> 48; for the odd lanes the high half of product >> 16.
    const Reg hi = _mm_or_si128(
        _mm_srli_epi64(even, 48),
        _mm_and_si128(_mm_srli_epi64(odd, 16), _mm_set_epi32(-1, 0, -1, 0)));
    // a * x mod 2^32 = a * lo16 + ((a * hi16) << 16): the 16-bit low
    // products hold a * lo16 mod 2^16 and (a * hi16) mod 2^16 in place, and
    // the high product of the low half is the carry into the upper half.
    const Reg a = _mm_set1_epi16(static_cast<short>(kPadMultiplier));
    const Reg ax = _mm_add_epi32(_mm_mullo_epi16(x, a),
                                 _mm_slli_epi32(_mm_mulhi_epu16(x, a), 16));
    const Reg t = _mm_add_epi32(ax, _mm_sub_epi32(hi, _mm_slli_epi32(hi, 31)));
    // Add m where t is negative.
    x = _mm_add_epi32(t,
                      _mm_and_si128(_mm_srai_epi32(t, 31), Set1(kPadModulus)));
    return Remainder255(t);
  }

  // t mod 255 from the sum s of t's four bytes (256 = 1 mod 255, s <= 1020):
  // s div 255 = ((s + 1) * 257) >> 16 for these s, and s - 255 * (s div 255)
  // is the low byte of s + s div 255. Bits above the low byte are left over.
  static Reg Remainder255(Reg t) {
    const Reg pairs = _mm_add_epi16(_mm_and_si128(t, _mm_set1_epi16(0xFF)),
                                    _mm_srli_epi16(t, 8));
    const Reg sum = _mm_add_epi16(pairs, _mm_srli_epi32(pairs, 16));
    const Reg quotient = _mm_mulhi_epu16(_mm_add_epi16(sum, _mm_set1_epi16(1)),
                                         _mm_set1_epi16(257));
    return _mm_add_epi16(sum, quotient);
  }

  // Shifting the lane down a byte before adding the next byte on top puts
  // step k at byte k after four steps.
  template <int kStep>
  static Reg Place(Reg acc, Reg bytes) {
    return _mm_or_si128(_mm_srli_epi32(acc, 8), _mm_slli_epi32(bytes, 24));
  }

  // x * multiplier mod m: the 62-bit products fold as low 31 bits plus the
  // rest (see PadMultiplyMod).
  static Reg Jump(Reg x, Reg multiplier) {
    const Reg even = _mm_mul_epu32(x, multiplier);
    const Reg odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), multiplier);
    const Reg low_31_bits = _mm_set_epi32(0, kPadModulus, 0, kPadModulus);
    const Reg high_dwords = _mm_set_epi32(-1, 0, -1, 0);
    const Reg even_sum = _mm_add_epi32(_mm_and_si128(even, low_31_bits),
                                       _mm_srli_epi64(even, 31));
    const Reg odd_sum =
        _mm_add_epi32(_mm_slli_epi64(_mm_and_si128(odd, low_31_bits), 32),
                      _mm_and_si128(_mm_slli_epi64(odd, 1), high_dwords));
    const Reg sum = _mm_or_si128(even_sum, odd_sum);
    // sum <= 2^32 - 3, so sum - m has its top bit set exactly when it
    // wrapped, that is when sum < m; add m back there.
    const Reg m = Set1(kPadModulus);
    const Reg reduced = _mm_sub_epi32(sum, m);
    return _mm_add_epi32(reduced,
                         _mm_and_si128(_mm_srai_epi32(reduced, 31), m));
  }

  static Reg Difference(const uint8_t* in, Reg steps_0_3, Reg steps_4_7) {
    const auto* at = reinterpret_cast<const __m128i*>(in);
    return _mm_or_si128(
        _mm_xor_si128(_mm_loadu_si128(at),
                      _mm_unpacklo_epi32(steps_0_3, steps_4_7)),
        _mm_xor_si128(_mm_loadu_si128(at + 1),
                      _mm_unpackhi_epi32(steps_0_3, steps_4_7)));
  }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  static bool AllZero(Reg r) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(r, Zero())) == 0xFFFF;
  }

  static void Store(uint8_t* out, Reg steps_0_3, Reg steps_4_7) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_unpacklo_epi32(steps_0_3, steps_4_7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_unpackhi_epi32(steps_0_3, steps_4_7));
  }
};

}  // namespace

template <int kGroups>
void FillPadSse2(uint32_t x, uint8_t* out, size_t size) {
  FillPadBlocks<Sse2, kGroups>(x, out, size);
}

template void FillPadSse2<2>(uint32_t x, uint8_t* out, size_t size);
template void FillPadSse2<4>(uint32_t x, uint8_t* out, size_t size);

template <int kGroups>
bool MatchPadSse2(uint32_t x, const uint8_t* in, size_t size) {
  return MatchPadBlocks<Sse2, kGroups>(x, in, size);
}

template bool MatchPadSse2<2>(uint32_t x, const uint8_t* in, size_t size);
template bool MatchPadSse2<4>(uint32_t x, const uint8_t* in, size_t size);

}  // namespace mkpad

#endif  // defined(__x86_64__) || defined(__i386__)
