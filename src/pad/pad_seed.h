// The generator's seed: taken once per run from the system tick count.
#ifndef MKPAD_PAD_PAD_SEED_H_
#define MKPAD_PAD_PAD_SEED_H_

#include <cstdint>

#include "support/program_globals.h"

namespace mkpad {

// The seed is the complement of the byte-reversed tick count.
constexpr uint32_t SeedFromTickCount(uint32_t tick_count) {
  const uint32_t reversed = (tick_count >> 24) | ((tick_count >> 8) & 0xFF00u) |
                            ((tick_count << 8) & 0xFF0000u) |
                            (tick_count << 24);
  return ~reversed;
}

// The tick count whose seed is `seed`: complement and byte reversal commute,
// so the seed step undoes itself.
constexpr uint32_t TickCountFromSeed(uint32_t seed) {
  return SeedFromTickCount(seed);
}

static_assert(SeedFromTickCount(0x12345678u) == 0x87A9CBEDu);
static_assert(SeedFromTickCount(0) == 0xFFFFFFFFu);
static_assert(TickCountFromSeed(0x87A9CBEDu) == 0x12345678u);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_SEED_H_
