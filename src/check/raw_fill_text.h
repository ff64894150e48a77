// What padcheck --raw prints of the fill found in a drive's own bytes: a
// line for the drive, a line per pad start with --map, then the summary in
// the 'key: value' form of padcheck's others.
#ifndef MKPAD_CHECK_RAW_FILL_TEXT_H_
#define MKPAD_CHECK_RAW_FILL_TEXT_H_

#include <string>

#include "check/raw_fill_layout.h"

namespace mkpad {

// "DRIVE: a fill's pads, and the drive wraps around after N bytes", say.
// `layout` has starts.
std::string RawFillVerdict(const std::string& shown,
                           const RawFillLayout& layout);

// "  OFFSET LENGTH pad +NUMBER (seed 0x0000ABCD)" for each of the fill's
// starts, each line ending in a newline.
std::string RawFillStartLines(const RawFillLayout& layout);

// The summary's lines, each ending in a newline:
//   pads: 8 of one fill, +0 (seed 0x...) to +7 (seed 0x...), 0 missing
//     between them; 32 starts found, 0 of no pad of the fill
//   pad size: 8388608 bytes (0.00 GiB), one every 8388608 bytes
//   capacity: 67108864 bytes (0.06 GiB) of 268435456 bytes (0.25 GiB)
//     read: the drive wraps around, offset x holding what was written
//     at x mod 67108864
std::string RawFillSummary(const RawFillLayout& layout);

// 0 when the pads lie where written and reach the end, 1 when the drive
// wraps around, the fill's bytes end early or pads are missing between
// those found.
int RawFillExitCode(const RawFillLayout& layout);

}  // namespace mkpad

#endif  // MKPAD_CHECK_RAW_FILL_TEXT_H_
