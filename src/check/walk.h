// The walk: one pass over a source, front to back, against the pad of one
// origin. Where the source holds the pad's own bytes it follows them at the
// speed of reading; where it differs it looks for a run of any pad's bytes
// (a shifted copy of its own, or another pad's) and follows that; what no
// run explains it hands to the stretch classifier. Holes are never read.
//
// A Walk is a stepper: Advance() walks on until a point its caller asked to
// see, and returns there; it never calls its caller. A walk may also begin
// at a stretch start that another walk reached, and then goes on as that
// walk would (see walk_halves.h).
#ifndef MKPAD_CHECK_WALK_H_
#define MKPAD_CHECK_WALK_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/verdict_numbers.h"

namespace mkpad {

// Where a walk begins a stretch, and how: a walk that begins the same
// stretch in the same way goes on the same from there.
struct StretchStart {
  enum class Mode { kOwn, kRun, kGap };
  uint64_t at = 0;
  Mode mode = Mode::kOwn;
  std::optional<uint32_t> state;  // a run's; a gap's run that ended there

  friend bool operator==(const StretchStart&, const StretchStart&) = default;
};

// Where Advance() returned.
enum class WalkPoint {
  kStretch,  // a stretch begun at or past the offset asked for (here())
  kDense,    // kStretchesBeforeSplit stretches begun (counted_until())
  kLongGap,  // a stretch no run explains has grown long (counted_until())
  kEnd,      // the whole source is mapped
  kUnread,   // a read failed (status())
  kStopped,  // the stop token asked to stop
};

class Walker;

// One pass over `source` against the pad of `origin`, into `map`. A run's
// offset counts as within the pad when below `pad_size`
// (StreamByteSource::kUnknownSize: the source's size, found at its end);
// bytes at or past `pad_size` all differ. `source` and `map` must outlive
// it. Not thread-safe: one thread drives it.
class Walk {
 public:
  Walk(ByteSource& source, uint32_t origin, uint64_t pad_size, bool keep,
       DamageMap& map, const ProgressReport& progress);
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Walks on to the next point: the end, a read error or a stop asked for;
  // once each, damage proved dense and a long stretch no run explains; and
  // every stretch begun at or past the offset asked for. After kEnd,
  // kUnread or kStopped it returns the same again.
  WalkPoint Advance();

  // From where the points are returned: kDense at the first stretch begun
  // at or past `dense_from` once kStretchesBeforeSplit are (0 unless set),
  // kStretch
  // at each stretch begun at or past `stretches_from` (kNever unless set).
  static constexpr uint64_t kNever = StreamByteSource::kUnknownSize;
  void ReturnAtDenseFrom(uint64_t dense_from);
  void ReturnAtStretchesFrom(uint64_t stretches_from);
  void StopWhen(std::stop_token stop);
  // From now on, each progress report adds `*walked`, bytes another walk of
  // the same source has walked, which another thread may raise; null for
  // none.
  void CountWalkedElsewhere(const std::atomic<uint64_t>* walked);

  // Begins the walk at `start`, as a walk that reached it goes on from
  // there; `leading_run` is that walk's. Before the first Advance().
  void BeginAt(const StretchStart& start, uint64_t leading_run);

  // The stretch begun last (at a kStretch or kDense point).
  StretchStart here() const;
  // At a kDense or kLongGap point: everything before this offset is counted.
  uint64_t counted_until() const;
  // The map of what is counted so far, every run closed placed in it.
  const DamageMap& Counted();
  // The shifted ranges from within the leading run, so far.
  uint64_t repeats() const;
  // The first byte found to differ since the last call, if one was.
  std::optional<uint64_t> TakeFirstDifference();
  // The source's size, or StreamByteSource::kUnknownSize before a stream's
  // end.
  uint64_t size() const;
  // After kUnread: the read that failed.
  const CheckStatus& status() const;
  ByteSource& source();

  // Ends a walk whose map from here on another walk has added: the map
  // covers the whole source.
  void EndTakenOver();

 private:
  std::unique_ptr<Walker> walker_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALK_H_
