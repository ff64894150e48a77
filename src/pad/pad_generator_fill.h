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

void FillPadPortable(uint32_t x, uint8_t* out, size_t size);
#if defined(__x86_64__) || defined(__i386__)
void FillPadSse2(uint32_t x, uint8_t* out, size_t size);
void FillPadAvx2(uint32_t x, uint8_t* out, size_t size);
void FillPadAvx512(uint32_t x, uint8_t* out, size_t size);
#endif

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_FILL_H_
