// The numbers padcheck's verdict rests on, each with its reason: what names
// a pad, how much of a file a pad must explain, when damage counts as dense,
// how a majority of scattered bytes is sought, how much of a stream is kept,
// and when a walk or a quick pass is split between two threads. Every stage
// of src/check takes them from here; this header includes nothing.
#ifndef MKPAD_CHECK_VERDICT_NUMBERS_H_
#define MKPAD_CHECK_VERDICT_NUMBERS_H_

#include <cstddef>
#include <cstdint>

namespace mkpad {

// The shortest stretch that names a pad. About 2^31 pads share any 12 bytes
// with probability 2^31 / 255^12, near 3e-20, so neither a random file nor a
// chance stretch of a damaged one is taken for a pad.
inline constexpr size_t kIdentifyingBytes = 12;

// A pad explains a file, which is then a damaged pad rather than "not a pad
// file", when its own bytes start the file for kRunBytes or more, when one
// byte in kExplainedOneIn lies in its runs of kRunBytes or more, or when
// more than half of the bytes are its own. The numbers below that
// find the pad are counted from this tenth: they find every pad that
// explains a file, with the odds they give.
inline constexpr uint64_t kExplainedOneIn = 10;

// Windows drawn at random when the start names no pad: a file that a pad
// explains in runs holds one in a window drawn with probability at least
// 0.1 x 53 / 64, so all miss with probability below 1e-7.
inline constexpr int kSampledWindows = 200;

// Damaged pads whose bytes form no runs are sought by random attempts: each
// draws three distinct offsets and lists the pads that fit the bytes there,
// and a pad that also matches at least kScoreMatches of kScoreBytes further
// random offsets is compared with the whole file.
inline constexpr int kSearchAttempts = 200;
inline constexpr size_t kNamingBytes = 3;
inline constexpr int kScoreBytes = 32;
inline constexpr int kScoreMatches = 6;

// Dense damage. A walk that has begun this many stretches with at least
// kSplitWalkFrom bytes still to come is dense with damage.
inline constexpr uint64_t kStretchesBeforeSplit = 64;
// A stretch no run explains that has grown this long is dense with damage
// too: a walk that may be ended is asked there.
inline constexpr uint64_t kLongGap = uint64_t{32} << 20;
// A walk that may be ended where its damage proves dense is asked only
// once it has walked this far: enough bytes to tell what share of them lies
// in runs.
inline constexpr uint64_t kDenseSample = uint64_t{64} << 10;
// A walk whose damage proves dense with under 1/kFewRuns of the bytes so far
// in runs, and more than kMostDiffer of them differing, is likely mapping a
// file its pad does not explain: a quick pass over the rest tells.
inline constexpr uint64_t kFewRuns = 20;
inline constexpr double kMostDiffer = 0.75;

// The first bytes of a stream, kept in memory and searched for its pad as a
// file's would be; the rest is checked as it comes.
inline constexpr size_t kStreamWindow = size_t{64} << 20;
// The most of a longer stream spooled to a temporary file to be judged whole
// when the window's pad does not decide it as a file's first candidate
// would: bytes of that pad and zeros are made again rather than kept, so
// this bounds the damage a stream can carry and still be judged whole.
inline constexpr uint64_t kStreamSpoolLimit = uint64_t{4} << 30;

// The splits between two threads. A walk with at least this much still to
// come once its damage proves dense walks its second half on another thread;
// a quick pass over this much or more is split in two halves. Less would
// gain too little to pay for the thread.
inline constexpr uint64_t kSplitWalkFrom = uint64_t{4} << 20;
inline constexpr uint64_t kSplitBoundFrom = uint64_t{4} << 20;
// A stretch that has matched this far is likely far longer (an intact pad, a
// shift, a repeat): the rest of it is scanned on two threads.
inline constexpr uint64_t kScanAfter = uint64_t{1} << 20;

}  // namespace mkpad

#endif  // MKPAD_CHECK_VERDICT_NUMBERS_H_
