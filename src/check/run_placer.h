// Part of the walk, included by walk.cc alone (see walk_cursor.h): where the
// runs that differ from the walk's pad come from, found for many at once,
// and their ranges in the map: shifted (from an offset within the pad) or
// foreign (another pad's, or a stream's run from further on than has been
// read, settled at its end).
#ifndef MKPAD_CHECK_RUN_PLACER_H_
#define MKPAD_CHECK_RUN_PLACER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check/damage_map.h"
#include "check/pad_origin.h"
#include "check/walk_cursor.h"

namespace mkpad {
namespace {

// A run closed with differences, whose offset in the pad is yet to be found.
struct ClosedRun {
  uint64_t offset = 0;  // the run's first differing byte
  uint64_t length = 0;  // to its last
  uint64_t run_length = 0;
  uint32_t state = 0;  // at `offset`
};

// The ranges of the walk's map pass through it: those made while runs wait
// to be placed wait behind them, so that the map keeps its order. Not
// thread-safe.
class RunPlacer final : public RangeSink {
 public:
  RunPlacer(uint32_t own, DamageMap& map, bool keep)
      : own_(own), offsets_(own), map_(map), keep_(keep) {
    closed_.reserve(kClosedBatch);
  }

  // Keeps a run closed to place with others: finding several offsets at
  // once costs far less each.
  void Add(WalkCursor& at, const ClosedRun& run) {
    closed_.push_back(run);
    if (closed_.size() == kClosedBatch) Place(at);
  }

  // A range that is not a run's, mapped after the runs closed before it.
  void Add(const DamageRange& range) override {
    if (closed_.empty()) {
      map_.AddRange(range, keep_);
    } else {
      held_.push_back({.after_runs = closed_.size(), .range = range});
    }
  }

  // Finds where the runs kept so far come from, all at once, and maps them
  // and the ranges behind them in order; called before the map is read.
  void Place(WalkCursor& at) {
    if (!closed_.empty()) PlaceAll(at);
  }

  // Runs from beyond what had been read when they ended, now that the
  // stream's size is known.
  void Settle(WalkCursor& at);

  // The shifted ranges from within the leading run, so far.
  uint64_t repeats() const { return repeats_; }

 private:
  static constexpr size_t kClosedBatch = 64;

  void PlaceAll(WalkCursor& at) {
    std::array<uint32_t, kClosedBatch> states;
    std::array<uint64_t, kClosedBatch> froms;
    for (size_t i = 0; i < closed_.size(); ++i) states[i] = closed_[i].state;
    // The zero pad is not on the cycle: nothing is shifted against it.
    if (own_ == 0) {
      froms.fill(UINT64_MAX);
    } else {
      offsets_.OfEach(std::span(states).first(closed_.size()), froms);
    }
    size_t next_held = 0;
    for (size_t i = 0; i < closed_.size(); ++i) {
      PlaceRun(at, closed_[i], froms[i]);
      for (; next_held < held_.size() && held_[next_held].after_runs == i + 1;
           ++next_held) {
        map_.AddRange(held_[next_held].range, keep_);
      }
    }
    closed_.clear();
    held_.clear();
  }

  void PlaceRun(WalkCursor& at, const ClosedRun& run, uint64_t from) {
    DamageMap& map = at.map();
    const uint64_t pad_size = at.pad_size();
    // Where a stream's pad ends is known only at its end: a run from further
    // on than has been read is settled then.
    const bool size_known =
        pad_size != kUnknownSize || at.size() != kUnknownSize;
    const bool shifted = from < (pad_size != kUnknownSize ? pad_size
                                 : size_known             ? at.size()
                                                          : at.end());
    const DamageRange range{
        .offset = run.offset,
        .length = run.length,
        .kind = shifted ? DamageKind::kShifted : DamageKind::kForeign,
        .detail = shifted ? from : run.state};
    if (!shifted && !size_known && from != UINT64_MAX) {
      DamageRange settled = range;
      settled.kind = DamageKind::kShifted;
      settled.detail = from;
      if (!unsettled_.Append({.range = map.ranges.size(),
                              .length = range.length,
                              .run_length = run.run_length,
                              .from = from,
                              .settled = settled})) {
        map.LoseRanges();
      }
    }
    if (shifted && run.run_length >= kRunBytes) {
      map.explained_in_runs += run.run_length;
    }
    if (shifted && from < map.leading_run) {
      map.repeats_leading_run = true;
      ++repeats_;
    }
    map.AddRange(range, at.keep());
  }

  struct Unsettled {
    uint64_t range = 0;  // its place in the map, when the map is kept
    uint64_t length = 0;
    uint64_t run_length = 0;
    uint64_t from = 0;
    DamageRange settled;  // the range once known to be shifted
  };

  // A range made after the first `after_runs` of closed_.
  struct Held {
    size_t after_runs = 0;
    DamageRange range;
  };

  const uint32_t own_;
  const PadOffsets offsets_;
  DamageMap& map_;
  const bool keep_;
  std::vector<ClosedRun> closed_;  // in order
  std::vector<Held> held_;         // in order
  uint64_t repeats_ = 0;
  SpillList<Unsettled> unsettled_;
};

void RunPlacer::Settle(WalkCursor& at) {
  DamageMap& map = at.map();
  bool kept = true;
  const bool read = unsettled_.ForEach([&](const Unsettled& run) {
    if (run.from >= at.size()) return;
    map.bytes_of_kind[static_cast<size_t>(DamageKind::kForeign)] -= run.length;
    map.bytes_of_kind[static_cast<size_t>(DamageKind::kShifted)] += run.length;
    if (run.run_length >= kRunBytes) map.explained_in_runs += run.run_length;
    if (run.from < map.leading_run) map.repeats_leading_run = true;
    if (at.keep() && map.ranges_kept.ok()) {
      kept = kept && map.ranges.Replace(run.range, run.settled);
    }
  });
  if (!read || !kept) map.LoseRanges();
}

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_RUN_PLACER_H_
