/*
 * Reads a number from text in x87 80-bit arithmetic and rounds it to a 64-bit integer, as a
 * reference to compare another reader with. PrepareOracle must succeed first: it sets the control
 * word and then fills the two tables of powers of ten that decimal reading uses.
 * OracleNumberFromText skips leading blanks and sends text behind an "&" to the radix reader, the
 * rest to the decimal one; OracleRoundToInteger takes the resulting long double. The results
 * depend on the control word staying as set, which OracleSettingHolds lets a caller test between
 * inputs.
 */
#include "size_reader_oracle.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#if !defined(__x86_64__) || !defined(__linux__)
#error "The oracle needs x86-64 Linux, where long double is the x87 format."
#endif
// Build options can make long double narrower even on this platform, and each rounding below would
// then differ.
static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "long double must be the 80-bit extended format");

#pragma STDC FENV_ACCESS ON

namespace mkpad {
namespace {

// Fields of the x87 control word.
constexpr uint16_t kExceptionMasks = 0x003F;
constexpr uint16_t kPrecisionField = 0x0300;  // 0x0300: 64-bit significand
constexpr uint16_t kRoundingField = 0x0C00;   // 0x0000: to nearest

constexpr int kStoredPowerCount = 10;  // 10^8, 10^16, ..., 10^4096
// PowerOfTen takes this much off a larger exponent and multiplies it back last.
constexpr int64_t kSetAsidePower = 4096;

long double exact_powers[8];                   // 10^0 .. 10^7
long double stored_powers[kStoredPowerCount];  // 10^(8 * 2^i)

uint16_t ReadControlWord() {
  uint16_t word;
  // The compiler does not see the control word as a variable; volatile keeps it from dropping or
  // merging the reads.
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

void WriteControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// 10^exponent rounded to a 64-bit significand, ties to even, worked out on
// the exact integer 5^exponent (the factor 2^exponent only moves the binary
// point).
long double NearestPowerOfTen(int exponent) {
  // The limbs are 32 bits each, lowest first. A product is at most 5 * (2^32 - 1) + 4, so it fits
  // 64 bits and the carry never exceeds 4.
  std::vector<uint32_t> limbs{1};
  for (int i = 0; i < exponent; ++i) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs) {
      const uint64_t product = uint64_t{limb} * 5 + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  auto bit = [&limbs](int64_t i) {
    return (limbs[static_cast<size_t>(i / 32)] >> (i % 32)) & 1;
  };
  // The top limb is never zero, which __builtin_clz requires. For exponent 8, 5^8 = 390625 has 13
  // leading zeros in its one limb, so the length is 19.
  const int64_t length = 32 * static_cast<int64_t>(limbs.size() - 1) +
                         (32 - __builtin_clz(limbs.back()));
  const int64_t kept = std::min<int64_t>(length, 64);
  uint64_t significand = 0;
  for (int64_t i = length - 1; i >= length - kept; --i) {
    significand = (significand << 1) | bit(i);
  }
  // The dropped low bits go into the binary exponent: 5^32 has 75 bits, so 11 are dropped and the
  // scale is 32 + 11 = 43.
  int64_t scale = exponent + (length - kept);
  if (length > 64) {
    // The highest dropped bit is worth half a unit; sticky tells whether anything lies below it. A
    // set half bit rounds up unless it is an exact tie and the significand is even.
    const int64_t half = length - 65;
    bool sticky = false;
    for (int64_t i = 0; i < half && !sticky; ++i) sticky = bit(i) != 0;
    if (bit(half) != 0 && (sticky || (significand & 1) != 0)) {
      // An all-ones significand wraps to 0 when raised; the true 2^64 is kept as 2^63 with the
      // scale one higher.
      if (++significand == 0) {
        significand = uint64_t{1} << 63;
        ++scale;
      }
    }
  }
  // The significand fits 64 bits, so neither the conversion nor ldexp rounds a second time.
  return std::ldexp(static_cast<long double>(significand),
                    static_cast<int>(scale));
}

bool BuildPowers() {
  long double power = 1;
  for (long double& exact : exact_powers) {
    exact = power;
    power *= 10;
  }
  for (int i = 0; i < kStoredPowerCount; ++i) {
    const int exponent = 8 << i;
    stored_powers[i] = NearestPowerOfTen(exponent);
    // glibc's conversion is correctly rounded; a disagreement means one of
    // the two is not the nearest value.
    const std::string text = "1e" + std::to_string(exponent);
    const long double parsed = std::strtold(text.c_str(), nullptr);
    if (parsed != stored_powers[i]) {
      std::fprintf(stderr, "10^%d: %La from 5^n, %La from strtold\n", exponent,
                   stored_powers[i], parsed);
      return false;
    }
  }
  return true;
}

// 10^r as the stored constants build it, every product rounded.
long double PowerOfTen(int64_t r) {
  const bool set_aside = r > kSetAsidePower;
  if (set_aside) r -= kSetAsidePower;
  // For r = 29 the remainder 5 gives 10^5, and 29 / 8 = 3 has its low two bits set, so 10^8 and
  // then 10^16 are multiplied in. The order matters because each product is rounded.
  long double power = exact_powers[r % 8];
  int64_t eighths = r / 8;
  for (int i = 0; eighths != 0; ++i, eighths >>= 1) {
    if (i >= kStoredPowerCount) std::abort();
    if ((eighths & 1) != 0) power *= stored_powers[i];
  }
  if (set_aside) power *= stored_powers[kStoredPowerCount - 1];
  return power;
}

int RadixDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Above every radix used, so the digit scan stops here.
  return 99;
}

long double RadixValue(std::string_view text) {
  int radix = 8;
  size_t pos = 0;
  if (!text.empty()) {
    const std::string_view kLetters = "BbHhOoQq";
    const size_t letter = kLetters.find(text[0]);
    if (letter != std::string_view::npos) {
      // The index falls in pairs: 0 and 1 are "Bb", 2 and 3 "Hh", and the rest octal, which is
      // also the radix without a letter.
      radix = letter < 2 ? 2 : letter < 4 ? 16 : 8;
      pos = 1;
    }
  }
  size_t end = pos;
  while (end < text.size() && RadixDigit(text[end]) < radix) ++end;
  const std::string_view digits = text.substr(pos, end - pos);
  if (digits.empty()) return 0;

  // Multiplied up in 128 bits; anything that reaches 2^64 is too wide.
  unsigned __int128 wide = 0;
  bool too_wide = false;
  for (char c : digits) {
    wide = wide * static_cast<unsigned>(radix) +
           static_cast<unsigned>(RadixDigit(c));
    // Stopping at the first overflow keeps the next product far below 2^128.
    if ((wide >> 64) != 0) {
      too_wide = true;
      break;
    }
  }
  std::string_view suffix;
  const std::string_view rest = text.substr(end);
  for (std::string_view candidate : {"???", "??", "?", "&&", "&", "%"}) {
    if (rest.substr(0, candidate.size()) == candidate) {
      suffix = candidate;
      break;
    }
  }
  if (too_wide) return 0;

  const uint64_t p = static_cast<uint64_t>(wide);
  int64_t result;
  if (!suffix.empty() && suffix[0] == '?') {
    result = (p >> 63) != 0 ? 0 : static_cast<int64_t>(p);
  } else if (digits[0] == '0' || p > 0xFFFFFFFFu) {
    // The order of these tests decides the sign. Hex FFFF is read as 16 bits and gives -1, while
    // 0FFFF, by its leading zero, and FFFF& both give 65535; FFFFFFFF is read as 32 bits and gives
    // -1.
    result = static_cast<int64_t>(p);
  } else if (suffix == "&&") {
    result = static_cast<int64_t>(p);
  } else if (p > 0xFFFFu) {
    result = static_cast<int32_t>(static_cast<uint32_t>(p));
  } else if (suffix == "&") {
    result = static_cast<int64_t>(p);
  } else {
    result = static_cast<int16_t>(static_cast<uint16_t>(p));
  }
  return static_cast<long double>(result);
}

long double DecimalValue(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  std::string digits;
  int64_t point = -1;  // digits before the ".", once one is seen
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && point < 0) {
      // Digits from both sides are joined: "12.50" gives "1250" with point 2. A second point ends
      // the number.
      point = static_cast<int64_t>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return 0;
  if (point < 0) point = static_cast<int64_t>(digits.size());

  int64_t exponent = 0;
  if (pos < text.size() &&
      std::string_view("EeDd").find(text[pos]) != std::string_view::npos) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    std::string exponent_digits;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      // Leading zeros are dropped so that the length test counts real digits; more than four
      // become 9999, which keeps std::stoll from throwing on a long run.
      if (!exponent_digits.empty() || text[pos] != '0') {
        exponent_digits += text[pos];
      }
    }
    exponent =
        exponent_digits.size() > 4
            ? 9999
            : (exponent_digits.empty() ? 0 : std::stoll(exponent_digits));
    exponent = std::min<int64_t>(exponent, 9999);
    if (exponent_negative) exponent = -exponent;
  }

  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return negative ? -0.0L : 0.0L;
  // The value is 0.ddd times 10^magnitude, with the first nonzero digit behind the point.
  // "0.0025e3" gives 1 - 3 + 3 = 1, that is 0.25 * 10.
  const int64_t magnitude = point - static_cast<int64_t>(first) + exponent;
  if (magnitude >= 4933) {
    // 2^127 lies outside 64 bits, so OracleRoundToInteger turns either sign into INT64_MIN.
    const long double overflow = std::ldexp(1.0L, 127);
    return negative ? -overflow : overflow;
  }
  if (magnitude <= -4933) return negative ? -0.0L : 0.0L;

  // Digits after the 18th are cut, not rounded. Eighteen fit 64 bits, so m is exact; "2.5" gives m
  // = 25 and k = -1, hence 25 / 10.
  const std::string kept = digits.substr(first, 18);
  const int64_t k = magnitude - static_cast<int64_t>(kept.size());
  const long double m = static_cast<long double>(std::stoull(kept));
  long double value = m;
  if (k > 0) value = m * PowerOfTen(k);
  // Dividing by the positive power avoids a rounded inverse, as 10^-1 has no exact binary form.
  if (k < 0) value = m / PowerOfTen(-k);
  return negative ? -value : value;
}

}  // namespace

bool OracleSettingHolds() {
  const uint16_t word = ReadControlWord();
  // The masked word must be 0x033F: exceptions masked, full precision, and rounding bits zero.
  return std::fegetround() == FE_TONEAREST &&
         (word & (kExceptionMasks | kPrecisionField | kRoundingField)) ==
             (kExceptionMasks | kPrecisionField);
}

bool PrepareOracle() {
  if (std::fesetround(FE_TONEAREST) != 0) return false;
  const uint16_t word = ReadControlWord();
  const uint16_t wanted = static_cast<uint16_t>(
      (word & ~kRoundingField) | kPrecisionField | kExceptionMasks);
  if (word != wanted) WriteControlWord(wanted);
  if (!OracleSettingHolds()) return false;
  // The tables come last because their products round under the setting just made.
  return BuildPowers();
}

long double OracleNumberFromText(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  // A 64-bit integer fits the significand, so the radix value reaches the caller unrounded.
  if (text[start] == '&') return RadixValue(text.substr(start + 1));
  return DecimalValue(text.substr(start));
}

int64_t OracleRoundToInteger(long double value) {
  // llrintl is the x87 store-integer instruction: out of range it stores
  // the integer indefinite, -2^63, and raises the invalid flag.
  std::feclearexcept(FE_INVALID);
  // The flag is sticky, so without the clearing above an earlier invalid operation would make a
  // good value look out of range. Ties go to even: 2.5 gives 2 and 3.5 gives 4.
  const long long integer = std::llrintl(value);
  if (std::fetestexcept(FE_INVALID) != 0) {
    if (integer != INT64_MIN) std::abort();
    return INT64_MIN;
  }
  // The same rounding, kept in the floating-point format.
  if (static_cast<long double>(integer) != std::nearbyintl(value)) {
    std::abort();
  }
  return integer;
}

}  // namespace mkpad
