#include "fill/fill_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "pad/pad_generator.h"

namespace mkpad {
namespace {

TEST(FillPlanTest, NamesSortInTheOrderWritten) {
  struct Row {
    uint64_t volume, pad_size;
    int digits;
  };
  const Row rows[] = {
      {0, 1 << 20, 4},               // a file system that tells no size
      {8 << 20, 1 << 20, 4},         // 9 pads
      {9998ull << 20, 1 << 20, 4},   // 9999 pads, the last cut
      {9999ull << 20, 1 << 20, 5},   // 10000 pads
      {uint64_t{1} << 40, 4096, 9},  // 268435457 pads of the smallest
      {uint64_t{1} << 62, 4096, 16},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PadNameDigits(row.volume, row.pad_size), row.digits)
        << row.volume << " / " << row.pad_size;
  }
  const int digits = PadNameDigits(uint64_t{1} << 40, 4096);
  EXPECT_GE(LargestPadNumber(digits), (uint64_t{1} << 40) / 4096 + 1);
  EXPECT_LT(PadFileName(9, 4), PadFileName(10, 4));
  EXPECT_LT(PadFileName(LargestPadNumber(5) - 1, 5),
            PadFileName(LargestPadNumber(5), 5));
  EXPECT_EQ(PadFileName(1, 4), "0001.pad");
  EXPECT_EQ(PadFileName(12345, 6), "012345.pad");
  EXPECT_EQ(LargestPadNumber(4), 9999u);
}

TEST(FillPlanTest, NamesReadBackOnlyAsWritten) {
  struct Row {
    const char* name;
    int digits;
    std::optional<uint64_t> number;
    bool looks_like_a_pad;
  };
  const Row rows[] = {
      {"0001.pad", 4, 1, true},       {"9999.pad", 4, 9999, true},
      {"00001.pad", 4, {}, true},     {"00001.pad", 5, 1, true},
      {"0000.pad", 4, {}, true},      {"001.pad", 4, {}, false},
      {"0001.pad.tmp", 4, {}, false}, {"0001.PAD", 4, {}, false},
      {"00a1.pad", 4, {}, false},     {"+001.pad", 4, {}, false},
      {"padfill.lst", 4, {}, false},  {".pad", 4, {}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PadNumberOf(row.name, row.digits), row.number) << row.name;
    EXPECT_EQ(LooksLikePadName(row.name), row.looks_like_a_pad) << row.name;
  }
}

TEST(FillPlanTest, SeedsFollowTheStepAndStayInTheirRange) {
  for (const uint32_t tick_count : {0u, 1u, 128u, 4278189951u, 4294967295u}) {
    const uint32_t first = FirstFillSeed(tick_count);
    EXPECT_GE(first, 1u);
    EXPECT_LE(first, kFillSeedRange);
    EXPECT_EQ(FillPadSeed(first, 1), first);
  }
  // The rule the record names, worked by hand at its ends.
  EXPECT_EQ(FillPadSeed(1, 2), 1 + kFillSeedStep);
  EXPECT_EQ(FillPadSeed(kFillSeedRange, 2), kFillSeedStep);
  EXPECT_EQ(FillPadSeed(5, uint64_t{kFillSeedRange} + 1), 5u)
      << "the seeds go round after kFillSeedRange pads";
  EXPECT_EQ(FillPadSeed(5, uint64_t{kFillSeedRange} * 3 + 2),
            FillPadSeed(5, 2));
}

// A pad's seed and number give back the fill's first seed, at the range's
// ends and past a round of the seeds.
TEST(FillPlanTest, APadsSeedNamesTheFirstSeed) {
  for (const uint32_t first : {1u, 2u, 0x468BE7FFu, kFillSeedRange}) {
    for (const uint64_t number :
         {uint64_t{1}, uint64_t{2}, uint64_t{16}, uint64_t{kFillSeedRange},
          uint64_t{kFillSeedRange} + 7, uint64_t{1} << 40}) {
      EXPECT_EQ(FirstFillSeedOf(FillPadSeed(first, number), number), first)
          << "first " << first << ", pad " << number;
    }
  }
}

TEST(FillPlanTest, EveryPadOfAFillHasBytesOfItsOwn) {
  // Distinct seeds in the range name distinct pads: their first bytes
  // (enough to tell a seed) all differ, and none is all zeros.
  constexpr uint64_t kPads = 20000;
  const uint32_t first = FirstFillSeed(4294967295u);
  std::set<uint32_t> seeds;
  // Fixed-size keys: a cross gcc warns, falsely, of an unbounded memcmp in
  // the comparison of vectors.
  std::set<std::array<uint8_t, 12>> starts;
  for (uint64_t number = 1; number <= kPads; ++number) {
    const uint32_t seed = FillPadSeed(first, number);
    ASSERT_GE(seed, 1u);
    ASSERT_LE(seed, kFillSeedRange);
    seeds.insert(seed);
    std::array<uint8_t, 12> start;
    GeneratePadReference(seed, start);
    starts.insert(start);
  }
  EXPECT_EQ(seeds.size(), kPads);
  EXPECT_EQ(starts.size(), kPads);
  EXPECT_EQ(starts.count(std::array<uint8_t, 12>{}), 0u);
}

TEST(FillPlanTest, SeedsOfTheRangeEdgesMakeDifferentPads) {
  // The two seeds of one pad differ by 0x80000001; within the range no
  // seed has a twin.
  std::vector<uint8_t> low(64), high(64), twin(64);
  GeneratePadReference(1, low);
  GeneratePadReference(kFillSeedRange, high);
  GeneratePadReference(1 + 0x80000001u, twin);
  EXPECT_NE(low, high);
  EXPECT_EQ(low, twin) << "the twin outside the range makes the same bytes";
}

}  // namespace
}  // namespace mkpad
