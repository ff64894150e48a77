#include "check/raw_fill_scan.h"

#include <algorithm>
#include <optional>
#include <span>

#include "check/pad_origin.h"
#include "check/window_recovery.h"

namespace mkpad {
namespace {

// Read at once: a multiple of the alignment, large enough that each read
// costs little beside its bytes.
constexpr size_t kChunkBytes = size_t{4} << 20;
static_assert(kChunkBytes % kPadStartAlignment == 0);
// The bytes before a position that tell a pad's start from its inside: each
// matches a pad going on from before with a chance of 1 in 255.
constexpr size_t kBytesBehind = 4;
// Room for them before the chunk, which keeps the chunk as aligned as the
// buffer: the kernel copied into one 4 bytes off at a third of the speed.
constexpr size_t kRoomBehind = 64;
static_assert(kBytesBehind <= kRoomBehind);

// Follows the pad whose bytes the scan is in, and remembers where the last
// one broke off.
class PadRunTracker {
 public:
  bool in_run() const { return in_run_; }

  // The pad of `state` runs from `offset`; `start` is its start's index in
  // the list, or nothing for bytes that go on from a pad seen before.
  void Begin(uint64_t offset, uint32_t state, std::optional<size_t> start) {
    in_run_ = true;
    at_ = offset;
    state_ = state;
    start_ = start;
  }

  // Matches `bytes`, which lie from where the run has got to; the bytes
  // matched, which are less than all of them where it breaks off.
  size_t Follow(std::span<const uint8_t> bytes, std::vector<PadStart>& starts) {
    const size_t matched = MatchPadBytes(state_, bytes);
    at_ += matched;
    if (start_) starts[*start_].length += matched;
    if (matched < bytes.size()) {
      in_run_ = false;
      broken_ = true;
    }
    return matched;
  }

  // Whether `state` at `offset` is the pad that broke off last, going on:
  // the same pad's bytes past a damaged stretch.
  bool Resumes(uint64_t offset, uint32_t state) const {
    return broken_ &&
           AdvanceState(state_, static_cast<int64_t>(offset - at_)) == state;
  }

 private:
  bool in_run_ = false;
  bool broken_ = false;
  uint64_t at_ = 0;     // where the run has got to, or broke off
  uint32_t state_ = 0;  // the state of the byte at at_
  std::optional<size_t> start_;
};

}  // namespace

CheckStatus FindPadStarts(ByteSource& source, const ProgressReport& progress,
                          std::vector<PadStart>& starts) {
  starts.clear();
  const uint64_t size = source.size();
  // The bytes behind the chunk, then the chunk, then the windows that reach
  // past its end.
  std::vector<uint8_t> buffer(kRoomBehind + kChunkBytes + kPadStartWindow);
  uint8_t* const data = buffer.data() + kRoomBehind;
  PadRunTracker run;
  // The first place a new start may be: past where the last run began, so
  // that a short run is not found again.
  uint64_t earliest = 0;
  for (uint64_t chunk = 0; chunk < size; chunk += kChunkBytes) {
    const auto chunk_bytes =
        static_cast<size_t>(std::min<uint64_t>(kChunkBytes, size - chunk));
    const auto readable = static_cast<size_t>(
        std::min<uint64_t>(chunk_bytes + kPadStartWindow, size - chunk));
    if (chunk != 0) {
      std::copy_n(data + kChunkBytes - kBytesBehind, kBytesBehind,
                  data - kBytesBehind);
    }
    if (CheckStatus read = source.ReadAt(chunk, std::span(data, readable));
        !read.ok()) {
      return read;
    }
    size_t at = earliest > chunk ? static_cast<size_t>(earliest - chunk) : 0;
    while (at < chunk_bytes) {
      const uint64_t offset = chunk + at;
      if (run.in_run()) {
        const size_t matched = run.Follow(
            std::span<const uint8_t>(data + at, chunk_bytes - at), starts);
        if (run.in_run()) break;
        // The next pad may begin at the sector where this one broke off.
        const uint64_t broke_at = offset + matched;
        const uint64_t sector =
            broke_at / kPadStartAlignment * kPadStartAlignment;
        const uint64_t next = std::max(sector, earliest);
        if (next >= chunk + chunk_bytes) break;
        at = static_cast<size_t>(next - chunk);
        continue;
      }
      if (at + kPadStartWindow > readable) break;
      const std::optional<uint32_t> state = RecoverWindowState(
          std::span<const uint8_t>(data + at, kPadStartWindow));
      if (!state || *state == 0) {  // no pad's, or zeros
        at += kPadStartAlignment;
        continue;
      }
      const bool inside =
          offset >= kBytesBehind &&
          MatchPadBytesBefore(
              *state, std::span<const uint8_t>(data + at - kBytesBehind,
                                               kBytesBehind)) == kBytesBehind;
      std::optional<size_t> start;
      if (!inside && !run.Resumes(offset, *state)) {
        start = starts.size();
        starts.push_back({.offset = offset, .seed = *state, .length = 0});
      }
      run.Begin(offset, *state, start);
      earliest = offset + kPadStartAlignment;
    }
    if (progress) progress(chunk + chunk_bytes, size);
  }
  return {};
}

}  // namespace mkpad
