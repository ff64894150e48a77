// Checks that every state below 2^31 - 1 is recovered exactly from the
// window of bytes it makes: the one state, itself, and no other. Minutes of
// work on all cores, so it stays out of the test command.
//
//   exhaustive_recovery [WINDOW_BYTES [THREADS]]
//
// Prints its progress and a verdict; exit 0 when every state comes back, 1
// otherwise, 2 for a usage error.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "check/window_recovery.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

// Worker threads claim chunks of the state range from a shared counter, make each state's window
// with the pad's own arithmetic and compare what the recovery returns with the state they began
// from. The main thread sets the options before any worker starts, then only watches the count of
// finished states and prints progress. Once that count covers the whole range it joins the workers
// and turns the failure count into the verdict and exit code.
constexpr uint64_t kStateCount = kPadModulus;  // 0 .. 2^31 - 2
constexpr uint64_t kChunk = uint64_t{1} << 20;
constexpr size_t kMaxWindowBytes = 64;
constexpr size_t kFailuresShown = 10;

// The atomics are changed by several workers at once; window_bytes is plain because it is set
// before the first thread starts and only read afterwards.
struct Shared {
  size_t window_bytes = 12;
  std::atomic<uint64_t> next_chunk{0};
  std::atomic<uint64_t> states_done{0};
  std::atomic<uint64_t> failures{0};
  std::mutex print_mutex;
};

void Report(Shared& shared, uint32_t state, const WindowStates& found) {
  // fetch_add returns the count before this failure, so the first ten are printed and later ones
  // are only counted. The lock below keeps a line built from several printf calls whole.
  if (shared.failures.fetch_add(1) >= kFailuresShown) return;
  std::lock_guard lock(shared.print_mutex);
  std::printf("state %u: %zu states came back:", state, found.count);
  for (size_t i = 0; i < found.count; ++i) {
    std::printf(" %u", found.states[i]);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void CheckChunks(Shared& shared) {
  uint8_t window[kMaxWindowBytes];
  const std::span<const uint8_t> bytes(window, shared.window_bytes);
  for (;;) {
    // Each fetch_add hands out a different chunk, so no state is checked twice. Chunk 2047 starts
    // at 2146435072 and is cut one state short of full size by the min below; chunk 2048 starts
    // past the range and ends the worker.
    const uint64_t first = shared.next_chunk.fetch_add(1) * kChunk;
    if (first >= kStateCount) return;
    const uint64_t end = std::min(first + kChunk, kStateCount);
    for (uint64_t state = first; state < end; ++state) {
      uint32_t x = static_cast<uint32_t>(state);
      for (uint8_t& byte : std::span(window, shared.window_bytes)) {
        const uint32_t t = PadUncorrectedValue(x);
        // The byte comes from the value before correction, while the next state is the corrected
        // one; swapping them would test different windows.
        byte = static_cast<uint8_t>(t % 255u);
        x = PadCorrectedValue(t);
      }
      const WindowStates found = RecoverWindowStates(bytes);
      if (found.count != 1 || found.states[0] != state) {
        Report(shared, static_cast<uint32_t>(state), found);
      }
    }
    // Added only after the chunk's failures are counted, so a full total means every result is in.
    shared.states_done.fetch_add(end - first);
  }
}

int Run(int argc, char** argv) {
  Shared shared;
  // hardware_concurrency may return 0 when the count is unknown.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (argc > 3 || (argc > 1 && std::atoi(argv[1]) < 6) ||
      (argc > 1 && std::atoi(argv[1]) > static_cast<int>(kMaxWindowBytes)) ||
      (argc > 2 && std::atoi(argv[2]) < 1)) {
    std::fprintf(stderr, "usage: %s [WINDOW_BYTES (6 to %zu) [THREADS]]\n",
                 argv[0], kMaxWindowBytes);
    return 2;
  }
  if (argc > 1) shared.window_bytes = static_cast<size_t>(std::atoi(argv[1]));
  if (argc > 2) threads = static_cast<unsigned>(std::atoi(argv[2]));
  std::printf(
      "checking %llu states from their %zu-byte windows on %u threads\n",
      static_cast<unsigned long long>(kStateCount), shared.window_bytes,
      threads);
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    // std::ref is needed because std::thread copies its arguments and Shared, holding atomics and
    // a mutex, cannot be copied.
    workers.emplace_back(CheckChunks, std::ref(shared));
  }
  for (;;) {
    // Up to 150 waits of 100 ms give a progress line about every 15 s, yet the end is noticed
    // within one wait.
    for (int tick = 0; tick < 150 && shared.states_done < kStateCount; ++tick) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const uint64_t done = shared.states_done;
    if (done == kStateCount) break;
    std::lock_guard lock(shared.print_mutex);
    std::printf("%5.1f%% after %.0f s, %llu failed\n",
                100.0 * done / kStateCount, seconds(),
                static_cast<unsigned long long>(shared.failures));
    std::fflush(stdout);
  }
  for (std::thread& worker : workers) worker.join();

  const uint64_t failures = shared.failures;
  if (failures == 0) {
    std::printf(
        "pass: each of the %llu states gave back exactly itself (%.0f s)\n",
        static_cast<unsigned long long>(kStateCount), seconds());
    return 0;
  }
  std::printf(
      "FAIL: %llu of %llu states did not give back exactly themselves "
      "(%.0f s)\n",
      static_cast<unsigned long long>(failures),
      static_cast<unsigned long long>(kStateCount), seconds());
  return 1;
}

}  // namespace
}  // namespace mkpad

int main(int argc, char** argv) { return mkpad::Run(argc, argv); }
