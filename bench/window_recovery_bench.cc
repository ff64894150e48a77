// Recovering the state behind a 12-byte window: windows from pads and windows
// of random bytes, by the lattice recovery and by RecoverOrigins beside it;
// every pad that fits three scattered bytes, as the majority search asks, by
// RecoverOrigins (the lattice search) and by the plain search it replaced;
// and the offset a recovered state lies at in a pad. Each iteration answers
// for one window, set or state, cycling through a fixed set so that no answer
// can be kept from the last.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

constexpr size_t kWindowBytes = 12;
constexpr size_t kWindowCount = 4096;

struct Window {
  std::array<uint8_t, kWindowBytes> bytes;
  uint64_t offset = 0;
};

// Random origins at random offsets below 2^40.
std::vector<Window> PadWindows() {
  std::mt19937_64 random(1);
  std::vector<Window> windows(kWindowCount);
  for (Window& window : windows) {
    window.offset = random() >> 24;
    uint32_t state = StateAtOffset(
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1, window.offset);
    for (uint8_t& byte : window.bytes) byte = NextPadByte(state);
  }
  return windows;
}

std::vector<Window> RandomWindows() {
  std::mt19937_64 random(2);
  std::vector<Window> windows(kWindowCount);
  for (Window& window : windows) {
    for (uint8_t& byte : window.bytes) byte = static_cast<uint8_t>(random());
  }
  return windows;
}

void Recover(benchmark::State& state, const std::vector<Window>& windows) {
  size_t next = 0;
  for (auto _ : state) {
    const WindowStates found = RecoverWindowStates(windows[next].bytes);
    benchmark::DoNotOptimize(found.count);
    benchmark::DoNotOptimize(found.states[0]);
    next = (next + 1) % windows.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void RecoverBySearch(benchmark::State& state,
                     const std::vector<Window>& windows) {
  size_t next = 0;
  for (auto _ : state) {
    const Window& window = windows[next];
    benchmark::DoNotOptimize(RecoverOrigins(window.bytes, window.offset, 2));
    next = (next + 1) % windows.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PadWindow(benchmark::State& state) {
  static const std::vector<Window> windows = PadWindows();
  Recover(state, windows);
}
void BM_RandomWindow(benchmark::State& state) {
  static const std::vector<Window> windows = RandomWindows();
  Recover(state, windows);
}
void BM_PadWindowBySearch(benchmark::State& state) {
  static const std::vector<Window> windows = PadWindows();
  RecoverBySearch(state, windows);
}
void BM_RandomWindowBySearch(benchmark::State& state) {
  static const std::vector<Window> windows = RandomWindows();
  RecoverBySearch(state, windows);
}

// Three random bytes at random offsets below 2^40, as the majority search
// draws them from a file no pad explains: some 130 pads fit each set.
using ProbeSet = std::array<ProbeByte, 3>;
std::vector<ProbeSet> ScatteredProbes() {
  std::mt19937_64 random(4);
  std::vector<ProbeSet> sets(kWindowCount);
  for (ProbeSet& set : sets) {
    for (ProbeByte& probe : set) {
      probe = {.offset = random() >> 24,
               .byte = static_cast<uint8_t>(random() % 255)};
    }
  }
  return sets;
}

using Recovery = std::vector<uint32_t> (*)(std::span<const ProbeByte>, size_t);
void RecoverScattered(benchmark::State& state, Recovery recover) {
  static const std::vector<ProbeSet> sets = ScatteredProbes();
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        recover(sets[next], std::numeric_limits<size_t>::max()));
    next = (next + 1) % sets.size();
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_ThreeScatteredProbes(benchmark::State& state) {
  RecoverScattered(state, RecoverOrigins);
}
void BM_ThreeScatteredProbesPlainly(benchmark::State& state) {
  RecoverScattered(state, RecoverOriginsPlainly);
}

// The offset of a state in one pad: what each misplaced run costs the map,
// one at a time and in batches as the walk asks for them.
std::vector<uint32_t> RandomStates() {
  std::mt19937_64 random(3);
  std::vector<uint32_t> states(kWindowCount);
  for (uint32_t& value : states) {
    value = static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
  }
  return states;
}
void BM_OffsetOfState(benchmark::State& state) {
  static const std::vector<uint32_t> states = RandomStates();
  const PadOffsets offsets(PadOrigin(0x3494DDFF));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(offsets.Of(states[next]));
    next = (next + 1) % states.size();
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_OffsetsOfStates(benchmark::State& state) {
  static const std::vector<uint32_t> states = RandomStates();
  const PadOffsets offsets(PadOrigin(0x3494DDFF));
  const auto batch = static_cast<size_t>(state.range(0));
  std::vector<uint64_t> found(batch);
  size_t next = 0;
  for (auto _ : state) {
    offsets.OfEach(std::span(states).subspan(next, batch), found);
    benchmark::DoNotOptimize(found.data());
    next = (next + batch) % states.size();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_PadWindow);
BENCHMARK(BM_RandomWindow);
BENCHMARK(BM_PadWindowBySearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomWindowBySearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreeScatteredProbes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreeScatteredProbesPlainly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OffsetOfState);
BENCHMARK(BM_OffsetsOfStates)->Arg(8)->Arg(64);

}  // namespace
}  // namespace mkpad

BENCHMARK_MAIN();
