#include "pad/pad_generator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "pad/pad_generator_fill.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

// The reference loop in the fill functions' terms: a state below m needs no
// correction, so it steps on from `x` just as from a seed.
void FillPadReference(uint32_t x, uint8_t* out, size_t size) {
  GeneratePadReference(x, {out, size});
}

// A row's BUILT column: what of the row this build compiles.
#define MKPAD_BUILT_any(...) __VA_ARGS__
#if defined(__x86_64__) || defined(__i386__)
#define MKPAD_BUILT_x86(...) __VA_ARGS__
#else
#define MKPAD_BUILT_x86(...)
#endif

// The fill function of a path at this build's width, or nullptr when this
// build lacks it.
PadFill BuiltFill(PadPath path) {
  switch (path) {
#define MKPAD_FILL(path, name, built, fill, ...) \
  MKPAD_BUILT_##built(case PadPath::path : return fill;)
    MKPAD_PAD_PATHS(MKPAD_FILL)
#undef MKPAD_FILL
    default:
      return nullptr;
  }
}

// The fused compare of a path at this build's width, or nullptr where the
// path has none (or this build lacks it).
PadMatch BuiltMatch(PadPath path) {
  switch (path) {
#define MKPAD_MATCH(path, name, built, fill, match, ...) \
  MKPAD_BUILT_##built(case PadPath::path : return match;)
    MKPAD_PAD_PATHS(MKPAD_MATCH)
#undef MKPAD_MATCH
    default:
      return nullptr;
  }
}

// Why this processor cannot run `path`, or nullptr when it can.
const char* MissingInstructions(PadPath path) {
#if defined(__x86_64__) || defined(__i386__)
  // Needed when this runs before the static constructors have.
  __builtin_cpu_init();
#endif
  switch (path) {
#define MKPAD_LACKS(path, name, built, fill, match, runs_here, lacks) \
  MKPAD_BUILT_##built(case PadPath::path : return runs_here ? nullptr : lacks;)
    MKPAD_PAD_PATHS(MKPAD_LACKS)
#undef MKPAD_LACKS
    default:
      return nullptr;
  }
}

}  // namespace

void GeneratePadReference(uint32_t seed, std::span<uint8_t> out) {
  uint32_t state = seed;
  for (uint8_t& byte : out) byte = NextPadByte(state);
}

uint32_t AdvancePadState(uint32_t state, uint64_t steps) {
  if (steps == 0) return state;
  // The last step starts from the state steps - 1 ahead of the seed's.
  const uint32_t x =
      PadMultiplyMod(PadStateOfSeed(state), PadJumpMultiplier(steps - 1));
  return PadUncorrectedValue(x);
}

const char* PadPathName(PadPath path) {
  switch (path) {
#define MKPAD_NAME(path, name, ...) \
  case PadPath::path:               \
    return name;
    MKPAD_PAD_PATHS(MKPAD_NAME)
#undef MKPAD_NAME
  }
  return "unknown";
}

bool PadAvx512UsesVnni() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512vnni");
#else
  return false;
#endif
}

bool PadPathBuilt(PadPath path) { return BuiltFill(path) != nullptr; }

const char* PadPathUnavailableReason(PadPath path) {
  if (!PadPathBuilt(path)) return "not built into this program";
  return MissingInstructions(path);
}

bool PadPathSupported(PadPath path) {
  return PadPathUnavailableReason(path) == nullptr;
}

std::vector<PadPath> SupportedPadPaths() {
  std::vector<PadPath> paths;
  for (PadPath path : kAllPadPaths) {
    if (PadPathSupported(path)) paths.push_back(path);
  }
  return paths;
}

PadPath FastestPadPath() {
  static const PadPath fastest = SupportedPadPaths().back();
  return fastest;
}

PadPathChoice ChoosePadPath(const char* forced) {
  if (forced == nullptr || *forced == '\0') return {FastestPadPath(), ""};
  const std::string prefix =
      std::string(kForcedPadPathVariable) + "=" + forced + ": ";
  for (PadPath path : kAllPadPaths) {
    if (std::strcmp(forced, PadPathName(path)) != 0) continue;
    const char* reason = PadPathUnavailableReason(path);
    if (reason == nullptr) return {path, ""};
    return {FastestPadPath(), prefix + reason};
  }
  std::string known;
  for (PadPath path : kAllPadPaths) {
    known += known.empty() ? "" : ", ";
    known += PadPathName(path);
  }
  return {FastestPadPath(), prefix + "unknown path (known: " + known + ")"};
}

namespace {

constexpr size_t kPathCount = std::size(kAllPadPaths);

size_t IndexOf(PadPath path) { return static_cast<size_t>(path); }

// What a path runs as here: its own fill and fused compare when this
// processor has it, the portable fill (and no fused compare) otherwise.
struct Dispatch {
  PadPath runs;
  PadFill fill;
  PadMatch match;  // nullptr: fill, then compare
};

// Settled once, with the processor's features, by the first pad made.
const std::array<Dispatch, kPathCount>& Dispatches() {
  static const std::array<Dispatch, kPathCount> dispatches = [] {
    std::array<Dispatch, kPathCount> table{};
    for (PadPath path : kAllPadPaths) {
      table[IndexOf(path)] =
          PadPathSupported(path)
              ? Dispatch{path, BuiltFill(path), BuiltMatch(path)}
              : Dispatch{PadPath::kPortable, FillPadPortable<kPadPortableLanes>,
                         nullptr};
    }
    return table;
  }();
  return dispatches;
}

std::atomic<PadPath>& ChosenPathStore() {
  static std::atomic<PadPath> chosen{FastestPadPath()};
  return chosen;
}

// Per thread, so that counting shares no cache line between threads.
thread_local std::array<uint64_t, kPathCount> runs_on_this_thread{};

const Dispatch& Counted(PadPath path) {
  const Dispatch& dispatch = Dispatches()[IndexOf(path)];
  ++runs_on_this_thread[IndexOf(dispatch.runs)];
  return dispatch;
}

}  // namespace

PadPath ChosenPadPath() {
  return ChosenPathStore().load(std::memory_order_relaxed);
}

void UsePadPath(PadPath path) {
  ChosenPathStore().store(path, std::memory_order_relaxed);
}

uint64_t PadPathRunsOnThisThread(PadPath path) {
  return runs_on_this_thread[IndexOf(path)];
}

void GeneratePadOnPath(PadPath path, uint32_t seed, std::span<uint8_t> out) {
  if (out.empty()) return;
  Counted(path).fill(PadStateOfSeed(seed), out.data(), out.size());
}

bool PadMatchesOnPath(PadPath path, uint32_t seed,
                      std::span<const uint8_t> bytes) {
  if (bytes.empty()) return true;
  const Dispatch& dispatch = Counted(path);
  uint32_t x = PadStateOfSeed(seed);
  if (dispatch.match != nullptr) {
    return dispatch.match(x, bytes.data(), bytes.size());
  }
  // Made piece by piece into a buffer small enough to stay in cache.
  constexpr size_t kPiece = 4096;
  uint8_t made[kPiece];
  const uint32_t piece_jump = PadJumpMultiplier(kPiece);
  for (size_t done = 0; done < bytes.size(); done += kPiece) {
    const size_t part = std::min(kPiece, bytes.size() - done);
    dispatch.fill(x, made, part);
    if (std::memcmp(made, bytes.data() + done, part) != 0) return false;
    x = PadMultiplyMod(x, piece_jump);
  }
  return true;
}

bool PadMatches(uint32_t seed, std::span<const uint8_t> bytes) {
  return PadMatchesOnPath(ChosenPadPath(), seed, bytes);
}

void GeneratePad(uint32_t seed, std::span<uint8_t> out) {
  GeneratePadOnPath(ChosenPadPath(), seed, out);
}

}  // namespace mkpad
