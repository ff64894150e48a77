// How much of a file one pad can explain at most, found in one quick pass
// that maps nothing: enough to rule the pad out where damage is dense, at a
// fraction of what a walk costs there.
#ifndef MKPAD_CHECK_EXPLAIN_BOUND_H_
#define MKPAD_CHECK_EXPLAIN_BOUND_H_

#include <cstdint>
#include <deque>

#include "check/byte_source.h"

namespace mkpad {

struct ExplainBound {
  // At least this many bytes differ from the pad at their own offsets (holes
  // are taken to match, so as not to be read).
  uint64_t differing = 0;
  // At most this many bytes lie in runs of kRunBytes or more of the pad's
  // bytes, at their own offsets or shifted: every run a walk counts lies in
  // one of them.
  uint64_t in_runs = 0;
};

// The runs one pass found, kept so that other pads of the same source can
// be bounded without finding them again: every nonzero pad's states lie on
// one cycle, so a run's place in one pad gives its place in any other.
struct KeptRuns {
  struct Run {
    uint32_t from;  // its first byte's offset in the pad of `origin`
    uint32_t length;
  };
  bool complete = false;  // every run found from `from` on is here
  uint32_t origin = 0;
  uint64_t from = 0;
  std::deque<Run> runs;  // grows a block at a time, never to twice its need
};

// Bounds what the pad of `origin` explains of the source's bytes from
// `from` on, counting no run that begins before `from`. A run's bytes count
// as within the pad when they come from below `pad_size`
// (StreamByteSource::kUnknownSize: the source's size, which must be known).
// With `keep`, keeps the runs found there, when there are not too many.
// Stops as soon as `enough_in_runs` bytes are found in runs (when the source
// holds that many past `from`): `bound` then holds at least that many, and
// no more is known of the rest, nor kept.
CheckStatus BoundExplained(ByteSource& source, uint32_t origin,
                           uint64_t pad_size, uint64_t from,
                           ExplainBound& bound, KeptRuns* keep = nullptr,
                           uint64_t enough_in_runs = UINT64_MAX);

// The bytes of the kept runs that may come from within the pad of `origin`
// (of `pad_size`, or the source's `size` when unknown): a bound on what it
// explains in runs from `kept.from` on.
uint64_t KeptInRuns(const KeptRuns& kept, uint32_t origin, uint64_t pad_size,
                    uint64_t size);

// BoundExplained from offset 0 for another pad of the source whose runs
// from `kept.from` on a pass kept (with the same `pad_size`): only the
// bytes before about that are searched for runs again. When the kept runs
// alone put `enough_in_runs` bytes in runs, nothing is read: `bound` holds
// them, and no differing bytes.
CheckStatus BoundWithKeptRuns(ByteSource& source, const KeptRuns& kept,
                              uint32_t origin, uint64_t pad_size,
                              ExplainBound& bound,
                              uint64_t enough_in_runs = UINT64_MAX);

}  // namespace mkpad

#endif  // MKPAD_CHECK_EXPLAIN_BOUND_H_
