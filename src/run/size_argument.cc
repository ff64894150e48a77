#include "run/size_argument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mkpad {
namespace {

constexpr char kSpace = ' ';
constexpr char kQuote = '"';

// Significant decimal digits kept in the mantissa; later ones only move the
// point.
constexpr int kSignificantDigits = 18;
constexpr int64_t kLargestExponent = 9999;
// At a decimal magnitude of kMagnitudeLimit the value is the overflow
// value; at -kMagnitudeLimit it is zero.
constexpr int64_t kMagnitudeLimit = 4933;

constexpr uint64_t kTwoTo16 = uint64_t{1} << 16;
constexpr uint64_t kTwoTo32 = uint64_t{1} << 32;
constexpr uint64_t kTwoTo63 = uint64_t{1} << 63;

// Walks a text byte by byte; reading past the end yields NUL, which no rule
// accepts, so the end needs no check of its own.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  char Peek(size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void Advance(size_t count = 1) { pos_ += count; }
  bool Take(char c) {
    if (Peek() != c) return false;
    Advance();
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

SizeValue Signed(bool negative, uint64_t magnitude) {
  SizeValue value;
  value.negative = negative && magnitude != 0;
  value.mantissa = magnitude;
  return value;
}

// Digit value of a radix-literal byte; 36 for bytes that are never digits.
int RadixDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 36;
}

enum class Suffix { kNone, kPercent, kAmpersand, kDoubleAmpersand, kQuestion };

Suffix TakeSuffix(Cursor& cursor) {
  switch (cursor.Peek()) {
    case '%':
      cursor.Advance();
      return Suffix::kPercent;
    case '&':
      if (cursor.Peek(1) == '&') {
        cursor.Advance(2);
        return Suffix::kDoubleAmpersand;
      }
      cursor.Advance();
      return Suffix::kAmpersand;
    case '?': {
      // "?", "??" and "???" all select the same rule.
      size_t length = 1;
      while (length < 3 && cursor.Peek(length) == '?') ++length;
      cursor.Advance(length);
      return Suffix::kQuestion;
    }
    default:
      return Suffix::kNone;
  }
}

// Reads a radix literal; the cursor stands just after the "&".
SizeValue ReadRadixLiteral(Cursor& cursor) {
  int shift = 3;
  switch (cursor.Peek()) {
    case 'B':
    case 'b':
      shift = 1;
      cursor.Advance();
      break;
    case 'H':
    case 'h':
      shift = 4;
      cursor.Advance();
      break;
    case 'O':
    case 'o':
    case 'Q':
    case 'q':
      cursor.Advance();
      break;
    default:
      break;  // octal, and the byte is left for the digits
  }
  const int radix = 1 << shift;

  const char first_digit = cursor.Peek();
  uint64_t pattern = 0;
  bool too_wide = false;
  size_t digit_count = 0;
  for (int digit = RadixDigitValue(cursor.Peek()); digit < radix;
       digit = RadixDigitValue(cursor.Peek())) {
    if ((pattern >> (64 - shift)) != 0) too_wide = true;
    pattern = (pattern << shift) | static_cast<uint64_t>(digit);
    ++digit_count;
    cursor.Advance();
  }
  if (digit_count == 0) return SizeValue{};
  const Suffix suffix = TakeSuffix(cursor);
  if (too_wide) return SizeValue{};

  // The rules below are tried in order; the first that applies gives the
  // value.
  if (suffix == Suffix::kQuestion) {
    return Signed(false, pattern >= kTwoTo63 ? 0 : pattern);
  }
  if (first_digit == '0' || pattern >= kTwoTo32) {
    // Signed 64-bit: bit 63 set means pattern - 2^64, of magnitude
    // 2^64 - pattern.
    return pattern >= kTwoTo63 ? Signed(true, 0 - pattern)
                               : Signed(false, pattern);
  }
  if (suffix == Suffix::kDoubleAmpersand) return Signed(false, pattern);
  if (pattern >= kTwoTo16) {
    return pattern >= kTwoTo32 / 2 ? Signed(true, kTwoTo32 - pattern)
                                   : Signed(false, pattern);
  }
  if (suffix == Suffix::kAmpersand) return Signed(false, pattern);
  return pattern >= kTwoTo16 / 2 ? Signed(true, kTwoTo16 - pattern)
                                 : Signed(false, pattern);
}

SizeValue ReadDecimalNumber(Cursor& cursor) {
  bool negative = false;
  if (cursor.Peek() == '-' || cursor.Peek() == '+') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  uint64_t mantissa = 0;
  int kept_digits = 0;
  bool any_digit = false;
  bool any_significant = false;
  bool after_point = false;
  // The point position is counted in 64 bits: a text may hold more digits
  // than 32 bits can count, and the exponent is added to it unchecked.
  int64_t significant_before_point = 0;
  int64_t zeros_before_first_significant = 0;  // those after the point
  for (;;) {
    const char c = cursor.Peek();
    if (c == '.' && !after_point) {
      after_point = true;
    } else if (IsDecimalDigit(c)) {
      any_digit = true;
      if (c != '0' || any_significant) {
        any_significant = true;
        if (kept_digits < kSignificantDigits) {
          mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
          ++kept_digits;
        }
        if (!after_point) ++significant_before_point;
      } else if (after_point) {
        ++zeros_before_first_significant;
      }
    } else {
      break;
    }
    cursor.Advance();
  }
  if (!any_digit) return SizeValue{};

  int64_t exponent = 0;
  const char letter = cursor.Peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    cursor.Advance();
    bool exponent_negative = false;
    if (cursor.Peek() == '-' || cursor.Peek() == '+') {
      exponent_negative = cursor.Peek() == '-';
      cursor.Advance();
    }
    while (IsDecimalDigit(cursor.Peek())) {
      if (exponent <= kLargestExponent) {
        exponent = exponent * 10 + (cursor.Peek() - '0');
      }
      cursor.Advance();
    }
    if (exponent > kLargestExponent) exponent = kLargestExponent;
    if (exponent_negative) exponent = -exponent;
  }

  SizeValue value;
  value.negative = negative;
  if (!any_significant) return value;

  const int64_t point =
      significant_before_point - zeros_before_first_significant;
  // The value lies from 10^(magnitude - 1) up to 10^magnitude.
  const int64_t magnitude = point + exponent;
  if (magnitude >= kMagnitudeLimit) {
    value.overflow = true;
    return value;
  }
  if (magnitude <= -kMagnitudeLimit) return value;
  value.mantissa = mantissa;
  value.power_of_ten = static_cast<int32_t>(magnitude - kept_digits);
  return value;
}

// The signed 64-bit integer +/- magnitude, for magnitudes up to 2^63.
int64_t SignedInteger(bool negative, uint64_t magnitude) {
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

const char* FindCommandTail(const char* command_line) {
  const char* p = command_line;
  if (*p == kQuote) {
    ++p;
    while (*p != '\0' && *p != kQuote) ++p;
    if (*p == '\0') return p;
    ++p;
  } else if (*p != kSpace && *p != '\0') {
    // The first byte is part of the name whatever its value, a tab or other
    // control byte included; after it only bytes above 32 are, compared
    // unsigned so that bytes 128 to 255 count.
    ++p;
    while (static_cast<unsigned char>(*p) > static_cast<unsigned char>(kSpace))
      ++p;
  }
  // Only spaces separate the name from the tail; a tab or other control byte
  // stays as the tail's first byte.
  while (*p == kSpace) ++p;
  return p;
}

SizeValue NumberFromText(std::string_view text) {
  Cursor cursor(text);
  while (cursor.Peek() == ' ' || cursor.Peek() == '\t' ||
         cursor.Peek() == '\n') {
    cursor.Advance();
  }
  if (cursor.Take('&')) return ReadRadixLiteral(cursor);
  return ReadDecimalNumber(cursor);
}

int64_t RoundToInteger(const SizeValue& value) {
  // Past 2^63 in magnitude the value is either outside the signed 64-bit
  // range or exactly -2^63, and both give -2^63.
  constexpr int64_t kOutOfRange = INT64_MIN;
  if (value.overflow) return kOutOfRange;
  if (value.mantissa == 0) return 0;

  uint64_t magnitude = value.mantissa;
  if (value.power_of_ten >= 0) {
    for (int32_t i = 0; i < value.power_of_ten; ++i) {
      if (magnitude > kTwoTo63 / 10) return kOutOfRange;
      magnitude *= 10;
    }
    if (magnitude >= kTwoTo63) return kOutOfRange;
    return SignedInteger(value.negative, magnitude);
  }

  // Any 64-bit mantissa divided by 10^20 or more is below 0.2.
  if (value.power_of_ten < -19) return 0;
  uint64_t divisor = 1;
  for (int32_t i = 0; i < -value.power_of_ten; ++i) divisor *= 10;
  uint64_t quotient = magnitude / divisor;
  const uint64_t remainder = magnitude % divisor;
  // remainder against divisor - remainder avoids doubling near 2^64.
  const uint64_t rest = divisor - remainder;
  if (remainder > rest || (remainder == rest && (quotient & 1) != 0)) {
    ++quotient;
  }
  return SignedInteger(value.negative, quotient);
}

ByteCount RoundToCount(const SizeValue& value) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(RoundToInteger(value))));
}

}  // namespace mkpad
