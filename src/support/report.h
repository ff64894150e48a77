// The report line on standard output: its texts, the decimal count, and the
// two unbuffered writes that put it out.
#ifndef MKPAD_SUPPORT_REPORT_H_
#define MKPAD_SUPPORT_REPORT_H_

#include <cstdint>
#include <string_view>

#include "support/byte_string.h"

namespace mkpad {

// " 123": a sign position (a space for a value that is not negative), then
// the digits without leading zeros.
ByteString DecimalText(int64_t value);

// The text without the run of spaces at its start.
ByteString TrimLeadingSpaces(std::string_view text);

// The bytes of `first` followed by those of `second`.
ByteString JoinTexts(std::string_view first, std::string_view second);

// Writes the text to standard output in one call; nothing for an empty text.
void WriteStandardOutput(std::string_view text);

// Writes CR LF to standard output in one call.
void WriteLineEnd();

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_REPORT_H_
