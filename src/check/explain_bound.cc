#include "check/explain_bound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "check/byte_compare.h"
#include "check/damage_map.h"
#include "check/pad_origin.h"
#include "check/verdict_numbers.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"
#include "support/helper_thread.h"

namespace mkpad {
namespace {

constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

// Read and compared at a time.
constexpr size_t kBlock = size_t{256} << 10;

constexpr uint64_t kWindow = kIdentifyingBytes;

// Windows every kRunWindowStride bytes, at offsets that are multiples of it,
// put one wholly inside every run of kRunBytes. The first window to fall
// wholly inside a run finds it, so the run reaches back less than a stride
// before that window: any further, an earlier window would have found it.
constexpr uint64_t kBackReach = kRunWindowStride - 1;

// Runs whose place in the pad is found at a time: far cheaper each.
constexpr size_t kPlaceBatch = 64;

// Runs kept for other pads at most (8 bytes each): as many as 256 MiB of
// runs of kRunBytes hold.
constexpr size_t kKeptRunsMost = size_t{4} << 20;

// Whether a run of `length` bytes from `from` in a pad may hold bytes from
// below `within`, the pad's size.
bool Within(uint64_t from, uint64_t length, uint64_t within) {
  return from < within || from + length > kPadPeriod;
}

uint64_t NextWindowAt(uint64_t offset) {
  return offset +
         (kRunWindowStride - offset % kRunWindowStride) % kRunWindowStride;
}

class Bounder {
 public:
  Bounder(ByteSource& source, uint32_t origin, uint64_t pad_size)
      : source_(source),
        size_(source.size()),
        origin_(origin),
        pad_size_(pad_size),
        within_(pad_size == kUnknownSize ? size_ : pad_size),
        offsets_(origin),
        pad_(kBlock) {}

  // Bounds the bytes in [from, until): runs are sought by windows only there
  // and up to `windows_until`, and followed past `until` to their end; none
  // is taken to begin before `floor` (at most `from`). Runs found are kept
  // in `keep` when given. Reads concurrently when asked.
  CheckStatus Run(uint64_t floor, uint64_t from, uint64_t until,
                  uint64_t windows_until, KeptRuns* keep, bool concurrently) {
    windows_until_ = windows_until;
    keep_ = keep;
    concurrently_ = concurrently;
    for (uint64_t at = std::max(from, source_.DataStart(from));
         at < until && !Enough(); at = std::max(at, source_.DataStart(at))) {
      const uint64_t end =
          std::min(size_, std::max(at + 1, source_.DataEnd(at)));
      if (CheckStatus read =
              Region(at == from ? floor : at, at, std::min(end, until), end);
          !read.ok()) {
        return read;
      }
      at = end;
    }
    PlaceRuns();
    return {};
  }

  const ExplainBound& bound() const { return bound_; }

  // Stops once `*placed`, the bytes in runs this pass and any other shares
  // it with have placed, reaches `enough`.
  void StopAt(std::atomic<uint64_t>* placed, uint64_t enough) {
    placed_ = placed;
    enough_ = enough;
  }
  // Whether it stopped so, short of the end.
  bool stopped() const { return stopped_; }

 private:
  bool Enough() {
    if (placed_ != nullptr &&
        placed_->load(std::memory_order_relaxed) >= enough_) {
      stopped_ = true;
    }
    return stopped_;
  }

  struct FoundRun {
    uint32_t state = 0;  // at the window that found it
    uint64_t back = 0;   // from its start to that window
    uint64_t length = 0;
  };

  // Data between holes, up to `end`: no run reaches across a hole. The bytes
  // from `start` to `until` are bounded, and a run open there is followed
  // on; runs reach back to `floor`.
  CheckStatus Region(uint64_t floor, uint64_t start, uint64_t until,
                     uint64_t end) {
    region_start_ = floor;
    region_end_ = end;
    covered_until_ = start;
    open_ = false;
    own_state_ = StateAtOffset(origin_, start);
    for (uint64_t block = start; block < until && !Enough();) {
      const uint64_t block_end = std::min(until, block + kBlock);
      if (CheckStatus read = Read(block - std::min(block - floor, kBackReach),
                                  std::min(end, block_end + kWindow - 1));
          !read.ok()) {
        return read;
      }
      CountDifferences(block, block_end);
      FindRuns(block, block_end);
      block = block_end;
    }
    while (open_ && !Enough()) {
      if (open_at_ == end) {
        open_ = false;
        CloseRun(run_start_, end);
        break;
      }
      if (CheckStatus read = Read(open_at_, std::min(end, open_at_ + kBlock));
          !read.ok()) {
        return read;
      }
      GoOn();
    }
    return {};
  }

  CheckStatus Read(uint64_t from, uint64_t to) {
    base_ = from;
    buffer_end_ = to;
    buffer_.resize(static_cast<size_t>(to - from));
    return concurrently_ ? source_.ReadConcurrently(from, buffer_)
                         : source_.ReadAt(from, buffer_);
  }

  const uint8_t* At(uint64_t offset) const {
    return buffer_.data() + (offset - base_);
  }

  void CountDifferences(uint64_t block, uint64_t block_end) {
    const uint64_t within = pad_size_ == kUnknownSize
                                ? block_end
                                : std::clamp(pad_size_, block, block_end);
    const auto count = static_cast<size_t>(within - block);
    const auto pad = std::span(pad_).first(count);
    GeneratePad(own_state_, pad);
    own_state_ =
        AdvanceState(own_state_, static_cast<int64_t>(block_end - block));
    bound_.differing += mkpad::CountDiffering(At(block), pad.data(), count) +
                        (block_end - within);
  }

  // Tries the windows that start in [block, block_end).
  void FindRuns(uint64_t block, uint64_t block_end) {
    if (open_ && !GoOn()) return;
    for (uint64_t at = NextWindowAt(std::max(
             block, covered_until_ - std::min(covered_until_, kWindow - 1)));
         at < std::min(block_end, windows_until_) &&
         at + kWindow <= buffer_end_;
         at += kRunWindowStride) {
      if (at + kWindow <= covered_until_) continue;
      const auto state = RecoverWindowState(std::span(At(at), kWindow));
      if (!state || *state == 0) continue;
      const uint64_t start = RunStart(at, *state);
      uint32_t on = *state;
      const uint64_t end =
          at +
          MatchPadRun(on,
                      std::span(At(at), static_cast<size_t>(buffer_end_ - at)));
      window_ = {.state = *state, .back = at - start};
      if (end == buffer_end_ && end < region_end_) {
        // It goes on in the next block, and covers every window left here.
        open_ = true;
        run_start_ = start;
        run_state_ = on;
        open_at_ = end;
        return;
      }
      CloseRun(start, end);
    }
  }

  // Follows the run open from the last block: false while it covers this one.
  bool GoOn() {
    open_at_ += MatchPadBytes(
        run_state_,
        std::span(At(open_at_), static_cast<size_t>(buffer_end_ - open_at_)));
    if (open_at_ == buffer_end_ && open_at_ < region_end_) return false;
    open_ = false;
    CloseRun(run_start_, open_at_);
    return true;
  }

  // Where the run through the window at `at` begins, no earlier than the
  // region or kBackReach before the window.
  uint64_t RunStart(uint64_t at, uint32_t state) const {
    const uint64_t reach = std::min(at - region_start_, kBackReach);
    return at -
           MatchPadBytesBefore(
               state, std::span(At(at - reach), static_cast<size_t>(reach)));
  }

  void CloseRun(uint64_t start, uint64_t end) {
    covered_until_ = std::max(covered_until_, end);
    if (end - start < kRunBytes) return;
    window_.length = end - start;
    found_.push_back(window_);
    if (found_.size() == kPlaceBatch) PlaceRuns();
  }

  // A run counts when some of its bytes may come from within the pad.
  void PlaceRuns() {
    std::array<uint32_t, kPlaceBatch> states;
    std::array<uint64_t, kPlaceBatch> at_window;
    for (size_t i = 0; i < found_.size(); ++i) states[i] = found_[i].state;
    offsets_.OfEach(std::span(states).first(found_.size()),
                    std::span(at_window).first(found_.size()));
    for (size_t i = 0; i < found_.size(); ++i) {
      const FoundRun& run = found_[i];
      const uint64_t from =
          (at_window[i] + kPadPeriod - run.back % kPadPeriod) % kPadPeriod;
      if (Within(from, run.length, within_)) {
        bound_.in_runs += run.length;
        if (placed_ != nullptr) {
          placed_->fetch_add(run.length, std::memory_order_relaxed);
        }
      }
      Keep(from, run.length);
    }
    found_.clear();
  }

  void Keep(uint64_t from, uint64_t length) {
    if (!keep_ || !keep_->complete) return;
    if (keep_->runs.size() == kKeptRunsMost || length > UINT32_MAX) {
      keep_->complete = false;
      keep_->runs = {};
      return;
    }
    keep_->runs.push_back({.from = static_cast<uint32_t>(from),
                           .length = static_cast<uint32_t>(length)});
  }

  ByteSource& source_;
  const uint64_t size_;
  const uint32_t origin_;
  const uint64_t pad_size_;
  const uint64_t within_;  // a run from below here is the pad's, shifted
  const PadOffsets offsets_;
  std::vector<uint8_t> pad_;
  std::vector<uint8_t> buffer_;
  uint64_t base_ = 0;
  uint64_t buffer_end_ = 0;

  uint64_t region_start_ = 0;
  uint64_t region_end_ = 0;
  uint32_t own_state_ = 0;
  uint64_t covered_until_ = 0;  // windows wholly before here are in a run

  bool open_ = false;  // a run reaches the end of the bytes read
  uint64_t run_start_ = 0;
  uint32_t run_state_ = 0;  // at open_at_
  uint64_t open_at_ = 0;
  FoundRun window_;

  uint64_t windows_until_ = kUnknownSize;
  KeptRuns* keep_ = nullptr;
  bool concurrently_ = false;
  std::atomic<uint64_t>* placed_ = nullptr;
  uint64_t enough_ = 0;
  bool stopped_ = false;
  std::vector<FoundRun> found_;
  ExplainBound bound_;
};

// Where a pass from `from` is split between two threads: half-way, at a
// block's start, where the bytes a run may reach back over are data. The
// size when the pass is too short to gain, or the source is not read by
// offset from several threads, or is best read by one.
uint64_t SplitAt(ByteSource& source, uint64_t from) {
  const uint64_t size = source.size();
  if (!source.ReadsConcurrently() || source.PrefersOneReader() ||
      size - from < kSplitBoundFrom) {
    return size;
  }
  const uint64_t half = from + (size - from) / 2;
  const uint64_t split = half - half % kBlock;
  const uint64_t reach = split - kBackReach;
  const bool data =
      source.DataStart(reach) == reach && source.DataEnd(reach) >= split;
  return data ? split : size;
}

// Nothing kept yet of the runs from `from` on.
KeptRuns NoneKept(uint32_t origin, uint64_t from) {
  return {.complete = true, .origin = origin, .from = from, .runs = {}};
}

// Adds what `second` found to `first`.
void Join(ExplainBound& first, const ExplainBound& second, KeptRuns* keep,
          KeptRuns& second_kept) {
  first.differing += second.differing;
  first.in_runs += second.in_runs;
  if (!keep) return;
  if (!second_kept.complete ||
      keep->runs.size() + second_kept.runs.size() > kKeptRunsMost) {
    keep->complete = false;
    keep->runs = {};
    return;
  }
  keep->runs.insert(keep->runs.end(), second_kept.runs.begin(),
                    second_kept.runs.end());
}

}  // namespace

CheckStatus BoundExplained(ByteSource& source, uint32_t origin,
                           uint64_t pad_size, uint64_t from,
                           ExplainBound& bound, KeptRuns* keep,
                           uint64_t enough_in_runs) {
  const uint64_t size = source.size();
  if (keep) *keep = NoneKept(origin, from);
  const uint64_t split = SplitAt(source, from);
  // Shared by both halves, so that either stops once they have placed
  // enough together.
  std::atomic<uint64_t> placed{0};
  // A bound past what the clamp below allows could not be told.
  const bool may_stop = enough_in_runs <= size - std::min(from, size);
  Bounder first(source, origin, pad_size);
  if (may_stop) first.StopAt(&placed, enough_in_runs);
  if (split == size) {
    if (CheckStatus read = first.Run(from, from, size, size, keep, false);
        !read.ok()) {
      return read;
    }
    bound = first.bound();
  } else {
    // The second half on a helper thread (here, after the first, when no
    // thread can be had), which reads by offset; should it fail to read, it
    // is bounded again here, where the reason is told.
    Bounder second(source, origin, pad_size);
    if (may_stop) second.StopAt(&placed, enough_in_runs);
    KeptRuns second_kept = NoneKept(origin, split);
    bool second_read = false;
    HelperThread helper;
    helper.Start([&](std::stop_token) {
      second_read = second
                        .Run(split - kBackReach, split, size, size,
                             keep ? &second_kept : nullptr, true)
                        .ok();
    });
    if (CheckStatus read = first.Run(from, from, split, size, keep, false);
        !read.ok()) {
      return read;
    }
    helper.Join();
    ExplainBound second_bound = second.bound();
    if (!second_read) {
      Bounder again(source, origin, pad_size);
      if (may_stop) again.StopAt(&placed, enough_in_runs);
      second_kept = NoneKept(origin, split);
      if (CheckStatus read = again.Run(split - kBackReach, split, size, size,
                                       keep ? &second_kept : nullptr, false);
          !read.ok()) {
        return read;
      }
      second_bound = again.bound();
    }
    bound = first.bound();
    Join(bound, second_bound, keep, second_kept);
  }
  // Runs found apart may overlap by a few bytes; a walk's do not.
  bound.in_runs = std::min(bound.in_runs, size - std::min(from, size));
  // Stopped short: the runs past where it stopped were not sought.
  if (placed.load() >= enough_in_runs && may_stop && keep) {
    keep->complete = false;
    keep->runs = {};
  }
  return {};
}

uint64_t KeptInRuns(const KeptRuns& kept, uint32_t origin, uint64_t pad_size,
                    uint64_t size) {
  // Offsets in the kept pad, moved to this one's.
  const uint64_t moved = PadOffsets(kept.origin).Of(origin);
  const uint64_t within = pad_size == kUnknownSize ? size : pad_size;
  uint64_t in_runs = 0;
  for (const KeptRuns::Run& run : kept.runs) {
    const uint64_t from = (run.from + kPadPeriod - moved) % kPadPeriod;
    if (Within(from, run.length, within)) in_runs += run.length;
  }
  return in_runs;
}

CheckStatus BoundWithKeptRuns(ByteSource& source, const KeptRuns& kept,
                              uint32_t origin, uint64_t pad_size,
                              ExplainBound& bound, uint64_t enough_in_runs) {
  const uint64_t size = source.size();
  const uint64_t kept_in_runs = KeptInRuns(kept, origin, pad_size, size);
  // Enough already: the pass is not needed.
  if (std::min(kept_in_runs, size) >= enough_in_runs) {
    bound = {.differing = 0, .in_runs = std::min(kept_in_runs, size)};
    return {};
  }
  Bounder bounder(source, origin, pad_size);
  // The kept runs begin at kept.from at the earliest: a run from before it
  // is found by a window less than a stride past it.
  if (CheckStatus read =
          bounder.Run(0, 0, size, kept.from + kRunWindowStride, nullptr, false);
      !read.ok()) {
    return read;
  }
  bound = bounder.bound();
  bound.in_runs = std::min(bound.in_runs + kept_in_runs, size);
  return {};
}

}  // namespace mkpad
