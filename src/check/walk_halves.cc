// The walk in two halves (walk_halves.h): the second half's walk on its own
// thread, with a view of the source that reads by offset, and the first
// half's start, meeting and takeover of it.
#include "check/walk_halves.h"

#include <memory>
#include <span>
#include <stop_token>

#include "check/walker.h"
#include "support/helper_thread.h"

namespace mkpad {
namespace {

// A source read by offset from another thread.
class ConcurrentView : public ByteSource {
 public:
  explicit ConcurrentView(ByteSource& source) : source_(source) {}
  uint64_t size() const override { return source_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (source_.ReadConcurrently(offset, out)) return true;
    error_ = "read error";
    return false;
  }
  bool ReadsConcurrently() const override { return true; }
  bool ReadConcurrently(uint64_t offset,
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
// half's walk goes on. That walk meets it at the first place past its start
// where both begin a stretch alike, and takes its map from there: the map is
// the one a single walk makes.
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
        walker_(MakeSecondWalk(view_, own, pad_size, keep, map_, walked_to_,
                               start, leading_run, notes_)) {
    helper_.Start(
        [this](std::stop_token stop) { walked_ = walker_->Run(stop); });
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
  const SecondWalk& walker() const { return *walker_; }
  const DamageMap& map() const { return map_; }
  const std::vector<MeetingPoint>& meeting_points() const {
    return notes_.points();
  }

 private:
  ConcurrentView view_;
  const ProgressReport walked_to_;  // called on the helper thread alone
  DamageMap map_;
  MeetingNotes notes_;
  std::unique_ptr<SecondWalk> walker_;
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

HalfSplit::HalfSplit(uint64_t split_from) : split_from_(split_from) {}

HalfSplit::~HalfSplit() = default;

void HalfSplit::Start(ByteSource& source, uint32_t own, uint64_t pad_size,
                      bool keep, uint64_t leading_run) {
  second_ = std::make_unique<SecondHalf>(
      source, own, pad_size, keep, second_start_, leading_run, second_walked_);
  // No thread to be had: this walk does it all.
  if (!second_->on_own_thread()) Drop();
}

void HalfSplit::Meet(const StretchStart& here) {
  if (!second_finished_) {
    second_finished_ = true;
    if (!second_->Finish()) {
      Drop();
      return;
    }
  }
  const std::vector<MeetingPoint>& points = second_->meeting_points();
  while (next_point_ < points.size() &&
         points[next_point_].start.at < here.at) {
    ++next_point_;
  }
  for (size_t i = next_point_;
       i < points.size() && points[i].start.at == here.at; ++i) {
    if (points[i].start.mode == here.mode &&
        points[i].start.state == here.state) {
      met_ = &points[i];
      return;
    }
  }
  // Past the last place noted, the two never meet.
  if (next_point_ == points.size()) Drop();
}

void HalfSplit::Drop() {
  second_.reset();
  // Its bytes are walked again by the first half.
  second_walked_.store(0, std::memory_order_relaxed);
}

void HalfSplit::TakeInto(DamageMap& map, bool keep) const {
  const MeetingPoint& from = *met_;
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
  if (second_->walker().repeats() > from.repeats) {
    map.repeats_leading_run = true;
  }
  if (keep) {
    uint64_t index = 0;
    const bool read = rest.ranges.ForEach([&](const DamageRange& range) {
      if (index++ >= from.ranges && !map.ranges_lost &&
          !map.ranges.Append(range)) {
        map.ranges_lost = true;
      }
    });
    if (!read || rest.ranges_lost) map.ranges_lost = true;
  }
}

}  // namespace mkpad
