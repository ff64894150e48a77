// The walk in two halves, private to src/check: a file dense with damage has
// its second half walked on another thread while the first half's walk goes
// on, and the first takes the second's map over from the first place where
// both begin a stretch alike. A walker calls one side of it at the start of
// each stretch: a first half its HalfSplit, which starts, meets and takes
// over the second; a second half its MeetingNotes, where it began stretches.
#ifndef MKPAD_CHECK_WALK_HALVES_H_
#define MKPAD_CHECK_WALK_HALVES_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/verdict_numbers.h"

namespace mkpad {

// A file whose walk has begun kStretchesBeforeSplit stretches
// (verdict_numbers.h) with at least split_from bytes still to come is dense
// with damage: its second half is walked on another thread (see SecondHalf).
// The stretches the second half notes for the first to meet it at.
inline constexpr size_t kMeetingPoints = 1024;

// Where a walk begins a stretch, and how: a walk that begins the same
// stretch in the same way goes on the same from there.
struct StretchStart {
  uint64_t at = 0;
  int mode = 0;
  std::optional<uint32_t> state;  // a run's; a gap's run that ended there
};

// Where a walk began a stretch, and what its map held then.
struct MeetingPoint {
  StretchStart start;
  uint64_t differing = 0;
  uint64_t first_after = 0;  // the first difference after, once there is one
  std::array<uint64_t, kDamageKindCount> bytes_of_kind{};
  uint64_t explained_in_runs = 0;
  uint64_t repeats = 0;
  uint64_t ranges = 0;
};

// A second half's side: the first kMeetingPoints places where its walk
// begins a stretch, each with its map's counts then, and the first
// difference after each. Not thread-safe: written on the second half's
// thread, read on the first's once it has joined it.
class MeetingNotes {
 public:
  bool full() const { return points_.size() == kMeetingPoints; }
  // A stretch begun at `start`, with `map` and `repeats` (the walk's
  // shifted ranges from within the leading run) as they are there.
  void Note(const StretchStart& start, const DamageMap& map, uint64_t repeats);
  // A difference at `first`: the first after every place noted since the
  // last one.
  void NoteDifference(uint64_t first) {
    for (; awaiting_first_ < points_.size(); ++awaiting_first_) {
      points_[awaiting_first_].first_after = first;
    }
  }
  const std::vector<MeetingPoint>& points() const { return points_; }

 private:
  std::vector<MeetingPoint> points_;
  size_t awaiting_first_ = 0;  // the first place still without a difference
};

class SecondHalf;

// A first half's side: once the damage proves dense it starts the second
// half, past the second's start it looks at each stretch begun for the place
// to meet it, and there it hands over the second's map from that place on.
// Where they never meet, it drops the second and the first walks on alone.
// Not thread-safe: the first half's; the second half runs on its own thread.
class HalfSplit {
 public:
  // `split_from`: the bytes that must be left to walk for a split, or
  // StreamByteSource::kUnknownSize for a walk never split.
  explicit HalfSplit(uint64_t split_from);
  ~HalfSplit();

  // Counts a stretch begun at `at` of a walk of `size` bytes: whether the
  // damage has just proved dense there (kStretchesBeforeSplit stretches
  // begun, the last at or past `dense_from`) with enough still to come, so
  // that the second half is due, from half-way through what is left. Judged
  // once.
  bool Due(uint64_t at, uint64_t size, uint64_t dense_from = 0) {
    if (split_from_ == StreamByteSource::kUnknownSize || judged_) return false;
    if (++stretches_ < kStretchesBeforeSplit || at < dense_from) return false;
    judged_ = true;
    if (size - at < split_from_) return false;
    second_start_ = at + (size - at) / 2;
    return true;
  }
  // Once due, starts the walk of the second half on another thread: the
  // walk of `source` against the pad of `own`, `leading_run` the first
  // half's. With no thread to be had, the first half does it all.
  void Start(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
             uint64_t leading_run);
  // Whether a stretch begun at `at` is one to meet the second half at.
  bool Reached(uint64_t at) const { return second_ && at >= second_start_; }
  // At a stretch begun past the second's start (waiting for the second's
  // walk the first time, and throwing what it threw): whether the second
  // began one alike there, which met() then names.
  void Meet(const StretchStart& here);
  const MeetingPoint* met() const { return met_; }
  // The bytes the second half has walked so far, for the first's progress:
  // 0 before it starts and once it is dropped.
  const std::atomic<uint64_t>& second_walked() const { return second_walked_; }
  // Adds to `map` the second half's counts and ranges after the place met.
  void TakeInto(DamageMap& map, bool keep) const;

 private:
  // Drops the second half, whose work the first then does.
  void Drop();

  const uint64_t split_from_;
  uint64_t stretches_ = 0;
  bool judged_ = false;
  uint64_t second_start_ = StreamByteSource::kUnknownSize;
  std::atomic<uint64_t> second_walked_{0};
  std::unique_ptr<SecondHalf> second_;
  bool second_finished_ = false;
  size_t next_point_ = 0;
  const MeetingPoint* met_ = nullptr;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALK_HALVES_H_
