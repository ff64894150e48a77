// Scalar lanes: the reference loop waits on one long chain of dependent
// multiplications per byte; several lanes, each over its own contiguous part
// of the output, keep the processor busy while each chain waits.
#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_fill.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

// Enough chains to cover the latency of a step: eight measured best on
// x86-64; 32-bit x86 has registers for about four.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr size_t kLanes = 8;
#else
constexpr size_t kLanes = 4;
#endif

inline uint8_t Step(uint32_t& x) {
  const uint32_t t = PadUncorrectedValue(x);
  x = PadCorrectedValue(t);
  return static_cast<uint8_t>(t % 255u);
}

}  // namespace

void FillPadPortable(uint32_t x, uint8_t* out, size_t size) {
  const size_t part = size / kLanes;
  if (part != 0) {
    // Lane i makes bytes [i * part, (i + 1) * part).
    const uint32_t jump = PadJumpMultiplier(part);
    uint32_t state[kLanes];
    state[0] = x;
    for (size_t i = 1; i < kLanes; ++i) {
      state[i] = PadMultiplyMod(state[i - 1], jump);
    }
    for (size_t j = 0; j < part; ++j) {
      for (size_t i = 0; i < kLanes; ++i) out[i * part + j] = Step(state[i]);
    }
    // The last lane stops where the remainder starts.
    x = state[kLanes - 1];
    out += kLanes * part;
    size -= kLanes * part;
  }
  for (size_t j = 0; j < size; ++j) out[j] = Step(x);
}

}  // namespace mkpad
