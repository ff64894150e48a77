// The per-path fill functions behind GeneratePad. The instruction-set files
// include only this and pad_generator_math.h, so that nothing they compile
// can be shared with code that runs on every processor.
#ifndef MKPAD_PAD_PAD_GENERATOR_FILL_H_
#define MKPAD_PAD_PAD_GENERATOR_FILL_H_

#include <cstddef>
#include <cstdint>

namespace mkpad {

// Writes `size` bytes to `out`, the first made from state `x` (already
// corrected and reduced, so x < 2^31 - 1; see pad_generator_math.h).
using PadFill = void (*)(uint32_t x, uint8_t* out, size_t size);

// Whether the `size` bytes at `in` are those a fill from `x` writes.
using PadMatch = bool (*)(uint32_t x, const uint8_t* in, size_t size);

// The widths this build ships. Scalar lanes: enough chains to cover the
// latency of a step, eight measured best on x86-64; 32-bit x86 has registers
// for about four. Vector groups in flight: four measured best for SSE2 and
// AVX2 on x86-64, whose 16 vector registers they fill; AVX-512's 32 take
// eight, 3 to 10% faster than four (pad_generator_bench); 32-bit x86 has
// only eight vector registers.
#if defined(__x86_64__) || defined(__aarch64__)
inline constexpr int kPadPortableLanes = 8;
#else
inline constexpr int kPadPortableLanes = 4;
#endif
#if defined(__x86_64__)
inline constexpr int kPadVectorGroups = 4;
inline constexpr int kPadAvx512Groups = 8;
#else
inline constexpr int kPadVectorGroups = 2;
inline constexpr int kPadAvx512Groups = 2;
#endif

// Each fill is compiled at every width some build ships (4 and 8 lanes; 2
// and 4 groups, 2 and 8 for AVX-512), so that one build's tests check the
// others' widths too.
template <int kLanes>
void FillPadPortable(uint32_t x, uint8_t* out, size_t size);
#if defined(__x86_64__) || defined(__i386__)
template <int kGroups>
void FillPadSse2(uint32_t x, uint8_t* out, size_t size);
template <int kGroups>
bool MatchPadSse2(uint32_t x, const uint8_t* in, size_t size);
template <int kGroups>
void FillPadAvx2(uint32_t x, uint8_t* out, size_t size);
template <int kGroups>
bool MatchPadAvx2(uint32_t x, const uint8_t* in, size_t size);
template <int kGroups>
void FillPadAvx512(uint32_t x, uint8_t* out, size_t size);
template <int kGroups>
bool MatchPadAvx512(uint32_t x, const uint8_t* in, size_t size);
// The same bytes, for processors that also have AVX-512 VNNI.
template <int kGroups>
void FillPadAvx512Vnni(uint32_t x, uint8_t* out, size_t size);
template <int kGroups>
bool MatchPadAvx512Vnni(uint32_t x, const uint8_t* in, size_t size);
#endif

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_FILL_H_
