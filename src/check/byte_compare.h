// Comparing two byte strings eight bytes at a time, where a byte loop would be
// the slowest part of following a run.
#ifndef MKPAD_CHECK_BYTE_COMPARE_H_
#define MKPAD_CHECK_BYTE_COMPARE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mkpad {

// The bits in which eight bytes from `actual` and `expected` differ.
inline uint64_t WordDifference(const uint8_t* actual, const uint8_t* expected) {
  uint64_t a = 0;
  uint64_t b = 0;
  std::memcpy(&a, actual, 8);
  std::memcpy(&b, expected, 8);
  return a ^ b;
}

// The first i < count with actual[i] != expected[i], or count.
inline size_t FirstMismatch(const uint8_t* actual, const uint8_t* expected,
                            size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint64_t differ = WordDifference(actual + i, expected + i);
    if (differ == 0) continue;
    const int bit = std::endian::native == std::endian::little
                        ? std::countr_zero(differ)
                        : std::countl_zero(differ);
    return i + static_cast<size_t>(bit / 8);
  }
  while (i < count && actual[i] == expected[i]) ++i;
  return i;
}

// The first i < count with actual[i] == expected[i], or count.
inline size_t FirstMatch(const uint8_t* actual, const uint8_t* expected,
                         size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const uint64_t x = WordDifference(actual + i, expected + i);
    // Nonzero exactly when some byte of x is zero.
    if (((x - kOnes) & ~x & kHighs) != 0) break;
  }
  while (i < count && actual[i] != expected[i]) ++i;
  return i;
}

// The bytes before the first 0x00 or 0xFF among `count`.
inline size_t LengthWithoutFill(const uint8_t* bytes, size_t count) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, bytes + i, 8);
    const uint64_t inverted = ~x;
    if ((((x - kOnes) & ~x) | ((inverted - kOnes) & x)) & kHighs) break;
  }
  while (i < count && bytes[i] != 0 && bytes[i] != 0xFF) ++i;
  return i;
}

// The last i < count with actual[i] != expected[i]; count when all agree.
inline size_t LastMismatch(const uint8_t* actual, const uint8_t* expected,
                           size_t count) {
  for (size_t i = count; i != 0; --i) {
    if (actual[i - 1] != expected[i - 1]) return i - 1;
  }
  return count;
}

inline uint64_t CountDiffering(const uint8_t* actual, const uint8_t* expected,
                               size_t count) {
  // The high bit of each byte of `zero` is set where the two words agree;
  // shifted down, those bits are tallied per byte for up to 255 words and
  // only then summed across the word, which compilers also turn into vector
  // code.
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  uint64_t agreeing = 0;
  size_t i = 0;
  while (i + 8 <= count) {
    const size_t words = std::min<size_t>((count - i) / 8, 255);
    uint64_t tally = 0;
    for (size_t word = 0; word < words; ++word, i += 8) {
      const uint64_t x = WordDifference(actual + i, expected + i);
      const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
      tally += zero >> 7;
    }
    // Byte pairs into 16-bit lanes (at most 510 each), then the four lanes
    // summed into the top one by the multiplication.
    const uint64_t pairs = (tally & kEvenBytes) + ((tally >> 8) & kEvenBytes);
    agreeing += (pairs * 0x0001000100010001ull) >> 48;
  }
  uint64_t differing = i - agreeing;
  for (; i < count; ++i) differing += actual[i] != expected[i];
  return differing;
}

}  // namespace mkpad

#endif  // MKPAD_CHECK_BYTE_COMPARE_H_
