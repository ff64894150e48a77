// How much of a file one pad can explain at most, found in one quick pass
// that maps nothing: enough to rule the pad out where damage is dense, at a
// fraction of what a walk costs there.
#ifndef MKPAD_CHECK_EXPLAIN_BOUND_H_
#define MKPAD_CHECK_EXPLAIN_BOUND_H_

#include <cstdint>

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

// Bounds what the pad of `origin` explains of the source's bytes from
// `from` on, counting no run that begins before `from`. A run's bytes count
// as within the pad when they come from below `pad_size`
// (StreamByteSource::kUnknownSize: the source's size, which must be known).
// False on a read error, with the reason in the source.
bool BoundExplained(ByteSource& source, uint32_t origin, uint64_t pad_size,
                    uint64_t from, ExplainBound& bound);

}  // namespace mkpad

#endif  // MKPAD_CHECK_EXPLAIN_BOUND_H_
