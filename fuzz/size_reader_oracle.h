// A second reader of size arguments, kept apart from run/size_argument.cc:
// it forms the value in the x87 80-bit extended format, with the stored
// powers of ten and the rounding of every product and quotient, and rounds
// it with the processor's own float-to-integer conversion. The fuzzers use it
// to check that the exact integer reader gives the same integers.
//
// x86-64 Linux only: `long double` must be the x87 80-bit format.
#ifndef MKPAD_FUZZ_SIZE_READER_ORACLE_H_
#define MKPAD_FUZZ_SIZE_READER_ORACLE_H_

#include <cstdint>
#include <string_view>

namespace mkpad {

// Sets rounding to nearest, 64-bit significand precision and all exceptions
// masked, builds the table of stored powers of ten and checks it against
// the C library's conversion. False when any of that fails.
bool PrepareOracle();

// True while the floating-point setting is still the one PrepareOracle set.
bool OracleSettingHolds();

// The value of the text, as an 80-bit extended number.
long double OracleNumberFromText(std::string_view text);

// Nearest integer, ties to even; -2^63 outside the signed 64-bit range.
int64_t OracleRoundToInteger(long double value);

}  // namespace mkpad

#endif  // MKPAD_FUZZ_SIZE_READER_ORACLE_H_
