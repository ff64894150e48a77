// Part of the walk, included by walk.cc alone (see walk_cursor.h): a run of
// some pad's bytes other than the walk's own at their offsets, followed
// from its state as far as it goes, its bytes made as they are compared and
// ahead on a second thread once it is long; the bytes that differ from the
// walk's pad are counted on the way.
#ifndef MKPAD_CHECK_RUN_FOLLOWER_H_
#define MKPAD_CHECK_RUN_FOLLOWER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "check/byte_compare.h"
#include "check/long_scan.h"
#include "check/pad_origin.h"
#include "check/run_placer.h"
#include "check/walk_cursor.h"
#include "pad/pad_generator.h"
#include "pad/pieces_ahead.h"

namespace mkpad {
namespace {

// A long run's bytes are made ahead, on a second thread: a few pieces in
// flight keep the helper busy while the source is read, and all fit in cache.
constexpr size_t kRunPiece = size_t{128} << 10;
constexpr size_t kPiecesInFlight = 4;

// A run's first bytes, made eight at a time as they are compared: the
// vector paths make whole blocks of up to 1 KiB, and less than a block
// one byte after another.
constexpr uint64_t kShortRun = 1024;

// Not thread-safe (PiecesAhead is, inside).
class RunFollower {
 public:
  enum class Step { kOn, kUnread, kEnded };

  // A run whose state at `start` is `state`; the cursor moves there.
  void Start(WalkCursor& at, uint64_t start, uint32_t state) {
    at.MoveTo(start);
    start_ = start;
    start_state_ = state;
    state_ = state;
    differing_ = 0;
    // A run a hole ended may have left bytes made ahead for its next part.
    DropPieces();
  }
  uint32_t start_state() const { return start_state_; }
  // At the cursor.
  uint32_t state() const { return state_; }

  // Follows the run from the cursor: kEnded with the cursor at the first
  // byte it does not hold.
  Step Take(WalkCursor& at, LongScan& scan) {
    if (scan.Worth(at, start_)) return ScanOn(at, scan);
    const uint64_t pos = at.pos();
    if (!at.Fill(at.KeepFrom(pos), pos + 1)) return Step::kUnread;
    if (pos >= at.end()) return Step::kOn;
    size_t count = 0;
    const size_t matching = pos - start_ < kShortRun && !pieces_
                                ? MatchShortRun(at, count)
                                : MatchLongRun(at, count);
    NoteDifferences(at, pos, matching);
    at.MoveBy(matching);
    if (matching == count) return Step::kOn;
    DropPieces();
    return Step::kEnded;
  }

  // Ends the run at `stop`: one with differences goes to `placer`.
  void Close(WalkCursor& at, RunPlacer& placer, uint64_t stop) {
    if (differing_ == 0) return;
    const uint32_t state =
        AdvanceState(start_state_, static_cast<int64_t>(first_ - start_));
    placer.Add(at, {.offset = first_,
                    .length = last_ - first_ + 1,
                    .run_length = stop - start_,
                    .state = state});
  }

 private:
  Step ScanOn(WalkCursor& at, LongScan& scan) {
    RunScan found;
    if (!scan.Scan(at, state_, StateAtOffset(at.own(), at.pos()), found)) {
      return Step::kUnread;
    }
    if (found.differing != 0) {
      at.NoteDifferences(found.first_differing, found.differing);
      if (differing_ == 0) first_ = found.first_differing;
      last_ = found.last_differing;
      differing_ += found.differing;
    }
    state_ = AdvanceState(state_,
                          static_cast<int64_t>(found.matched_until - at.pos()));
    DropPieces();
    scan.ResumeAfter(at, found);
    return Step::kOn;
  }

  void DropPieces() {
    pieces_.reset();
    piece_ = {};
  }

  // Most runs are short: their first bytes are made one at a time, as they
  // are compared. Says how many of `count` bytes looked at match. At its
  // start a run has a window of its bytes matched already, and is most
  // often far longer.
  size_t MatchShortRun(const WalkCursor& at, size_t& count) {
    const uint64_t pos = at.pos();
    count = static_cast<size_t>(std::min(at.end(), start_ + kShortRun) - pos);
    const auto bytes = std::span(at.Data(pos), count);
    return pos == start_ ? MatchPadRun(state_, bytes)
                         : MatchPadBytes(state_, bytes);
  }

  // A longer run's bytes are made in growing blocks, ahead on the helper
  // once it is longer than a block.
  size_t MatchLongRun(const WalkCursor& at, size_t& count) {
    const uint64_t pos = at.pos();
    // As many bytes as the run has matched so far: a run that ends soon
    // costs little more than it matched.
    count = static_cast<size_t>(std::min<uint64_t>(
        at.end() - pos, std::min<uint64_t>(pos - start_, kCompareBlock)));
    const uint8_t* run_bytes = RunBytes(count);
    const uint8_t* actual = at.Data(pos);
    const size_t matching = std::memcmp(actual, run_bytes, count) == 0
                                ? count
                                : FirstMismatch(actual, run_bytes, count);
    state_ = AdvanceState(state_, static_cast<int64_t>(matching));
    if (matching < count) return matching;
    if (pieces_) {
      piece_ = piece_.subspan(matching);
    } else if (count == kCompareBlock) {
      // A run as long as a block is likely far longer (a shift, a repeat):
      // its bytes too are made ahead from here on.
      if (!ring_) ring_.reset(new uint8_t[kPiecesInFlight * kRunPiece]);
      const uint64_t size = at.size();
      const uint64_t rest =
          size == kUnknownSize ? kEndlessPad : size - (pos + matching);
      pieces_.emplace(ring_.get(), state_, rest, kRunPiece, kPiecesInFlight,
                      true);
    }
    return matching;
  }

  // The run's bytes from the cursor on: `count` of them, or fewer where a
  // piece made ahead ends.
  const uint8_t* RunBytes(size_t& count) {
    if (pieces_) {
      if (piece_.empty()) piece_ = pieces_->Next();
      count = std::min(count, piece_.size());
      return piece_.data();
    }
    bytes_.resize(count);
    GeneratePad(state_, bytes_);
    return bytes_.data();
  }

  // Counts the run's bytes from `offset` that differ from the walk's pad,
  // whose bytes come straight from their pieces where they can: once the
  // run has gone past them, nothing reads them again.
  void NoteDifferences(WalkCursor& at, uint64_t offset, size_t count) {
    if (count != 0 && !at.WithinPad(offset + count - 1)) {
      // Past the pad's end every byte differs.
      const uint64_t pad_size = at.pad_size();
      const uint64_t within = offset < pad_size ? pad_size - offset : 0;
      NoteDifferences(at, offset, static_cast<size_t>(within));
      for (uint64_t i = offset + within; i < offset + count; ++i) {
        NoteDiffer(at, i, i, 1);
      }
      return;
    }
    PadWindow& pad = at.pad();
    while (count != 0) {
      size_t part = count;
      const uint8_t* expected = nullptr;
      if (pad.made_until() == offset) {
        expected = pad.TakeNext(part);
      } else {
        expected = at.Expected(offset, offset + count);
      }
      const uint8_t* actual = at.Data(offset);
      const uint64_t differing = CountDiffering(actual, expected, part);
      if (differing != 0) {
        NoteDiffer(at, offset + FirstMismatch(actual, expected, part),
                   offset + LastMismatch(actual, expected, part), differing);
      }
      offset += part;
      count -= part;
    }
  }

  void NoteDiffer(WalkCursor& at, uint64_t first, uint64_t last,
                  uint64_t count) {
    at.NoteDifferences(first, count);
    if (differing_ == 0) first_ = first;
    last_ = last;
    differing_ += count;
  }

  uint64_t start_ = 0;
  uint32_t start_state_ = 0;
  uint32_t state_ = 0;  // at the cursor
  std::vector<uint8_t> bytes_;
  // A long run's bytes, made ahead, and what is left of its piece at the
  // cursor.
  std::unique_ptr<uint8_t[]> ring_;
  std::optional<PiecesAhead> pieces_;
  std::span<const uint8_t> piece_;
  // The bytes that differ from the walk's pad: how many, the first, the
  // last.
  uint64_t differing_ = 0;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
};

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_RUN_FOLLOWER_H_
