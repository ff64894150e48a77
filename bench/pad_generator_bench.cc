// Throughput of the pad generator: each path this processor supports on one
// thread, the reference loop among them, checking bytes against the pad, and
// pieces made as a writer takes them.
//
// The "Touched" runs reuse one buffer, so they measure the arithmetic and the
// stores; the "FreshPages" runs take new memory every iteration, as mkpad
// does, so the first touch of each page is part of the cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pad/pad_generator.h"
#include "pad/pad_generator_fill.h"
#include "pad/pad_generator_math.h"
#include "pad/pieces_ahead.h"

namespace mkpad {
namespace {

constexpr uint32_t kSeed = 0x12345678;

void PathTouched(benchmark::State& state, PadPath path) {
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    GeneratePadOnPath(path, kSeed, buffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Checking bytes against the pad: made and compared as they go, against
// made into a buffer and then compared (what a path without a fused
// compare does).
void PathMatched(benchmark::State& state, PadPath path) {
  std::vector<uint8_t> pad(static_cast<size_t>(state.range(0)));
  GeneratePadReference(kSeed, pad);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PadMatchesOnPath(path, kSeed, pad));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PathMadeThenCompared(benchmark::State& state, PadPath path) {
  std::vector<uint8_t> pad(static_cast<size_t>(state.range(0)));
  GeneratePadReference(kSeed, pad);
  std::vector<uint8_t> made(pad.size());
  for (auto _ : state) {
    GeneratePadOnPath(path, kSeed, made);
    benchmark::DoNotOptimize(made == pad);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

#if defined(__x86_64__) || defined(__i386__)
// The AVX-512 path as a processor without VNNI runs it, beside the one this
// processor runs.
void Avx512WithoutVnniTouched(benchmark::State& state) {
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) {
    FillPadAvx512<kPadAvx512Groups>(PadStateOfSeed(kSeed), buffer.data(),
                                    buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Avx512WithoutVnniMatched(benchmark::State& state) {
  std::vector<uint8_t> pad(static_cast<size_t>(state.range(0)));
  GeneratePadReference(kSeed, pad);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatchPadAvx512<kPadAvx512Groups>(
        PadStateOfSeed(kSeed), pad.data(), pad.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
#endif

// Requests this large go straight to the system (glibc's allocator never
// keeps them once freed), so every page of one is new; only the first `size`
// bytes are touched.
constexpr size_t kFreshRequest = size_t{64} << 20;

std::unique_ptr<uint8_t[]> FreshBuffer(size_t size) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[std::max(size, kFreshRequest)]);
}

void GeneratePadFreshPages(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> buffer = FreshBuffer(size);
    GeneratePad(kSeed, std::span<uint8_t>(buffer.get(), size));
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A pad made piece by piece as mkpad's writer takes it, each piece copied to
// a hot sink as a write copies it into the file cache: by piece size, and
// with or without the helper thread.
void PiecesTaken(benchmark::State& state) {
  constexpr uint64_t kTotal = uint64_t{256} << 20;
  constexpr size_t kInFlight = 4;
  const auto piece_size = static_cast<size_t>(state.range(0));
  const bool helper = state.range(1) != 0;
  std::vector<uint8_t> ring(piece_size * kInFlight);
  std::vector<uint8_t> sink(piece_size);
  for (auto _ : state) {
    PiecesAhead pieces(ring.data(), kSeed, kTotal, piece_size, kInFlight,
                       helper);
    for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      std::copy(piece.begin(), piece.end(), sink.begin());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kTotal});
}

// Registers one benchmark per path this processor supports.
bool Register() {
  constexpr int64_t kMiB = 1 << 20;

  for (PadPath path : SupportedPadPaths()) {
    const std::string name = PadPathName(path);
    benchmark::RegisterBenchmark(("Touched/" + name).c_str(), PathTouched, path)
        ->Arg(4 << 10)
        ->Arg(kMiB)
        ->Arg(16 * kMiB);
  }
  for (PadPath path : SupportedPadPaths()) {
    if (path == PadPath::kReference) continue;
    const std::string name = PadPathName(path);
    benchmark::RegisterBenchmark(("Matched/" + name).c_str(), PathMatched, path)
        ->Arg(512 << 10);
    benchmark::RegisterBenchmark(("MadeThenCompared/" + name).c_str(),
                                 PathMadeThenCompared, path)
        ->Arg(512 << 10);
  }
#if defined(__x86_64__) || defined(__i386__)
  if (PadPathSupported(PadPath::kAvx512) && PadAvx512UsesVnni()) {
    benchmark::RegisterBenchmark("Touched/avx512_without_vnni",
                                 Avx512WithoutVnniTouched)
        ->Arg(kMiB);
    benchmark::RegisterBenchmark("Matched/avx512_without_vnni",
                                 Avx512WithoutVnniMatched)
        ->Arg(512 << 10);
  }
#endif
  benchmark::RegisterBenchmark("GeneratePadFreshPages", GeneratePadFreshPages)
      ->Arg(kMiB)
      ->Arg(16 * kMiB)
      ->UseRealTime();
  auto* taken = benchmark::RegisterBenchmark("PiecesTaken", PiecesTaken);
  for (int64_t piece = 128 << 10; piece <= 2 * kMiB; piece *= 2) {
    taken->Args({piece, 0})->Args({piece, 1});
  }
  taken->ArgNames({"piece", "helper"})->UseRealTime();
  return true;
}

const bool registered = Register();

}  // namespace
}  // namespace mkpad

BENCHMARK_MAIN();
