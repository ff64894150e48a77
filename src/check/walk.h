// The walk: one pass over a source, front to back, against the pad of one
// origin. Where the source holds the pad's own bytes it follows them at the
// speed of reading; where it differs it looks for a run of any pad's bytes
// (a shifted copy of its own, or another pad's) and follows that; what no
// run explains it hands to the stretch classifier. Holes are never read.
#ifndef MKPAD_CHECK_WALK_H_
#define MKPAD_CHECK_WALK_H_

#include <cstdint>
#include <functional>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/verdict_numbers.h"

namespace mkpad {

// Compares the whole source with the pad of `origin` and explains each
// difference. A run's offset counts as within the pad when below `pad_size`
// (StreamByteSource::kUnknownSize: the source's size, found at its end);
// bytes at or past `pad_size` all differ. False on a read error, with the
// reason in the source.
//
// A file (or memory) with at least `split_from` bytes still to walk once its
// damage proves dense is walked by two threads, the second from half-way
// through what is left; the map is the same.
//
// Before that, or once a stretch no run explains has grown long, with at
// least kSplitWalkFrom bytes still to come, `stop_dense` is asked (once), with
// an offset before which everything is counted and the map up to there,
// whether the walk is worth finishing: true ends it there, with the map
// covering only the bytes before that offset.
using DenseDamageStop =
    std::function<bool(uint64_t offset, const DamageMap& before)>;
bool MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
               bool keep_ranges, DamageMap& map,
               const ProgressReport& progress = {},
               uint64_t split_from = kSplitWalkFrom,
               const DenseDamageStop& stop_dense = {});

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALK_H_
