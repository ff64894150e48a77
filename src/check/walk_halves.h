// The walk in two halves: a file dense with damage has its second half
// walked on another thread while the first half's walk goes on, and the
// first takes the second's map over from the first place where both begin
// a stretch alike. WalkInHalves is the coordinator above the two walks: it
// drives the first as its caller drives it, starts the second, and meets
// it; neither walk knows of the other.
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
#include "check/walk.h"

namespace mkpad {

// The stretches the second half notes for the first to meet it at.
inline constexpr size_t kMeetingPoints = 1024;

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

// A second half's notes: the first kMeetingPoints places where its walk
// begins a stretch, each with its map's counts then, and the first
// difference after each. Not thread-safe: written on the second half's
// thread, read on the first's once it has joined it.
class MeetingNotes {
 public:
  bool full() const { return points_.size() == kMeetingPoints; }
  // A stretch begun at `start`, with `map` and `repeats` (the walk's
  // shifted ranges from within the leading run) as they are there.
  void Note(const StretchStart& start, const DamageMap& map, uint64_t repeats);
  // The first difference since the last place noted, if there was one: the
  // first after every place noted since the last one.
  void NoteDifference(std::optional<uint64_t> first) {
    if (!first) return;
    for (; awaiting_first_ < points_.size(); ++awaiting_first_) {
      points_[awaiting_first_].first_after = *first;
    }
  }
  const std::vector<MeetingPoint>& points() const { return points_; }

 private:
  std::vector<MeetingPoint> points_;
  size_t awaiting_first_ = 0;  // the first place still without a difference
};

class SecondHalf;

// The walk of a source as Walk does it, in two halves once its damage
// proves dense with `split_from` bytes or more still to come (never for a
// stream, a source that cannot be read from two threads, or one that
// prefers one reader): the second
// from half-way through what is left, as if a stretch no run explains began
// there. The map is the one a single walk makes. Not thread-safe: driven by
// one thread; the second half runs on its own.
class WalkInHalves {
 public:
  WalkInHalves(ByteSource& source, uint32_t origin, uint64_t pad_size,
               bool keep, DamageMap& map, const ProgressReport& progress,
               uint64_t split_from = kSplitWalkFrom);
  ~WalkInHalves();

  // As Walk's, with kStretch points kept for the meeting: kDense (once),
  // kLongGap (once), kEnd, kUnread. A second half that is due is started on
  // the call after kDense.
  WalkPoint Advance();

  void ReturnAtDenseFrom(uint64_t dense_from) {
    first_.ReturnAtDenseFrom(dense_from);
  }
  // Begins a second half, once due, at `offset` rather than half-way.
  void SecondHalfAt(uint64_t offset) { second_at_ = offset; }

  uint64_t counted_until() const { return first_.counted_until(); }
  const DamageMap& Counted() { return first_.Counted(); }
  uint64_t size() const { return first_.size(); }
  const CheckStatus& status() const { return first_.status(); }

 private:
  void StartSecond();
  // At a stretch the first walk begun past the second's start: whether the
  // second began one alike there. Drops the second when they cannot meet.
  bool Met();
  void DropSecond();
  // Adds to the map the second half's counts and ranges after `from`.
  void TakeOver(const MeetingPoint& from);

  Walk first_;
  DamageMap& map_;
  const bool keep_;
  const uint32_t origin_;
  const uint64_t pad_size_;
  const uint64_t split_from_;
  std::optional<uint64_t> second_at_;
  uint64_t second_start_ = Walk::kNever;  // once due
  // The bytes the second half has walked so far, for the first's progress:
  // 0 before it starts and once it is dropped.
  std::atomic<uint64_t> second_walked_{0};
  std::unique_ptr<SecondHalf> second_;
  bool second_finished_ = false;
  size_t next_point_ = 0;
};

// Compares the whole source with the pad of `origin` and explains each
// difference, as WalkInHalves does.
CheckStatus MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
                      bool keep_ranges, DamageMap& map,
                      const ProgressReport& progress = {},
                      uint64_t split_from = kSplitWalkFrom);

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALK_HALVES_H_
