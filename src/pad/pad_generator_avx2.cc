// The AVX2 path: eight 32-bit lanes per vector. Compiled with -mavx2 and run
// only when the processor has AVX2.
#include "pad/pad_generator_fill.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_blocks.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

struct Avx2 {
  using Reg = __m256i;
  static constexpr size_t kLanes = 8;

  static Reg Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static Reg Zero() { return _mm256_setzero_si256(); }
  static Reg Load(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static uint32_t FirstLane(Reg r) {
    return static_cast<uint32_t>(_mm256_cvtsi256_si32(r));
  }

  // 32 x 32 -> 64-bit products exist only for the even lanes; the odd lanes
  // are shifted down to take their turn.
  static Reg Step(Reg& x) {
    const Reg magic = Set1(kPadQuotientMagic);
    const Reg even = _mm256_mul_epu32(x, magic);
    const Reg odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), magic);
    // hi = product >> 48; for the odd lanes the high half of product >> 16.
    const Reg hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 48),
                                      _mm256_srli_epi64(odd, 16), 0xAA);
    const Reg t =
        _mm256_add_epi32(_mm256_mullo_epi32(x, Set1(kPadMultiplier)),
                         _mm256_sub_epi32(hi, _mm256_slli_epi32(hi, 31)));
    // t + m wraps below t exactly when t is negative.
    x = _mm256_min_epu32(t, _mm256_add_epi32(t, Set1(kPadModulus)));
    return Remainder255(t);
  }

  // t mod 255 from the sum s of t's four bytes (256 = 1 mod 255, s <= 1020):
  // s div 255 = ((s + 1) * 257) >> 16 for these s, and s - 255 * (s div 255)
  // is the low byte of s + s div 255.
  static Reg Remainder255(Reg t) {
    const Reg pairs = _mm256_maddubs_epi16(t, _mm256_set1_epi8(1));
    const Reg sum = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
    const Reg quotient = _mm256_mulhi_epu16(_mm256_add_epi32(sum, Set1(1)),
                                            _mm256_set1_epi16(257));
    return _mm256_add_epi32(sum, quotient);
  }

  template <int kStep>
  static Reg Place(Reg acc, Reg bytes) {
    return _mm256_or_si256(acc, _mm256_shuffle_epi8(bytes, PickByte(kStep)));
  }

  // The shuffle that moves byte 0 of each lane to byte `step` of that lane
  // and zeroes the rest (0x80 selects zero).
  static Reg PickByte(int step) {
    const auto lane = [step](uint32_t first_byte) {
      const int shift = 8 * step;
      return static_cast<int>((0x80808080u & ~(0xFFu << shift)) |
                              (first_byte << shift));
    };
    return _mm256_setr_epi32(lane(0), lane(4), lane(8), lane(12), lane(0),
                             lane(4), lane(8), lane(12));
  }

  // x * multiplier mod m: the 62-bit products fold as low 31 bits plus the
  // rest (see PadMultiplyMod).
  static Reg Jump(Reg x, Reg multiplier) {
    const Reg even = _mm256_mul_epu32(x, multiplier);
    const Reg odd = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), multiplier);
    const Reg low = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
    const Reg high = _mm256_blend_epi32(_mm256_srli_epi64(even, 31),
                                        _mm256_slli_epi64(odd, 1), 0xAA);
    const Reg m = Set1(kPadModulus);
    const Reg sum = _mm256_add_epi32(_mm256_and_si256(low, m), high);
    return _mm256_min_epu32(sum, _mm256_sub_epi32(sum, m));
  }

  static Reg Difference(const uint8_t* in, Reg steps_0_3, Reg steps_4_7) {
    const auto* at = reinterpret_cast<const __m256i*>(in);
    return _mm256_or_si256(
        _mm256_xor_si256(_mm256_loadu_si256(at),
                         _mm256_unpacklo_epi32(steps_0_3, steps_4_7)),
        _mm256_xor_si256(_mm256_loadu_si256(at + 1),
                         _mm256_unpackhi_epi32(steps_0_3, steps_4_7)));
  }
  static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static bool AllZero(Reg r) { return _mm256_testz_si256(r, r) != 0; }

  static void Store(uint8_t* out, Reg steps_0_3, Reg steps_4_7) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_unpacklo_epi32(steps_0_3, steps_4_7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                        _mm256_unpackhi_epi32(steps_0_3, steps_4_7));
  }
};

}  // namespace

template <int kGroups>
void FillPadAvx2(uint32_t x, uint8_t* out, size_t size) {
  FillPadBlocks<Avx2, kGroups>(x, out, size);
}

template void FillPadAvx2<2>(uint32_t x, uint8_t* out, size_t size);
template void FillPadAvx2<4>(uint32_t x, uint8_t* out, size_t size);

template <int kGroups>
bool MatchPadAvx2(uint32_t x, const uint8_t* in, size_t size) {
  return MatchPadBlocks<Avx2, kGroups>(x, in, size);
}

template bool MatchPadAvx2<2>(uint32_t x, const uint8_t* in, size_t size);
template bool MatchPadAvx2<4>(uint32_t x, const uint8_t* in, size_t size);

}  // namespace mkpad

#endif  // defined(__x86_64__) || defined(__i386__)
