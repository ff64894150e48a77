// The walk (walk.h): the Walker, one pass over a source against the pad of
// one origin, stretch by stretch: the pad's own bytes (own_stretch.h), runs
// of any pad's (run_follower.h, placed by run_placer.h) and stretches no run
// explains (gap_stretch.h), all at one cursor (walk_cursor.h). It passes
// holes, and returns to whoever drives it at the points asked for. The
// steps' classes live in headers of this file's alone, in an unnamed
// namespace, so that the compiler folds them into the walk's loop.
#include "check/walk.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>

#include "check/byte_compare.h"
#include "check/gap_stretch.h"
#include "check/long_scan.h"
#include "check/own_stretch.h"
#include "check/pad_origin.h"
#include "check/run_follower.h"
#include "check/run_placer.h"
#include "check/walk_cursor.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// The pad's bytes in [from, to) that are not zero: how many, the first and
// the last. A nonzero pad repeats every kPadPeriod bytes, so a long stretch
// costs at most two periods of making.
struct NonZero {
  uint64_t count = 0;
  uint64_t first = 0;
  uint64_t last = 0;
};

NonZero CountOver(uint32_t origin, uint64_t from, uint64_t to) {
  NonZero found;
  std::array<uint8_t, kCompareBlock> pad;
  static const std::array<uint8_t, kCompareBlock> kZeros{};
  uint32_t state = StateAtOffset(origin, from);
  for (uint64_t at = from; at < to;) {
    const auto part =
        static_cast<size_t>(std::min<uint64_t>(to - at, pad.size()));
    GeneratePad(state, std::span(pad).first(part));
    state = AdvanceState(state, static_cast<int64_t>(part));
    const uint64_t count = CountDiffering(pad.data(), kZeros.data(), part);
    if (count != 0) {
      if (found.count == 0) {
        found.first = at + FirstMismatch(pad.data(), kZeros.data(), part);
      }
      found.last = at + LastMismatch(pad.data(), kZeros.data(), part);
      found.count += count;
    }
    at += part;
  }
  return found;
}

NonZero NonZeroPadBytes(uint32_t origin, uint64_t from, uint64_t to) {
  if (origin == 0 || from >= to) return {};
  if (to - from <= 2 * kPadPeriod) return CountOver(origin, from, to);
  // Every period holds the same bytes: count one, and the ends apart.
  static const uint64_t per_period = CountOver(1, 0, kPadPeriod).count;
  NonZero head = CountOver(origin, from, from + kPadPeriod);
  const uint64_t whole = (to - from) / kPadPeriod;
  const uint64_t tail_from = from + whole * kPadPeriod;
  const NonZero tail = CountOver(origin, tail_from, to);
  head.count += (whole - 1) * per_period + tail.count;
  head.last =
      tail.count != 0 ? tail.last : head.last + (whole - 1) * kPadPeriod;
  return head;
}

// One pass over the source against the pad of one origin: the loop over
// its stretches and holes, and the points it returns at.
class WalkSteps {
 public:
  using Mode = StretchStart::Mode;

  WalkSteps(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
            DamageMap& map, const ProgressReport& progress)
      : at_(source, own, pad_size, keep, map, progress),
        placer_(own, map, keep),
        gap_(placer_) {}

  WalkPoint Advance() {
    if (ended_) return *ended_;
    while (at_.pos() < at_.size()) {
      if (stop_.stop_requested()) return End(WalkPoint::kStopped);
      if (at_.pos() == at_.window().hole_start()) {
        PassHole();
        continue;
      }
      const bool read = mode_ == Mode::kOwn   ? StepOwn()
                        : mode_ == Mode::kRun ? StepRun()
                                              : StepGap();
      if (!read) return End(WalkPoint::kUnread);
      if (point_) return *std::exchange(point_, std::nullopt);
    }
    Finish();
    at_.map().size = at_.size();
    placer_.Settle(at_);
    return End(WalkPoint::kEnd);
  }

  void ReturnAtDenseFrom(uint64_t dense_from) { dense_from_ = dense_from; }
  void ReturnAtStretchesFrom(uint64_t from) { stretches_from_ = from; }
  void StopWhen(std::stop_token stop) { stop_ = std::move(stop); }
  void CountWalkedElsewhere(const std::atomic<uint64_t>* walked) {
    at_.window().CountWalkedElsewhere(walked);
  }

  void BeginAt(const StretchStart& start, uint64_t leading_run) {
    at_.RestartAt(start.at);
    switch (start.mode) {
      case Mode::kOwn:
        mode_ = Mode::kOwn;
        own_.Begin(start.at);
        break;
      case Mode::kRun:
        StartRun(start.at, start.state.value_or(0));
        break;
      case Mode::kGap:
        EnterGap(start.at, start.state);
        break;
    }
    at_.map().leading_run = leading_run;
  }

  // What, besides its place and mode, the stretch begun at the cursor goes
  // on from.
  StretchStart Here() const {
    std::optional<uint32_t> state;
    if (mode_ == Mode::kRun) state = runs_.start_state();
    if (mode_ == Mode::kGap) state = gap_.previous();
    return {.at = at_.pos(), .mode = mode_, .state = state};
  }
  uint64_t counted_until() const { return counted_until_; }
  const DamageMap& Counted() {
    placer_.Place(at_);
    return at_.map();
  }
  uint64_t repeats() const { return placer_.repeats(); }
  std::optional<uint64_t> TakeFirstDifference() {
    return at_.TakeFirstDifference();
  }
  uint64_t size() const { return at_.size(); }
  ByteSource& source() { return at_.window().source(); }
  const CheckStatus& status() const { return at_.status(); }

  void EndTakenOver() {
    DamageMap& map = at_.map();
    map.size = at_.size();
    if (at_.window().progress()) at_.window().progress()(map.size, map.size);
    placer_.Settle(at_);
    End(WalkPoint::kEnd);
  }

 private:
  WalkPoint End(WalkPoint point) {
    ended_ = point;
    return point;
  }

  bool StepOwn() {
    switch (own_.Take(at_, scan_)) {
      case OwnStretch::Step::kOn:
        return true;
      case OwnStretch::Step::kUnread:
        return false;
      case OwnStretch::Step::kDiffers:
        break;
    }
    own_.End(at_, at_.pos());
    EnterGap(at_.pos(), std::nullopt);
    BeginStretch();
    return true;
  }

  bool StepRun() {
    switch (runs_.Take(at_, scan_)) {
      case RunFollower::Step::kOn:
        return true;
      case RunFollower::Step::kUnread:
        return false;
      case RunFollower::Step::kEnded:
        break;
    }
    runs_.Close(at_, placer_, at_.pos());
    EnterGap(at_.pos(), runs_.state());
    BeginStretch();
    return true;
  }

  bool StepGap() {
    const GapStretch::Step step = gap_.Take(at_);
    switch (step.kind) {
      case GapStretch::Step::kOn:
        return true;
      case GapStretch::Step::kUnread:
        return false;
      case GapStretch::Step::kLong:
        counted_until_ = gap_.fed();
        point_ = WalkPoint::kLongGap;
        return true;
      case GapStretch::Step::kOwnResumes:
        mode_ = Mode::kOwn;
        own_.Begin(step.at);
        at_.MoveTo(step.at);
        break;
      case GapStretch::Step::kRunFound:
        StartRun(step.at, step.state);
        break;
    }
    BeginStretch();
    return true;
  }

  void StartRun(uint64_t start, uint32_t state) {
    mode_ = Mode::kRun;
    runs_.Start(at_, start, state);
  }

  // A stretch no run explains begins at `start`; `previous` continues the run
  // that ended there, if one did.
  void EnterGap(uint64_t start, std::optional<uint32_t> previous) {
    mode_ = Mode::kGap;
    at_.MoveTo(start);
    gap_.Enter(start, previous);
  }

  // A hole reads as zeros: compared with the pad without being read.
  void PassHole() {
    const uint64_t pos = at_.pos();
    const uint64_t end = at_.window().HoleEnd(pos);
    switch (mode_) {
      case Mode::kOwn:
        own_.End(at_, pos);
        EnterGap(pos, std::nullopt);
        break;
      case Mode::kRun:
        runs_.Close(at_, placer_, pos);
        EnterGap(pos, std::nullopt);
        break;
      case Mode::kGap:
        gap_.Feed(at_, pos);
        break;
    }
    const uint64_t pad_size = at_.pad_size();
    const uint64_t pad_end =
        at_.WithinPad(end) ? end : std::clamp(pad_size, pos, end);
    NonZero differ = NonZeroPadBytes(at_.own(), pos, pad_end);
    if (pad_end < end) {
      // Past the pad's end every byte differs.
      if (differ.count == 0) differ.first = pad_end;
      differ.count += end - pad_end;
      differ.last = end - 1;
    }
    at_.NoteDifferences(differ.first, differ.count);
    gap_.AddZeros(pos, end - pos, differ.count, differ.first, differ.last);
    at_.RestartAt(end);
    gap_.Enter(end, std::nullopt);
  }

  void Finish() {
    const uint64_t size = at_.size();
    switch (mode_) {
      case Mode::kOwn:
        own_.End(at_, size);
        break;
      case Mode::kRun:
        runs_.Close(at_, placer_, size);
        break;
      case Mode::kGap:
        gap_.Close(at_, size);
        break;
    }
    placer_.Place(at_);
  }

  // A stretch begins at the cursor: a point to return at, once the damage
  // proves dense there, or when stretches from here on are asked for.
  void BeginStretch() {
    const uint64_t pos = at_.pos();
    if (!dense_told_ && ++stretches_ >= kStretchesBeforeSplit &&
        pos >= dense_from_) {
      dense_told_ = true;
      counted_until_ = pos;
      point_ = WalkPoint::kDense;
      return;
    }
    if (pos >= stretches_from_) point_ = WalkPoint::kStretch;
  }

  WalkCursor at_;
  LongScan scan_;
  OwnStretch own_;
  RunFollower runs_;
  RunPlacer placer_;
  GapStretch gap_;
  Mode mode_ = Mode::kOwn;

  // The points to return at, and the one due.
  std::stop_token stop_;
  uint64_t dense_from_ = 0;
  uint64_t stretches_from_ = Walk::kNever;
  uint64_t stretches_ = 0;
  bool dense_told_ = false;
  uint64_t counted_until_ = 0;
  std::optional<WalkPoint> point_;
  std::optional<WalkPoint> ended_;
};

}  // namespace

// The walk's steps, in the unnamed namespace above so that the compiler
// folds them into their loop.
class Walker final : public WalkSteps {
 public:
  using WalkSteps::WalkSteps;
};

Walk::Walk(ByteSource& source, uint32_t origin, uint64_t pad_size, bool keep,
           DamageMap& map, const ProgressReport& progress)
    : walker_(std::make_unique<Walker>(source, origin, pad_size, keep, map,
                                       progress)) {}
Walk::~Walk() = default;
WalkPoint Walk::Advance() { return walker_->Advance(); }
void Walk::ReturnAtDenseFrom(uint64_t dense_from) {
  walker_->ReturnAtDenseFrom(dense_from);
}
void Walk::ReturnAtStretchesFrom(uint64_t stretches_from) {
  walker_->ReturnAtStretchesFrom(stretches_from);
}
void Walk::StopWhen(std::stop_token stop) {
  walker_->StopWhen(std::move(stop));
}
void Walk::CountWalkedElsewhere(const std::atomic<uint64_t>* walked) {
  walker_->CountWalkedElsewhere(walked);
}
void Walk::BeginAt(const StretchStart& start, uint64_t leading_run) {
  walker_->BeginAt(start, leading_run);
}
StretchStart Walk::here() const { return walker_->Here(); }
uint64_t Walk::counted_until() const { return walker_->counted_until(); }
const DamageMap& Walk::Counted() { return walker_->Counted(); }
uint64_t Walk::repeats() const { return walker_->repeats(); }
std::optional<uint64_t> Walk::TakeFirstDifference() {
  return walker_->TakeFirstDifference();
}
uint64_t Walk::size() const { return walker_->size(); }
const CheckStatus& Walk::status() const { return walker_->status(); }
ByteSource& Walk::source() { return walker_->source(); }
void Walk::EndTakenOver() { walker_->EndTakenOver(); }

}  // namespace mkpad
