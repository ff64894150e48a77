// The AVX-512 path's vector operations (see pad_generator_blocks.h), shared
// by its two files: one for processors with AVX-512 F and BW, one for those
// that also have VNNI, which sums a lane's four bytes in one instruction.
// Only those files include this; each passes a ByteSum of its own unnamed
// namespace, so every instantiation stays inside its file.
#ifndef MKPAD_PAD_PAD_GENERATOR_AVX512_H_
#define MKPAD_PAD_PAD_GENERATOR_AVX512_H_

#if defined(__x86_64__) || defined(__i386__)

// GCC 12 warns falsely about the undefined vectors inside its own AVX-512
// intrinsics once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_math.h"

namespace mkpad {

// Sixteen 32-bit lanes per vector. ByteSum::Of(t) gives, in each 32-bit
// lane, the sum of that lane's four bytes.
template <typename ByteSum>
struct Avx512 {
  using Reg = __m512i;
  static constexpr size_t kLanes = 16;

  static Reg Set1(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static Reg Zero() { return _mm512_setzero_si512(); }
  static Reg Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
  static uint32_t FirstLane(Reg r) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(r)));
  }

  // 32 x 32 -> 64-bit products exist only for the even lanes; the odd lanes
  // are shifted down to take their turn.
  static Reg Step(Reg& x) {
    const Reg magic = Set1(kPadQuotientMagic);
    const Reg even = _mm512_mul_epu32(x, magic);
    const Reg odd = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), magic);
    // hi = product >> 48; for the odd lanes the high half of product >> 16.
    const Reg hi = _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, 48),
                                           _mm512_srli_epi64(odd, 16));
    const Reg t =
        _mm512_add_epi32(_mm512_mullo_epi32(x, Set1(kPadMultiplier)),
                         _mm512_sub_epi32(hi, _mm512_slli_epi32(hi, 31)));
    // t + m wraps below t exactly when t is negative.
    x = _mm512_min_epu32(t, _mm512_add_epi32(t, Set1(kPadModulus)));
    return Remainder255(t);
  }

  // t mod 255 from the sum s of t's four bytes (256 = 1 mod 255, s <= 1020):
  // s div 255 = ((s + 1) * 257) >> 16 for these s, and s - 255 * (s div 255)
  // is the low byte of s + s div 255.
  static Reg Remainder255(Reg t) {
    const Reg sum = ByteSum::Of(t);
    const Reg quotient = _mm512_mulhi_epu16(_mm512_add_epi32(sum, Set1(1)),
                                            _mm512_set1_epi16(257));
    return _mm512_add_epi32(sum, quotient);
  }

  // Step 0's bytes are taken whole: steps 1 to 3 overwrite what lies above
  // byte 0 of each lane. Each of those moves its byte into place and merges
  // it in one masked shuffle.
  template <int kStep>
  static Reg Place(Reg acc, Reg bytes) {
    if constexpr (kStep == 0) {
      return bytes;
    } else {
      constexpr __mmask64 kStepsBytes = 0x1111111111111111ull << kStep;
      return _mm512_mask_shuffle_epi8(acc, kStepsBytes, bytes,
                                      FirstByteOfEachLane());
    }
  }

  // The shuffle that copies byte 0 of each lane to all four of its bytes.
  static Reg FirstByteOfEachLane() {
    return _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12));
  }

  // x * multiplier mod m: the 62-bit products fold as low 31 bits plus the
  // rest (see PadMultiplyMod).
  static Reg Jump(Reg x, Reg multiplier) {
    const Reg even = _mm512_mul_epu32(x, multiplier);
    const Reg odd = _mm512_mul_epu32(_mm512_srli_epi64(x, 32), multiplier);
    const Reg low =
        _mm512_mask_blend_epi32(0xAAAA, even, _mm512_slli_epi64(odd, 32));
    const Reg high = _mm512_mask_blend_epi32(
        0xAAAA, _mm512_srli_epi64(even, 31), _mm512_slli_epi64(odd, 1));
    const Reg m = Set1(kPadModulus);
    const Reg sum = _mm512_add_epi32(_mm512_and_si512(low, m), high);
    return _mm512_min_epu32(sum, _mm512_sub_epi32(sum, m));
  }

  static Reg Difference(const uint8_t* in, Reg steps_0_3, Reg steps_4_7) {
    return _mm512_or_si512(
        _mm512_xor_si512(_mm512_loadu_si512(in),
                         _mm512_unpacklo_epi32(steps_0_3, steps_4_7)),
        _mm512_xor_si512(_mm512_loadu_si512(in + 64),
                         _mm512_unpackhi_epi32(steps_0_3, steps_4_7)));
  }
  static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
  static bool AllZero(Reg r) { return _mm512_test_epi32_mask(r, r) == 0; }

  static void Store(uint8_t* out, Reg steps_0_3, Reg steps_4_7) {
    _mm512_storeu_si512(out, _mm512_unpacklo_epi32(steps_0_3, steps_4_7));
    _mm512_storeu_si512(out + 64, _mm512_unpackhi_epi32(steps_0_3, steps_4_7));
  }
};

}  // namespace mkpad

#endif  // defined(__x86_64__) || defined(__i386__)

#endif  // MKPAD_PAD_PAD_GENERATOR_AVX512_H_
