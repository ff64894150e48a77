// Reading the size argument: finding the command tail, copying it, reading it
// as one number and reducing that number to a signed 32-bit byte count.
#ifndef MKPAD_RUN_SIZE_ARGUMENT_H_
#define MKPAD_RUN_SIZE_ARGUMENT_H_

#include <cstdint>
#include <string_view>

#include "support/byte_string.h"

namespace mkpad {

// The number a tail reads as. It is carried exactly, as sign, M and k
// (value = +/- M * 10^k), so no result depends on the floating-point types of
// the build. Radix literals are exact integers (k = 0).
struct SizeValue {
  bool negative = false;
  // Set when the decimal magnitude reaches the overflow value (2^127).
  bool overflow = false;
  uint64_t mantissa = 0;     // M; 0 means the value is zero
  int32_t power_of_ten = 0;  // k
};

// Given the NUL-terminated command line, returns the position of the tail:
// the text after the program name and the spaces behind it.
const char* FindCommandTail(const char* command_line);

// The tail stored at start-up (see process.h), copied into a new byte string;
// empty when there is no tail, and empty with error 7 recorded when there is
// no memory for the copy.
ByteString CopyCommandTail();

// Reads the text as one decimal or radix number; whatever follows it is
// ignored and a text without a number reads as zero.
SizeValue NumberFromText(std::string_view text);

// Rounds to the nearest integer (ties to even); anything outside the signed
// 64-bit range, the overflow value included, becomes -2^63.
int64_t RoundToInteger(const SizeValue& value);

// The low 32 bits of RoundToInteger, signed.
int32_t RoundToCount(const SizeValue& value);

}  // namespace mkpad

#endif  // MKPAD_RUN_SIZE_ARGUMENT_H_
