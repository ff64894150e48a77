// Part of the walk, included by walk.cc alone (see walk_cursor.h): a stretch
// of the pad's own bytes, at their own offsets, followed at the speed of
// reading and scanned on two threads or more once it is long.
#ifndef MKPAD_CHECK_OWN_STRETCH_H_
#define MKPAD_CHECK_OWN_STRETCH_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "check/byte_compare.h"
#include "check/long_scan.h"
#include "check/pad_origin.h"
#include "check/walk_cursor.h"

namespace mkpad {
namespace {

// Not thread-safe.
class OwnStretch {
 public:
  enum class Step { kOn, kUnread, kDiffers };

  void Begin(uint64_t at) { start_ = at; }
  uint64_t start() const { return start_; }

  // Follows the pad's bytes from the cursor: kDiffers with the cursor at
  // the first byte that differs.
  Step Take(WalkCursor& at, LongScan& scan) {
    if (scan.Worth(at, start_)) {
      RunScan found;
      if (!scan.Scan(at, StateAtOffset(at.own(), at.pos()), std::nullopt,
                     found)) {
        return Step::kUnread;
      }
      scan.ResumeAfter(at, found);
      return Step::kOn;
    }
    const uint64_t pos = at.pos();
    if (!at.Fill(at.KeepFrom(pos), pos + 1)) return Step::kUnread;
    if (pos >= at.end()) return Step::kOn;  // a hole, or the end, is next
    const uint64_t stop =
        at.WithinPad(at.end()) ? at.end() : std::max(pos, at.pad_size());
    // Matching bytes, the usual case, need no copy of the pad's: nothing
    // reads the pad's bytes behind the cursor once they matched.
    if (stop > pos && at.pad().made_until() == pos) {
      auto count = static_cast<size_t>(stop - pos);
      if (at.pad().MatchNext(at.Data(pos), count)) {
        at.MoveBy(count);
        return Step::kOn;
      }
    }
    const auto count =
        static_cast<size_t>(std::min<uint64_t>(stop - pos, kCompareBlock));
    const uint8_t* actual = at.Data(pos);
    const uint8_t* expected = at.Expected(pos, pos + count);
    if (count != 0 && std::memcmp(actual, expected, count) == 0) {
      at.MoveBy(count);
      return Step::kOn;
    }
    at.MoveBy(FirstMismatch(actual, expected, count));
    return Step::kDiffers;
  }

  // Ends the stretch at `stop`.
  void End(WalkCursor& at, uint64_t stop) const {
    const uint64_t length = stop - start_;
    DamageMap& map = at.map();
    // Zeros are no run: the zero pad explains a file byte by byte or not at
    // all.
    if (length >= kRunBytes && at.own() != 0) map.explained_in_runs += length;
    if (start_ == 0 && at.own() != 0) map.leading_run = length;
  }

 private:
  uint64_t start_ = 0;
};

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_OWN_STRETCH_H_
