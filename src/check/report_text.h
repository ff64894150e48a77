// The words padcheck prints: one line per file, and one per damaged range.
#ifndef MKPAD_CHECK_REPORT_TEXT_H_
#define MKPAD_CHECK_REPORT_TEXT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "check/damage_map.h"
#include "check/pad_check.h"

namespace mkpad {

// "  OFFSET LENGTH KIND [DETAIL]", the map's line for `range`.
std::string DescribeRange(const DamageRange& range);
// The same line, appended to `text`.
void AppendRange(const DamageRange& range, std::string& text);

// The ranges WriteMapLines formats at a time, on one thread or the other.
inline constexpr size_t kMapLinesBlock = size_t{1} << 15;

// Hands `write` the map's lines of every range in `ranges`, each line ended
// by '\n', in order, a block of lines at a time. Every other block is
// formatted on a helper thread while this one formats the next: a map of
// millions of ranges is printed after the walk, on one thread otherwise.
// False when the ranges cannot be read back.
bool WriteMapLines(const RangeList& ranges,
                   const std::function<void(std::string_view)>& write);

// The line that reports on `name`, without its line end. Unreadable files
// get no such line.
std::string DescribePad(std::string_view name, const PadReport& report);

}  // namespace mkpad

#endif  // MKPAD_CHECK_REPORT_TEXT_H_
