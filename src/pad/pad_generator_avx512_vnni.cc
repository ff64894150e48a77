// The AVX-512 path for processors that also have VNNI (about a seventh
// faster). Compiled with F, BW and VNNI enabled and run only when the
// processor (and system) has all three.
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

// All four bytes times 1 in one instruction.
struct ByteSum {
  static __m512i Of(__m512i t) {
    return _mm512_dpbusd_epi32(_mm512_setzero_si512(), t, _mm512_set1_epi8(1));
  }
};

using Ops = Avx512<ByteSum>;

}  // namespace

template <int kGroups>
void FillPadAvx512Vnni(uint32_t x, uint8_t* out, size_t size) {
  FillPadBlocks<Ops, kGroups>(x, out, size);
}

template void FillPadAvx512Vnni<2>(uint32_t x, uint8_t* out, size_t size);
template void FillPadAvx512Vnni<8>(uint32_t x, uint8_t* out, size_t size);

template <int kGroups>
bool MatchPadAvx512Vnni(uint32_t x, const uint8_t* in, size_t size) {
  return MatchPadBlocks<Ops, kGroups>(x, in, size);
}

template bool MatchPadAvx512Vnni<2>(uint32_t x, const uint8_t* in, size_t size);
template bool MatchPadAvx512Vnni<8>(uint32_t x, const uint8_t* in, size_t size);

}  // namespace mkpad

#endif  // defined(__x86_64__) || defined(__i386__)
