// The walker as the walk in two halves sees it, private to src/check: the
// walk of a file's second half, made on the calling thread and run on
// another. The Walker itself is in walk.cc, the one file that calls its
// steps, so that the compiler folds them into its loop.
#ifndef MKPAD_CHECK_WALKER_H_
#define MKPAD_CHECK_WALKER_H_

#include <cstdint>
#include <memory>
#include <stop_token>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/walk_halves.h"

namespace mkpad {

// Not thread-safe: made on the calling thread, run on the second half's, and
// read on the calling thread once that has been joined.
class SecondWalk {
 public:
  virtual ~SecondWalk() = default;
  // False on a read error; stops early when asked.
  virtual bool Run(std::stop_token stop) = 0;
  // Its shifted ranges from within the leading run.
  virtual uint64_t repeats() const = 0;
};

// The walk of `source` (read by offset, from another thread) against the pad
// of `own` into `map`, from `start`, where a stretch no run explains is
// taken to begin; `leading_run` is the first half's. It notes in `notes`
// where it begins stretches. `source`, `map`, `progress` and `notes` must
// outlive it.
std::unique_ptr<SecondWalk> MakeSecondWalk(ByteSource& source, uint32_t own,
                                           uint64_t pad_size, bool keep,
                                           DamageMap& map,
                                           const ProgressReport& progress,
                                           uint64_t start, uint64_t leading_run,
                                           MeetingNotes& notes);

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALKER_H_
