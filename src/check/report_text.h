// The words padcheck prints: one line per file, and one per damaged range.
#ifndef MKPAD_CHECK_REPORT_TEXT_H_
#define MKPAD_CHECK_REPORT_TEXT_H_

#include <string>
#include <string_view>

#include "check/damage_map.h"
#include "check/pad_check.h"

namespace mkpad {

// "  OFFSET LENGTH KIND [DETAIL]", the map's line for `range`.
std::string DescribeRange(const DamageRange& range);
// The same line, appended to `text`.
void AppendRange(const DamageRange& range, std::string& text);

// The line that reports on `name`, without its line end. Unreadable files
// get no such line.
std::string DescribePad(std::string_view name, const PadReport& report);

}  // namespace mkpad

#endif  // MKPAD_CHECK_REPORT_TEXT_H_
