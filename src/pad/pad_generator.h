// The pad byte sequence: each byte comes from one step of a minimal standard
// generator (multiplier 16807, modulus 2^31 - 1, Schrage's decomposition),
// taken from the value before its sign correction, modulo 255.
#ifndef MKPAD_PAD_PAD_GENERATOR_H_
#define MKPAD_PAD_PAD_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pad/pad_path_rows.h"

namespace mkpad {

// One step of the generator: the state in, the byte out, the next state
// (uncorrected) left in `state`. The reference every faster path must match.
inline uint8_t NextPadByte(uint32_t& state) {
  uint32_t x = state;
  if (x & 0x80000000u) x += 0x7FFFFFFFu;
  const uint32_t hi = x / 127773u;
  const uint32_t lo = x % 127773u;
  const uint32_t t = 16807u * lo - 2836u * hi;
  state = t;
  return static_cast<uint8_t>(t % 255u);
}

// The state after `steps` steps from `state`: generating from it continues
// the sequence at that offset. Any 32-bit value is a valid state (a seed too).
uint32_t AdvancePadState(uint32_t state, uint64_t steps);

// The front-to-back loop: fills `out` with the bytes for `seed`.
void GeneratePadReference(uint32_t seed, std::span<uint8_t> out);

// Fills `out` with exactly the bytes of GeneratePadReference, by
// ChosenPadPath, on the calling thread.
void GeneratePad(uint32_t seed, std::span<uint8_t> out);

// The ways of making the bytes, all byte-identical to the reference loop:
// one row each in pad_path_rows.h.
enum class PadPath {
#define MKPAD_PAD_PATH(path, ...) path,
  MKPAD_PAD_PATHS(MKPAD_PAD_PATH)
#undef MKPAD_PAD_PATH
};

// Every path, slowest first, whether built or not.
inline constexpr PadPath kAllPadPaths[] = {
#define MKPAD_PAD_PATH(path, ...) PadPath::path,
    MKPAD_PAD_PATHS(MKPAD_PAD_PATH)
#undef MKPAD_PAD_PATH
};

// Its row's NAME.
const char* PadPathName(PadPath path);

// Compiled into this program, whatever the processor.
bool PadPathBuilt(PadPath path);

// Whether the AVX-512 path sums bytes with AVX-512 VNNI here, as it does
// where the processor has it; its bytes are the same either way.
bool PadAvx512UsesVnni();

// Why `path` cannot run here ("this processor lacks AVX2", ...), or nullptr
// when it is built and this processor can run it.
const char* PadPathUnavailableReason(PadPath path);

// Built into this program and runnable on this processor.
bool PadPathSupported(PadPath path);

// Every supported path, slowest first.
std::vector<PadPath> SupportedPadPaths();

// The last of SupportedPadPaths, chosen once.
PadPath FastestPadPath();

// The environment variable that forces a path, for testing each path through
// the whole program. The library never reads it: a program's start-up does
// (UsePadPathFromEnvironment, in pad/forced_pad_path.h) and hands the choice
// to UsePadPath.
inline constexpr char kForcedPadPathVariable[] = "MKPAD_GENERATOR_PATH";

// What the variable's value asks for (`forced` is nullptr when it is unset).
// Unset or empty: the fastest path. A path that is built and runnable: that
// path. Anything else is refused, with the message to show.
struct PadPathChoice {
  PadPath path;
  std::string refusal;  // empty when `path` is to be used
};
PadPathChoice ChoosePadPath(const char* forced);

// The process's path, FastestPadPath until UsePadPath names another: set by
// program start-up (UsePadPathFromEnvironment) and tests, before any pad is
// made; read by GeneratePad, PadMatches and PiecesAhead. What each path runs
// as here (the portable path for one this processor lacks) is settled once,
// with the processor's features, on first use.
PadPath ChosenPadPath();
void UsePadPath(PadPath path);

// For tests: how many times GeneratePadOnPath and PadMatchesOnPath (and so
// GeneratePad and PadMatches) have run `path` on the calling thread.
uint64_t PadPathRunsOnThisThread(PadPath path);

// Fills `out` on the calling thread by `path`; by the portable path when
// `path` is not supported.
void GeneratePadOnPath(PadPath path, uint32_t seed, std::span<uint8_t> out);

// Whether `bytes` are the pad's bytes for `seed`, made by `path` and compared
// as they are made, without storing them where the path can; by the portable
// path when `path` is not supported.
bool PadMatchesOnPath(PadPath path, uint32_t seed,
                      std::span<const uint8_t> bytes);

// PadMatchesOnPath by ChosenPadPath.
bool PadMatches(uint32_t seed, std::span<const uint8_t> bytes);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_H_
