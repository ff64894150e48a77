// The walk in two halves (walk_halves.h): the second half's walk on its own
// thread, with a view of the source that reads by offset, and the
// coordinator that starts it, meets it and takes its map over.
#include "check/walk_halves.h"

#include <atomic>
#include <memory>
#include <span>
#include <stop_token>
#include <utility>

#include "support/helper_thread.h"

namespace mkpad {
namespace {

// A source read by offset from another thread.
class ConcurrentView : public ByteSource {
 public:
  explicit ConcurrentView(ByteSource& source) : source_(source) {}
  uint64_t size() const override { return source_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    return source_.ReadConcurrently(offset, out);
  }
  bool ReadsConcurrently() const override { return true; }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    return source_.ReadConcurrently(offset, out);
  }
  uint64_t DataStart(uint64_t offset) override {
    return source_.DataStart(offset);
  }
  uint64_t DataEnd(uint64_t offset) override { return source_.DataEnd(offset); }

 private:
  ByteSource& source_;
};

}  // namespace

// The second half of a file, walked on another thread while the first
// half's walk goes on, noting where it begins stretches. Its fields are the
// helper's alone from the start of its thread to Finish(), and read only
// after.
class SecondHalf {
 public:
  // Raises `walked` to the bytes walked from `start` as the walk goes on.
  SecondHalf(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
             uint64_t start, uint64_t leading_run,
             std::atomic<uint64_t>& walked)
      : view_(source),
        walked_to_([start, &walked](uint64_t done, uint64_t) {
          walked.store(done > start ? done - start : 0,
                       std::memory_order_relaxed);
        }),
        walk_(view_, own, pad_size, keep, map_, walked_to_) {
    walk_.ReturnAtDenseFrom(Walk::kNever);
    walk_.BeginAt(
        {.at = start, .mode = StretchStart::Mode::kGap, .state = std::nullopt},
        leading_run);
    helper_.Start([this](std::stop_token stop) {
      walk_.StopWhen(std::move(stop));
      walked_ = WalkAndNote();
    });
  }

  // Whether the walk has a thread of its own: on the first half's thread it
  // would only walk what the first half then walks again.
  bool on_own_thread() const { return helper_.on_own_thread(); }
  // Waits for the walk: false when it could not read, so that the first
  // half walks on alone. Throws what it threw.
  bool Finish() {
    helper_.Join();
    return walked_;
  }
  uint64_t repeats() const { return walk_.repeats(); }
  const DamageMap& map() const { return map_; }
  // Its map's ranges, for the first half's map to take over.
  RangeList TakeRanges() { return std::exchange(map_.ranges, RangeList{}); }
  const std::vector<MeetingPoint>& meeting_points() const {
    return notes_.points();
  }

 private:
  // Walks to the end, noting the stretch starts, the first where it begins.
  bool WalkAndNote() {
    notes_.Note(walk_.here(), walk_.Counted(), walk_.repeats());
    walk_.ReturnAtStretchesFrom(0);
    for (;;) {
      const WalkPoint point = walk_.Advance();
      notes_.NoteDifference(walk_.TakeFirstDifference());
      if (point == WalkPoint::kLongGap) continue;
      if (point != WalkPoint::kStretch) return point == WalkPoint::kEnd;
      notes_.Note(walk_.here(), walk_.Counted(), walk_.repeats());
      if (notes_.full()) walk_.ReturnAtStretchesFrom(Walk::kNever);
    }
  }

  ConcurrentView view_;
  const ProgressReport walked_to_;  // called on the helper thread alone
  DamageMap map_;
  Walk walk_;
  MeetingNotes notes_;
  bool walked_ = false;
  // Last: stopped and joined before anything it uses goes.
  HelperThread helper_;
};

void MeetingNotes::Note(const StretchStart& start, const DamageMap& map,
                        uint64_t repeats) {
  points_.push_back({.start = start,
                     .differing = map.differing,
                     .bytes_of_kind = map.bytes_of_kind,
                     .explained_in_runs = map.explained_in_runs,
                     .repeats = repeats,
                     .ranges = map.ranges.size()});
}

WalkInHalves::WalkInHalves(ByteSource& source, uint32_t origin,
                           uint64_t pad_size, bool keep, DamageMap& map,
                           const ProgressReport& progress, uint64_t split_from)
    : first_(source, origin, pad_size, keep, map, progress),
      map_(map),
      keep_(keep),
      origin_(origin),
      pad_size_(pad_size),
      // Not split where the medium serves one reader best.
      split_from_(first_.size() != StreamByteSource::kUnknownSize &&
                          source.ReadsConcurrently() &&
                          !source.PrefersOneReader()
                      ? split_from
                      : Walk::kNever) {}

WalkInHalves::~WalkInHalves() = default;

WalkPoint WalkInHalves::Advance() {
  if (second_start_ != Walk::kNever && !second_ && !second_finished_) {
    StartSecond();
  }
  for (;;) {
    const WalkPoint point = first_.Advance();
    if (point == WalkPoint::kStretch) {
      if (Met()) return WalkPoint::kEnd;
      continue;
    }
    if (point == WalkPoint::kDense && split_from_ != Walk::kNever) {
      const uint64_t at = first_.counted_until();
      const uint64_t size = first_.size();
      if (size - at >= split_from_) {
        second_start_ = second_at_.value_or(at + (size - at) / 2);
      }
    }
    return point;
  }
}

void WalkInHalves::StartSecond() {
  second_ = std::make_unique<SecondHalf>(first_.source(), origin_, pad_size_,
                                         keep_, second_start_, map_.leading_run,
                                         second_walked_);
  if (!second_->on_own_thread()) {
    // No thread to be had: the first walk does it all.
    second_.reset();
    second_finished_ = true;
    return;
  }
  first_.ReturnAtStretchesFrom(second_start_);
  first_.CountWalkedElsewhere(&second_walked_);
}

void WalkInHalves::DropSecond() {
  second_.reset();
  first_.ReturnAtStretchesFrom(Walk::kNever);
  // Its bytes are walked again by the first half.
  second_walked_.store(0, std::memory_order_relaxed);
}

bool WalkInHalves::Met() {
  if (!second_finished_) {
    second_finished_ = true;
    if (!second_->Finish()) {
      DropSecond();
      return false;
    }
  }
  const StretchStart here = first_.here();
  const std::vector<MeetingPoint>& points = second_->meeting_points();
  while (next_point_ < points.size() &&
         points[next_point_].start.at < here.at) {
    ++next_point_;
  }
  for (size_t i = next_point_;
       i < points.size() && points[i].start.at == here.at; ++i) {
    if (points[i].start == here) {
      TakeOver(points[i]);
      return true;
    }
  }
  // Past the last place noted, the two never meet.
  if (next_point_ == points.size()) DropSecond();
  return false;
}

void WalkInHalves::TakeOver(const MeetingPoint& from) {
  DamageMap& map = map_;
  first_.Counted();
  const DamageMap& rest = second_->map();
  const uint64_t more = rest.differing - from.differing;
  if (more != 0) {
    if (map.differing == 0) map.first_difference = from.first_after;
    map.differing += more;
  }
  for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
    map.bytes_of_kind[kind] +=
        rest.bytes_of_kind[kind] - from.bytes_of_kind[kind];
  }
  map.explained_in_runs += rest.explained_in_runs - from.explained_in_runs;
  if (second_->repeats() > from.repeats) map.repeats_leading_run = true;
  if (keep_) {
    if (!rest.ranges_kept.ok()) {
      map.ranges_kept = rest.ranges_kept;
    } else if (map.ranges_kept.ok()) {
      // The second half's ranges from the meeting point on follow the
      // first's, taken over rather than copied.
      map.ranges.AppendFrom(second_->TakeRanges(), from.ranges);
    }
  }
  first_.EndTakenOver();
}

CheckStatus MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
                      bool keep_ranges, DamageMap& map,
                      const ProgressReport& progress, uint64_t split_from) {
  map = DamageMap{};
  WalkInHalves walk(source, origin, pad_size, keep_ranges, map, progress,
                    split_from);
  for (;;) {
    switch (walk.Advance()) {
      case WalkPoint::kEnd:
        return {};
      case WalkPoint::kUnread:
      case WalkPoint::kStopped:
        return walk.status();
      case WalkPoint::kStretch:
      case WalkPoint::kDense:
      case WalkPoint::kLongGap:
        break;
    }
  }
}

}  // namespace mkpad
