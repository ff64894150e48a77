// Reading the size argument: finding the command tail, reading it as one
// number and reducing that number to a signed 32-bit byte count.
#ifndef MKPAD_RUN_SIZE_ARGUMENT_H_
#define MKPAD_RUN_SIZE_ARGUMENT_H_

#include <cstdint>
#include <string_view>

namespace mkpad {

// The number a tail reads as. It is carried exactly, as a sign, a mantissa
// and a power of ten (value = +/- mantissa * 10^power_of_ten), so no result
// depends on the floating-point types of the build. Radix literals are exact
// integers (power_of_ten = 0).
struct SizeValue {
  bool negative = false;
  // Set when the decimal magnitude reaches the overflow value (2^127).
  bool overflow = false;
  uint64_t mantissa = 0;  // 0 means the value is zero
  int32_t power_of_ten = 0;
};

// Given the NUL-terminated command line, returns the position of the tail:
// the text after the program name and the spaces behind it.
const char* FindCommandTail(const char* command_line);

// Reads the text as one decimal or radix number; whatever follows it is
// ignored and a text without a number reads as zero.
SizeValue NumberFromText(std::string_view text);

// Rounds to the nearest integer (ties to even); anything outside the signed
// 64-bit range, the overflow value included, becomes -2^63.
int64_t RoundToInteger(const SizeValue& value);

// The number of pad bytes asked for; negative for some size texts.
using ByteCount = int32_t;

// The low 32 bits of RoundToInteger, signed.
ByteCount RoundToCount(const SizeValue& value);

}  // namespace mkpad

#endif  // MKPAD_RUN_SIZE_ARGUMENT_H_
