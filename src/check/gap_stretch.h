// Part of the walk, included by walk.cc alone (see walk_cursor.h): a stretch
// no run explains. It looks for where the pad's own bytes resume, for the
// run that ended at its start, and for a run of any pad's through a window
// at its first two bytes and every kRunWindowStride bytes; what it passes
// over goes to the stretch classifier.
#ifndef MKPAD_CHECK_GAP_STRETCH_H_
#define MKPAD_CHECK_GAP_STRETCH_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "check/byte_compare.h"
#include "check/damage_map.h"
#include "check/pad_origin.h"
#include "check/verdict_numbers.h"
#include "check/walk_cursor.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

// The run that ended at a stretch's start is looked for this far into it.
constexpr uint64_t kPreviousReach = 2 * kRunWindowStride;

// Not thread-safe.
class GapStretch {
 public:
  // The classifier's ranges go to `ranges`, behind the runs placed there.
  explicit GapStretch(RangeSink& ranges) : stretch_(ranges) {}

  // What a step found.
  struct Step {
    enum Kind {
      kOn,
      kUnread,
      kLong,        // the stretch has grown long: everything before fed()
                    // is counted (the step is taken again next time)
      kOwnResumes,  // at `at`, where the stretch is closed
      kRunFound,    // whose state at `at` is `state`, the stretch closed
    } kind = kOn;
    uint64_t at = 0;
    uint32_t state = 0;
  };

  // A stretch begins at `start`; `previous` continues the run that ended
  // there, if one did.
  void Enter(uint64_t start, std::optional<uint32_t> previous) {
    start_ = start;
    fed_ = start;
    previous_ = previous;
  }
  std::optional<uint32_t> previous() const { return previous_; }
  uint64_t fed() const { return fed_; }

  Step Take(WalkCursor& at) {
    const uint64_t pos = at.pos();
    if (pos - fed_ >= 2 * kHistory) {
      Feed(at, pos - kHistory);
      // Past fed_ no run reaches back: everything before it is counted.
      // Grown kLongGap long, the stretch is dense damage too: the walk
      // returns there once.
      if (fed_ - start_ >= kLongGap && !long_told_) {
        long_told_ = true;
        return {.kind = Step::kLong};
      }
    }
    if (!at.Fill(fed_, pos + kWindow)) return {.kind = Step::kUnread};
    if (pos + kWindow > at.end()) {
      // Too few bytes before the end or a hole to name anything.
      Feed(at, at.end());
      at.MoveTo(at.end());
      return {};
    }
    // A run that ended is looked for again only nearby: further on, a
    // window finds it as it finds any other.
    if (previous_ && pos - start_ > kPreviousReach) previous_.reset();
    if (!previous_) {
      // Skip to where the pad's own bytes may resume or a window is due.
      const uint64_t into = pos - start_;
      const uint64_t due =
          into < 2 ? pos
                   : pos + (kRunWindowStride - into % kRunWindowStride) %
                               kRunWindowStride;
      const uint64_t stop = std::min(due, at.end() - kWindow + 1);
      if (stop > pos) {
        const uint64_t own_stop = at.WithinPad(stop) ? stop : at.pad_size();
        at.MoveTo(own_stop > pos
                      ? pos + FirstMatch(at.Data(pos),
                                         at.Expected(pos, own_stop),
                                         static_cast<size_t>(own_stop - pos))
                      : stop);
        if (at.pos() > pos) return {};
      }
    }
    const auto window = std::span(at.Data(pos), kWindow);
    if (at.WithinPad(pos + kWindow - 1) &&
        std::memcmp(window.data(), at.Expected(pos, pos + kWindow), kWindow) ==
            0) {
      Close(at, pos);
      return {.kind = Step::kOwnResumes, .at = pos};
    }
    if (previous_ && Continues(*previous_, window)) {
      Close(at, pos);
      return {.kind = Step::kRunFound, .at = pos, .state = *previous_};
    }
    const uint64_t into = pos - start_;
    if (into < 2 || into % kRunWindowStride == 0) {
      if (const auto state = RecoverWindowState(window); state && *state != 0) {
        return FollowBack(at, pos, *state);
      }
    }
    if (previous_) *previous_ = PadMultiplyMod(*previous_, kPadMultiplier);
    at.MoveBy(1);
    return {};
  }

  // Ends the stretch at `stop`.
  void Close(WalkCursor& at, uint64_t stop) {
    Feed(at, stop);
    stretch_.Finish();
  }

  // Hands the stretch's bytes before `stop` to the classifier.
  void Feed(WalkCursor& at, uint64_t stop) {
    const uint64_t from = fed_;
    const uint8_t* pad = at.Expected(from, stop);
    const uint64_t within = at.WithinPad(stop - 1) ? stop : at.pad_size();
    for (uint64_t offset = from; offset < stop;) {
      const uint8_t* bytes = at.Data(offset);
      // Bytes other than fills, the most of any damage, go in blocks.
      const size_t plain =
          offset < within && stretch_.TakesBlocks()
              ? LengthWithoutFill(bytes, static_cast<size_t>(within - offset))
              : 0;
      if (plain != 0) {
        const uint8_t* expected = pad + (offset - from);
        const uint64_t differing = CountDiffering(bytes, expected, plain);
        if (differing != 0) {
          at.NoteDifferences(offset + FirstMismatch(bytes, expected, plain),
                             differing);
          stretch_.AddBlock(offset, bytes, expected, plain);
        }
        offset += plain;
        continue;
      }
      const int expected = at.WithinPad(offset) ? pad[offset - from]
                                                : StretchClassifier::kNoPadByte;
      if (*bytes != expected) at.NoteDifferences(offset, 1);
      stretch_.Add(offset, *bytes, expected);
      ++offset;
    }
    fed_ = std::max(fed_, stop);
  }

  // A hole from `offset`, `length` bytes, read as zeros: `count` of them
  // differ from the pad, the first and last at `first` and `last`.
  void AddZeros(uint64_t offset, uint64_t length, uint64_t count,
                uint64_t first, uint64_t last) {
    stretch_.AddZeros(offset, length, count, first, last);
  }

 private:
  static bool Continues(uint32_t state, std::span<const uint8_t> window) {
    // Most often the run does not go on at all, which its next byte tells
    // without making eight.
    if (PadUncorrectedValue(state) % 255u != window[0]) return false;
    return MatchPadBytes(state, window) == window.size();
  }

  // The run whose state at `pos` is `state`, from as far back as its bytes
  // go within the stretch.
  Step FollowBack(WalkCursor& at, uint64_t pos, uint32_t state) {
    uint64_t start = pos;
    const uint64_t floor = std::max(start_, fed_);
    while (start > floor) {
      uint32_t before = StepBack(state);
      const uint32_t kept = before;
      if (NextPadByte(before) != *at.Data(start - 1)) break;
      state = kept;
      --start;
    }
    Close(at, start);
    return {.kind = Step::kRunFound, .at = start, .state = state};
  }

  uint64_t start_ = 0;
  uint64_t fed_ = 0;                  // handed to the classifier up to here
  std::optional<uint32_t> previous_;  // its state at the cursor
  bool long_told_ = false;
  StretchClassifier stretch_;
};

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_GAP_STRETCH_H_
