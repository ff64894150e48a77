// Recovering the generator state behind a window of consecutive pad bytes in
// a fraction of a microsecond. Six bytes pin the step values down to one
// candidate per pattern of signs, and a table of masks rules out nearly every
// pattern at once, so a window that is not from a pad costs a few table
// lookups. Every candidate is then checked against every byte of the window,
// so the answer is exact.
#ifndef MKPAD_CHECK_WINDOW_RECOVERY_H_
#define MKPAD_CHECK_WINDOW_RECOVERY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "check/verdict_numbers.h"

namespace mkpad {

// Fewer bytes fit too many states to be told apart this way; RecoverOrigins
// (seed_recovery.h) handles them.
inline constexpr size_t kMinRecoveryWindow = 6;

// The states found, ascending and distinct. Each of the 64 sign patterns of
// the first six steps yields at most one state, so 64 always suffice.
struct WindowStates {
  std::array<uint32_t, 64> states;
  size_t count = 0;
};

// Every corrected state x (below 2^31 - 1) from which stepping the generator
// makes exactly the window's bytes: the state the first byte's step starts
// from. The all-zero window gives state 0. Throws std::invalid_argument for a
// window shorter than kMinRecoveryWindow.
WindowStates RecoverWindowStates(std::span<const uint8_t> window);

// The one state when exactly one fits, else nothing.
std::optional<uint32_t> RecoverWindowState(std::span<const uint8_t> window);

}  // namespace mkpad

#endif  // MKPAD_CHECK_WINDOW_RECOVERY_H_
