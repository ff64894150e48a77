#include "check/byte_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace mkpad {
namespace {

struct Differences {
  uint64_t count = 0;
  size_t first = 0;
  size_t last = 0;
  size_t first_match = 0;
  size_t first_fill = 0;  // of `actual`: the first 0x00 or 0xFF
};

// Byte by byte, with FirstMismatch's and LastMismatch's "none" (the length).
Differences ByteByByte(const std::vector<uint8_t>& actual,
                       const std::vector<uint8_t>& expected) {
  Differences differences{0, actual.size(), actual.size(), actual.size(),
                          actual.size()};
  for (size_t i = actual.size(); i-- != 0;) {
    if (actual[i] == expected[i]) differences.first_match = i;
    if (actual[i] == 0 || actual[i] == 0xFF) differences.first_fill = i;
  }
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    if (differences.count++ == 0) differences.first = i;
    differences.last = i;
  }
  return differences;
}

// Lengths around a word, around the 255 words tallied before each sum, and
// long ones; every byte differing, none, and a share in between, each
// differing byte off by a random amount (so by one bit at times, by the
// high bit at times). The bytes avoid 0x00 and 0xFF but where they differ,
// so that the first fill byte falls anywhere too.
TEST(ByteCompareTest, AgreesWithAByteLoop) {
  const size_t kLengths[] = {0,    1,    7,    8,    9,     255 * 8 - 1,
                             2040, 2041, 4087, 4088, 65536, 100003};
  const double kShares[] = {0.0, 0.003, 0.5, 0.99, 1.0};
  std::mt19937 random(20261214);
  for (size_t length : kLengths) {
    for (double share : kShares) {
      SCOPED_TRACE(testing::Message() << length << " bytes, share " << share);
      std::vector<uint8_t> expected(length);
      for (uint8_t& byte : expected) {
        byte = static_cast<uint8_t>(1 + random() % 254);
      }
      std::vector<uint8_t> actual = expected;
      std::bernoulli_distribution differs(share);
      std::uniform_int_distribution<int> change(1, 255);
      for (uint8_t& byte : actual) {
        if (differs(random)) byte = static_cast<uint8_t>(byte ^ change(random));
      }
      const Differences want = ByteByByte(actual, expected);
      EXPECT_EQ(CountDiffering(actual.data(), expected.data(), length),
                want.count);
      EXPECT_EQ(FirstMismatch(actual.data(), expected.data(), length),
                want.first);
      EXPECT_EQ(LastMismatch(actual.data(), expected.data(), length),
                want.last);
      EXPECT_EQ(FirstMatch(actual.data(), expected.data(), length),
                want.first_match);
      EXPECT_EQ(LengthWithoutFill(actual.data(), length), want.first_fill);
    }
  }
}

}  // namespace
}  // namespace mkpad
