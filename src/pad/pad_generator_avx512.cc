// The AVX-512 path for processors with F and BW. Compiled with those enabled
// and run only when the processor (and system) has both.
#include "pad/pad_generator_fill.h"

#if defined(__x86_64__) || defined(__i386__)

// First: it silences a false warning of GCC's inside the intrinsics' headers.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_avx512.h"
#include "pad/pad_generator_blocks.h"

namespace mkpad {
namespace {

// Pairs of bytes, then pairs of pairs.
struct ByteSum {
  static __m512i Of(__m512i t) {
    const __m512i pairs = _mm512_maddubs_epi16(t, _mm512_set1_epi8(1));
    return _mm512_madd_epi16(pairs, _mm512_set1_epi16(1));
  }
};

using Ops = Avx512<ByteSum>;

}  // namespace

template <int kGroups>
void FillPadAvx512(uint32_t x, uint8_t* out, size_t size) {
  FillPadBlocks<Ops, kGroups>(x, out, size);
}

template void FillPadAvx512<2>(uint32_t x, uint8_t* out, size_t size);
template void FillPadAvx512<8>(uint32_t x, uint8_t* out, size_t size);

template <int kGroups>
bool MatchPadAvx512(uint32_t x, const uint8_t* in, size_t size) {
  return MatchPadBlocks<Ops, kGroups>(x, in, size);
}

template bool MatchPadAvx512<2>(uint32_t x, const uint8_t* in, size_t size);
template bool MatchPadAvx512<8>(uint32_t x, const uint8_t* in, size_t size);

}  // namespace mkpad

#endif  // defined(__x86_64__) || defined(__i386__)
