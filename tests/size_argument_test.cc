#include "run/size_argument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mkpad {
namespace {

// Shows control and high bytes so that a failing case can be told apart.
std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return "\"" + out + "\"";
}

int32_t CountOf(std::string_view tail) {
  return RoundToCount(NumberFromText(tail));
}

// --- Finding the tail ----------------------------------------------------

// Holds the command line in a buffer that ends at its NUL, so that a scan
// past the NUL is caught by the bounds check (and by AddressSanitizer).
class CommandLine {
 public:
  explicit CommandLine(std::string_view text)
      : buffer_(text.begin(), text.end()) {
    buffer_.push_back('\0');
  }

  // The tail found, after checking that it lies within the line.
  std::string Tail() {
    const char* begin = buffer_.data();
    const char* end = begin + std::strlen(begin);
    const char* tail = FindCommandTail(begin);
    EXPECT_GE(tail, begin);
    EXPECT_LE(tail, end);
    if (tail < begin || tail > end) return "<outside the line>";
    return std::string(tail, end);
  }

 private:
  std::vector<char> buffer_;
};

struct TailCase {
  std::string_view line;
  std::string_view tail;
};

TEST(FindCommandTailTest, SplitsNameFromTail) {
  const TailCase kCases[] = {
      // Unquoted names.
      {"mkpad", ""},
      {"mkpad   ", ""},
      {"mkpad 5 6", "5 6"},
      {"mkpad \"5\"", "\"5\""},
      {"mkpad\t1000", "\t1000"},
      {"mkpad\r1000", "\r1000"},
      {"mkpad\x01 5", "\x01 5"},
      {"mkpad    12  ", "12  "},
      {"mk\"pad 7", "7"},  // a quote inside the name is ordinary
      {"mk\"pad\" 7", "7"},
      {"a\"b c\" 5", "c\" 5"},
      {"mkpad\xA0\xFF 9", "9"},  // bytes above 127 belong to the name
      {"\x7F 9", "9"},
      // The first byte is part of the name whatever its value.
      {"\t5 6", "6"},
      {"\r 7", "7"},
      {"\t", ""},
      {"\x01\x02 9", "\x02 9"},
      // Quoted names.
      {"\"C:\\my tools\\mkpad.exe\"   1000", "1000"},
      {"\"mkpad\"1000", "1000"},
      {"\"mkpad\"\t7", "\t7"},  // only spaces are passed after the quote
      {"\"mkpad\"\"5\"", "\"5\""},
      {"\"mkpad 1000", ""},  // no closing quote: all of it is the name
      {"\"", ""},
      {"\"\"", ""},
      {"\"\" 8", "8"},
      // Empty names.
      {"  77", "77"},
      {" ", ""},
      {"", ""},
  };
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(Printable(c.line));
    EXPECT_EQ(CommandLine(c.line).Tail(), c.tail);
  }
}

TEST(FindCommandTailTest, StopsAtTheFirstNul) {
  // Bytes after the NUL are not part of the line, even though they are in
  // the buffer.
  const char kLine[] = "\"mkpad\0\" 5";
  EXPECT_EQ(FindCommandTail(kLine), kLine + 6);
  const char kSpaces[] = "mkpad  \0  5";
  EXPECT_EQ(FindCommandTail(kSpaces), kSpaces + 7);
}

TEST(FindCommandTailTest, LineToCount) {
  const struct {
    std::string_view line;
    int32_t count;
  } kCases[] = {
      {"mkpad", 0},
      {"mkpad  ", 0},
      {"mkpad 5 6", 5},
      {"mkpad \"5\"", 0},
      {"\"a b\"   1000", 1000},
      {"\"a b\"1000", 1000},
      {"mkpad\t1000", 1000},
      {"  77", 77},
      {"\"mkpad 5", 0},
      {"", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Printable(c.line));
    EXPECT_EQ(CountOf(CommandLine(c.line).Tail()), c.count);
  }
}

// --- Tails to counts -----------------------------------------------------

struct CountCase {
  std::string_view tail;
  int32_t count;
};

void ExpectCounts(const std::vector<CountCase>& cases) {
  for (const CountCase& c : cases) {
    SCOPED_TRACE(Printable(c.tail));
    EXPECT_EQ(CountOf(c.tail), c.count);
  }
}

TEST(SizeCountTest, DocumentedTails) {
  ExpectCounts({
      {"", 0},
      {"1000", 1000},
      {"  1000 bytes", 1000},
      {"\t1000", 1000},
      {"\r1000", 0},
      {"- 5", 0},
      {"2.5", 2},
      {"3.5", 4},
      {"0.5", 0},
      {"1,000", 1},
      {"1.5E3", 1500},
      {"1500d-3", 2},
      {"E3", 0},
      {"1234567890123456789", 2112454924},
      {"2.50000000000000000001", 2},
      {"2.5000000000000001", 3},
      {"4294967296", 0},
      {"4294967297", 1},
      {"2147483648", -2147483648},
      {"-4294967295", 1},
      {"1E19", 0},
      {"1E99999", 0},
      {"&H10", 16},
      {"&HFFFF", -1},
      {"&H0FFFF", 65535},
      {"&HFFFF&", 65535},
      {"&HFFFF?", 65535},
      {"&H8000%", -32768},
      {"&H80000000&&", -2147483648},
      {"&777", 511},
      {"&B12", 1},
      {"&H1FFFFFFFFFFFFFFFF", 0},
      {"&HFFFFFFFFFFFFFFFF?", 0},
      {"&H100100000", 1048576},
  });
}

TEST(SizeCountTest, OnlySpaceTabAndLineFeedAreSkipped) {
  ExpectCounts({
      {" \t\n \n7", 7},
      {"\n&H10", 16},
      {"\v7", 0},
      {"\f7", 0},
      {"\"7\"", 0},
      {std::string_view("\0"
                        "7",
                        2),
       0},
      {"   ", 0},
      {"x7", 0},
  });
}

TEST(SizeCountTest, DecimalSyntax) {
  ExpectCounts({
      {"+5", 5},
      {"-1", -1},
      {"+-5", 0},
      {"-+5", 0},
      {"--5", 0},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {"5.", 5},
      {".51", 1},
      {"-.51", -1},
      {"1.2.3", 1},
      {"1.6.3", 2},
      {"0001000", 1000},
      {"000.00", 0},
      {"7x", 7},
      {"12 34", 12},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"1E+0003", 1000},
      {"15E-1", 2},  // 1.5, to even
      {"15E", 15},   // a letter without digits is exponent 0
      {"15E+", 15},
      {"15E-", 15},
      {"15 E3", 15},  // the letter must follow directly
      {"15E 3", 15},
      {"15E3.5", 15000},
      {"15E--3", 15},
      {"1.5X3", 2},
      {".5E1", 5},
      {"0.0012E4", 12},
      {"123.45E-1", 12},
      {"0E99999", 0},  // all-zero mantissa: zero, not the overflow value
      {"-0", 0},
  });
}

TEST(SizeCountTest, SignAndWrapAround) {
  ExpectCounts({
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"-2147483649", 2147483647},
      {"4294967295", -1},
      {"-4294967296", 0},
      {"-4294967297", -1},
      {"4294967294.5", -2},  // tie: stays on the even 4294967294
      {"4294967295.5", 0},   // tie: up to the even 2^32
      {"1E18", -1486618624},
      {"9.2E18", -1650982912},
      // 19 digits: the last is dropped, which keeps these below 2^63.
      {"9223372036854775807", -8},
      {"-9223372036854775808", 8},
      {"9.3E18", 0},
      {"-9.3E18", 0},
      {"99999999999999999999", 0},
      {"-1E99999", 0},
  });
}

TEST(SizeCountTest, RoundsHalfToEven) {
  ExpectCounts({
      {"0.5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"-0.5", 0},
      {"-1.5", -2},
      {"-2.5", -2},
      {"-3.5", -4},
      {"2.49", 2},
      {"2.51", 3},
      {"0.51", 1},
      {"0.49", 0},
      {"-0.51", -1},
      {"5E-1", 0},
      {"6E-1", 1},
      {"1E-30", 0},
      {"999999999999999999E-18", 1},
      {"499999999999999999E-18", 0},
      {"500000000000000001E-18", 1},
      {"150000000000000000E-17", 2},
  });
}

TEST(SizeCountTest, DigitsAfterTheEighteenthAreTruncated) {
  ExpectCounts({
      // Rounding the 19th digit in would reach the tie and then 4.
      {"3.49999999999999999999", 3},
      // 19 significant digits: the trailing 1 would lift it above the tie.
      {"2.500000000000000001", 2},
      // 18 significant digits: the 1 is kept.
      {"2.50000000000000001", 3},
      // Leading zeros are not significant digits.
      {"0000002.50000000000000001", 3},
      {"0.000000250000000000000001E7", 3},
      // Dropped digits still move the point.
      {"12345678901234567891E-1", 2112454924},
  });
}

TEST(SizeCountTest, ExponentSaturatesAtLargestMagnitude) {
  // With the exponent held at 9999 the magnitude is -9990 + 9999 = 9 however
  // long its digits run; unsaturated it would grow with every digit.
  // Built by appending: "0." + std::string(...) inserts at the front of a
  // temporary, where GCC 12 warns of an overlap that cannot happen
  // (-Wrestrict, GCC bug 105329).
  const std::string kSmall = std::string("0.").append(9990, '0').append("5E");
  // With the exponent held at -9999 the magnitude is 10001 - 9999 = 2.
  const std::string kLarge = std::string("1").append(10000, '0').append("E-");
  const std::string kExponents[] = {"9999", "10000", "10005", "099999",
                                    "99999999999999999999999"};
  for (const std::string& exponent : kExponents) {
    SCOPED_TRACE(exponent);
    EXPECT_EQ(CountOf(kSmall + exponent), 500000000);
    EXPECT_EQ(CountOf(kLarge + exponent), 10);
  }
  // Just below the saturation point the exponent still counts in full.
  EXPECT_EQ(CountOf(kSmall + "9998"), 50000000);
  EXPECT_EQ(CountOf(kLarge + "9998"), 100);
}

TEST(SizeCountTest, RadixLiterals) {
  ExpectCounts({
      {"&B101", 5},
      {"&b101", 5},
      {"&O17", 15},
      {"&o17", 15},
      {"&Q17", 15},
      {"&q17", 15},
      {"&17", 15},
      {"&h1f", 31},
      {"&HaB", 171},
      {"&Hg", 0},  // "g" is 16: no digit of radix 16
      {"&8", 0},
      {"&78", 7},
      {"&B2", 0},
      {"&", 0},
      {"&H", 0},
      {"& 5", 0},
      {"&Z5", 0},
      {"&H 5", 0},
      {"&&H10", 0},
      {"-&H10", 0},
      {"&H10.5", 16},
      {"&H10E2", 4322},                 // "E" is a digit here, not an exponent
      {"&1777777777777777777777", -1},  // 2^64 - 1 in 22 octal digits
      {"&2000000000000000000000", 0},   // 2^64
      {"&H10000000000000000", 0},
      {"&H00000000000000000000000001", 1},
      {"&H8000000000000000", 0},  // -2^63
      {"&H7FFFFFFFFFFFFFFF", -1},
  });
}

TEST(SizeCountTest, RadixWidthLimit) {
  const std::string ones(64, '1');
  EXPECT_EQ(CountOf("&B" + ones), -1);
  EXPECT_EQ(CountOf("&B1" + std::string(64, '0')), 0);
  EXPECT_EQ(CountOf("&B" + std::string(100, '0') + "11"), 3);
  EXPECT_EQ(CountOf("&B" + ones + "?"), 0);
  EXPECT_EQ(CountOf("&B0" + ones.substr(1) + "?"), -1);
}

// --- Values read -----------------------------------------------------------

// Removes trailing zeros from the mantissa, so that equal values compare
// equal however the reader splits them into mantissa and power of ten.
SizeValue Normalized(SizeValue value) {
  if (value.mantissa == 0) return value;
  while (value.mantissa % 10 == 0) {
    value.mantissa /= 10;
    ++value.power_of_ten;
  }
  return value;
}

struct ValueCase {
  std::string_view text;
  bool negative;
  uint64_t mantissa;
  int32_t power_of_ten = 0;
};

void ExpectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    const SizeValue got = Normalized(NumberFromText(c.text));
    SizeValue want;
    want.negative = c.negative;
    want.mantissa = c.mantissa;
    want.power_of_ten = c.power_of_ten;
    want = Normalized(want);
    EXPECT_FALSE(got.overflow);
    EXPECT_EQ(got.mantissa, want.mantissa);
    if (want.mantissa != 0) {
      EXPECT_EQ(got.negative, want.negative);
      EXPECT_EQ(got.power_of_ten, want.power_of_ten);
    }
  }
}

constexpr uint64_t kAllOnes = ~uint64_t{0};

// The count keeps only 32 bits, so these rules are told apart by the value.
TEST(NumberFromTextTest, RadixValueRulesInOrder) {
  ExpectValues({
      // A suffix beginning with "?": unsigned, 0 with bit 63 set.
      {"&HFFFFFFFF?", false, 0xFFFFFFFF},
      {"&HFFFF??", false, 0xFFFF},
      {"&H7FFFFFFFFFFFFFFF???", false, 0x7FFFFFFFFFFFFFFF},
      {"&H8000000000000000?", false, 0},
      {"&H0FFFFFFFFFFFFFFFF?", false, 0},  // before the leading zero
      // A leading zero: signed 64-bit.
      {"&H0FFFF", false, 0xFFFF},
      {"&H0FFFFFFFF", false, 0xFFFFFFFF},
      {"&H0FFFFFFFFFFFFFFFF", true, 1},
      {"&H0FFFF&", false, 0xFFFF},
      {"&O0177777", false, 0xFFFF},
      // 2^32 or more: signed 64-bit, even with "&&".
      {"&H100000000", false, 0x100000000},
      {"&HFFFFFFFFFFFFFFFF", true, 1},
      {"&HFFFFFFFFFFFFFFFF&&", true, 1},
      {"&H8000000000000000", true, uint64_t{1} << 63},
      // "&&": unsigned 32-bit.
      {"&HFFFFFFFF&&", false, 0xFFFFFFFF},
      {"&H8000&&", false, 0x8000},
      // 2^16 or more: signed 32-bit, even with "&".
      {"&HFFFFFFFF", true, 1},
      {"&HFFFFFFFF&", true, 1},
      {"&H80000000", true, 0x80000000},
      {"&H7FFFFFFF", false, 0x7FFFFFFF},
      {"&H10000", false, 0x10000},
      // "&": unsigned 16-bit.
      {"&HFFFF&", false, 0xFFFF},
      {"&H8000&", false, 0x8000},
      // Otherwise: signed 16-bit.
      {"&HFFFF", true, 1},
      {"&H8000", true, 0x8000},
      {"&H7FFF", false, 0x7FFF},
      {"&HFFFF%", true, 1},
      {"&177777", true, 1},
      {"&B1111111111111111", true, 1},
      {"&H0", false, 0},
  });
}

TEST(NumberFromTextTest, SuffixIsTheLongestMatch) {
  ExpectValues({
      {"&HFFFFFFFF&&&", false, 0xFFFFFFFF},  // "&&", then a stray "&"
      {"&HFFFF???", false, 0xFFFF},
      {"&HFFFF????", false, 0xFFFF},
      {"&HFFFF%&", true, 1},                // "%" alone; "&" ends it
      {"&H80000000%&&", true, 0x80000000},  // not "&&"
      {"&HFFFF?&", false, 0xFFFF},
      {"&HFFFF&?", false, 0xFFFF},  // "&", not "?"
      {"&HFFFF &", true, 1},        // the suffix must follow directly
      {"&H&", false, 0},            // no digit: the suffix is moot
      {"&H&&", false, 0},
  });
}

TEST(NumberFromTextTest, DecimalMantissaAndPoint) {
  ExpectValues({
      {"123.45", false, 12345, -2},
      {"0.5", false, 5, -1},
      {"0.005", false, 5, -3},
      {"000.005", false, 5, -3},
      {"-1500", true, 15, 2},
      {"1234567890123456789", false, 123456789012345678, 1},
      {"0.1234567890123456789", false, 123456789012345678, -18},
      {"1234567890.12345678901", false, 123456789012345678, -8},
      {"1.5E3", false, 15, 2},
      {"1E-4931", false, 1, -4931},
  });
}

TEST(NumberFromTextTest, MagnitudeLimits) {
  // Magnitude = point position + exponent: 4932 is the largest finite
  // magnitude, -4932 the smallest.
  ExpectValues({
      {"1E4931", false, 1, 4931},
      {"-9.99E4931", true, 999, 4929},
      {"1E-4932", false, 1, -4932},
      {"0.1E-4931", false, 1, -4932},
      {"123456789012345678E-4950", false, 123456789012345678, -4950},
      {"1E-4933", false, 1, -4933},
      {"0.001E-4930", false, 1, -4933},
      {"1E-4934", false, 0},
      {"0.001E-4931", false, 0},
      {"1E-99999", false, 0},
  });
  const std::string_view kOverflows[] = {"1E4932", "0.1E4933", "10E4931",
                                         "1E99999"};
  for (std::string_view text : kOverflows) {
    SCOPED_TRACE(text);
    const SizeValue value = NumberFromText(text);
    EXPECT_TRUE(value.overflow);
    EXPECT_FALSE(value.negative);
  }
  const SizeValue negative = NumberFromText("-1E4932");
  EXPECT_TRUE(negative.overflow);
  EXPECT_TRUE(negative.negative);
  // A long mantissa reaches the limit by its own length.
  EXPECT_TRUE(NumberFromText(std::string(4933, '9')).overflow);
  EXPECT_FALSE(NumberFromText(std::string(4932, '9')).overflow);
}

// --- Rounding a value to the count ---------------------------------------

// The 64-bit integer is checked too: the 32-bit reduction would hide a wrong
// rounding by any multiple of 2^32.
TEST(RoundToCountTest, ExactValues) {
  constexpr uint64_t kTwoTo63 = uint64_t{1} << 63;
  constexpr int64_t kOut = INT64_MIN;
  const struct {
    SizeValue value;
    int64_t integer;
    int32_t count;
  } kCases[] = {
      {{false, false, 0, 0}, 0, 0},
      {{true, false, 0, 4000}, 0, 0},
      {{false, false, 5, 0}, 5, 5},
      {{true, false, 5, 0}, -5, -5},
      {{false, false, 5, -1}, 0, 0},
      {{false, false, 15, -1}, 2, 2},
      {{true, false, 25, -1}, -2, -2},
      {{false, false, 35, -1}, 4, 4},
      {{false, false, 1, 18}, 1'000'000'000'000'000'000, -1486618624},
      {{false, false, 10, 18}, kOut, 0},
      // Just below and just above 2^63.
      {{false, false, 922337203685477580, 1}, 9223372036854775800, -8},
      {{false, false, 922337203685477581, 1}, kOut, 0},
      {{true, false, 922337203685477581, 1}, kOut, 0},
      {{false, false, 1, 4931}, kOut, 0},
      {{false, false, kTwoTo63 - 1, 0}, INT64_MAX, -1},
      {{true, false, kTwoTo63 - 1, 0}, -INT64_MAX, 1},
      {{false, false, kTwoTo63, 0}, kOut, 0},
      {{true, false, kTwoTo63, 0}, INT64_MIN, 0},  // -2^63 itself
      {{false, false, kAllOnes, 0}, kOut, 0},
      // Divisions by 10^19 can still reach 1 with a mantissa above 10^19.
      {{false, false, 5'000'000'000'000'000'000u, -19}, 0, 0},
      {{false, false, 15'000'000'000'000'000'000u, -19}, 2, 2},
      {{false, false, kAllOnes, -19}, 2, 2},
      {{false, false, kAllOnes, -20}, 0, 0},
      {{false, false, kAllOnes, -4950}, 0, 0},
      {{false, false, 99'999'999'999'999'999, -1},
       10'000'000'000'000'000,
       1874919424},
      {{false, true, 0, 0}, kOut, 0},
      {{true, true, 0, 0}, kOut, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << (c.value.negative ? "-" : "+") << c.value.mantissa << "e"
                 << c.value.power_of_ten << (c.value.overflow ? " ovf" : ""));
    EXPECT_EQ(RoundToInteger(c.value), c.integer);
    EXPECT_EQ(RoundToCount(c.value), c.count);
  }
}

}  // namespace
}  // namespace mkpad
