// Scalar lanes: the reference loop waits on one long chain of dependent
// multiplications per byte; several lanes, each over its own contiguous part
// of the output, keep the processor busy while each chain waits.
#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_fill.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

inline uint8_t Step(uint32_t& x) {
  const uint32_t t = PadUncorrectedValue(x);
  x = PadCorrectedValue(t);
  return static_cast<uint8_t>(t % 255u);
}

}  // namespace

template <int kLanes>
void FillPadPortable(uint32_t x, uint8_t* out, size_t size) {
  const size_t part = size / kLanes;
  if (part != 0) {
    // Lane i makes bytes [i * part, (i + 1) * part).
    const uint32_t jump = PadJumpMultiplier(part);
    uint32_t state[kLanes];
    state[0] = x;
    for (int i = 1; i < kLanes; ++i) {
      state[i] = PadMultiplyMod(state[i - 1], jump);
    }
    for (size_t j = 0; j < part; ++j) {
      for (int i = 0; i < kLanes; ++i) out[i * part + j] = Step(state[i]);
    }
    // The last lane stops where the remainder starts.
    x = state[kLanes - 1];
    out += kLanes * part;
    size -= kLanes * part;
  }
  for (size_t j = 0; j < size; ++j) out[j] = Step(x);
}

template void FillPadPortable<4>(uint32_t x, uint8_t* out, size_t size);
template void FillPadPortable<8>(uint32_t x, uint8_t* out, size_t size);

}  // namespace mkpad
