#include "check/pad_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pad/pad_generator.h"
#include "pad_fixtures.h"

namespace mkpad {
namespace {

using fixtures::kEdgeSeeds;
using fixtures::Pad;
using fixtures::RandomSeeds;

TEST(PadOriginTest, SeedsOfOneOriginMakeTheSamePad) {
  struct Case {
    uint32_t origin;
    std::vector<uint32_t> seeds;
  };
  // The seeds here from 0x80000001 up reach their origin by adding the modulus with 32-bit
  // wraparound: 0x87A9CBED + 0x7FFFFFFF gives 0x07A9CBEC. 0x80000000 would give 0xFFFFFFFF that
  // way, yet its origin is 1, so it is worth its own entry.
  const Case cases[] = {
      {0, {0x00000000, 0x7FFFFFFF, 0x80000001}},
      {1, {0x00000001, 0x80000000, 0x80000002}},
      {0x07A9CBEC, {0x07A9CBEC, 0x87A9CBED}},
      {0x7FFFFFFE, {0x7FFFFFFE, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(SeedsWithOrigin(c.origin), c.seeds);
    for (uint32_t seed : c.seeds) {
      EXPECT_EQ(PadOrigin(seed), c.origin);
      EXPECT_EQ(Pad(seed, 64), Pad(c.origin, 64)) << seed;
    }
  }
}

TEST(PadOriginTest, EverySeedIsListedUnderItsOrigin) {
  auto seeds = RandomSeeds(2000, 1);
  seeds.insert(seeds.end(), std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  for (uint32_t seed : seeds) {
    const uint32_t origin = PadOrigin(seed);
    ASSERT_LT(origin, kPadModulus);
    const auto listed = SeedsWithOrigin(origin);
    EXPECT_NE(std::find(listed.begin(), listed.end(), seed), listed.end())
        << seed;
    EXPECT_EQ(Pad(seed, 16), Pad(origin, 16)) << seed;
  }
}

TEST(PadOriginTest, StateAtOffsetContinuesThePad) {
  // From seed 1 the state after 10,000 steps is 1,043,618,065.
  EXPECT_EQ(StateAtOffset(1, 10000), 1043618065u);
  // The sequence repeats after 2^31 - 2 steps.
  EXPECT_EQ(StateAtOffset(12345, uint64_t{kPadModulus} - 1), 12345u);
  EXPECT_EQ(StateAtOffset(12345, 3 * (uint64_t{kPadModulus} - 1) + 10000),
            StateAtOffset(12345, 10000));

  std::mt19937 random(2);
  for (uint32_t seed : kEdgeSeeds) {
    const uint64_t offset = random() % 5000;
    const auto whole = Pad(seed, offset + 32);
    std::vector<uint8_t> tail(32);
    GeneratePad(StateAtOffset(PadOrigin(seed), offset), tail);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + offset))
        << seed << " at " << offset;
    // The generator's own jump lands on an equivalent state.
    GeneratePad(AdvancePadState(seed, offset), tail);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + offset))
        << seed << " at " << offset;
  }
}

TEST(PadOriginTest, WalksBackToTheOrigin) {
  auto seeds = RandomSeeds(200, 3);
  seeds.insert(seeds.end(), std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  std::mt19937 random(4);
  for (uint32_t seed : seeds) {
    const uint64_t offset = random() % 3000;
    uint32_t state = seed;
    // The loop runs offset + 1 times, so the state is the one left after the byte at offset was
    // made; an offset of 0 still takes one step back.
    for (uint64_t i = 0; i <= offset; ++i) NextPadByte(state);
    // The stored state may be a negative result still to be corrected.
    const uint32_t corrected =
        state & 0x80000000u ? state + kPadModulus : state;
    EXPECT_EQ(OriginFromStateAfter(corrected, offset), PadOrigin(seed))
        << seed << " at " << offset;
  }
  // Far offsets wrap around the period.
  EXPECT_EQ(OriginFromStateAfter(StateAtOffset(777, (uint64_t{1} << 40) + 1),
                                 uint64_t{1} << 40),
            777u);
}

TEST(PadOriginTest, FindsTheOffsetOfAnyState) {
  const uint64_t last = uint64_t{kPadModulus} - 2;
  const uint64_t offsets[] = {0,         1,       2,        330, 331,
                              151 * 331, 1 << 20, last - 1, last};
  auto origins = RandomSeeds(20, 5);
  origins.push_back(1);
  origins.push_back(kPadModulus - 1);
  std::mt19937_64 random(6);
  for (uint32_t& origin : origins) {
    // Maps onto 1 to kPadModulus - 1. Origin 0 must stay out: its state never changes, so no
    // offset could be told from another.
    origin = origin % (kPadModulus - 1) + 1;
    for (uint64_t offset : offsets) {
      EXPECT_EQ(OffsetOfState(origin, StateAtOffset(origin, offset)), offset)
          << origin << " at " << offset;
    }
    const uint64_t offset = random() % (last + 1);
    EXPECT_EQ(OffsetOfState(origin, StateAtOffset(origin, offset)), offset)
        << origin << " at " << offset;
  }
}

// Batches of every length around the lanes worked side by side, so that a
// part-filled last group of each width (eight, four, two, one) is covered.
TEST(PadOriginTest, FindsTheOffsetsOfManyStatesAtOnce) {
  const uint32_t origin = PadOrigin(0x3494DDFF);
  const PadOffsets offsets(origin);
  std::mt19937_64 random(7);
  for (const size_t count :
       {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 16, 23}) {
    std::vector<uint64_t> expected(count);
    std::vector<uint32_t> states(count);
    for (size_t i = 0; i < count; ++i) {
      expected[i] = i == 0 ? uint64_t{kPadModulus} - 2 : random() % kPadPeriod;
      states[i] = StateAtOffset(origin, expected[i]);
    }
    std::vector<uint64_t> found(count, UINT64_MAX);
    offsets.OfEach(states, found);
    EXPECT_EQ(found, expected) << count << " states";
  }
}

// How far bytes follow a pad, and the state left at the first that does
// not, by MatchPadBytes and by MatchPadRun (which makes blocks from the
// first byte): a byte changed at the edges of the lanes and of the blocks
// made by the vector path, either's, or none.
TEST(PadOriginTest, MatchesPadBytesUpToTheFirstThatDiffers) {
  const uint32_t origin = PadOrigin(0xFEEDF00D);
  constexpr uint64_t kOffset = 123457;
  using Match = size_t (*)(uint32_t&, std::span<const uint8_t>);
  const std::pair<const char*, Match> matches[] = {
      {"MatchPadBytes", &MatchPadBytes}, {"MatchPadRun", &MatchPadRun}};
  for (const auto& [name, match] : matches) {
    for (const size_t length : {0, 1, 7, 8, 15, 16, 17, 128, 143, 144, 145, 400,
                                656, 1000, 1168, 3000}) {
      for (const size_t changed :
           {length,       size_t{0},    size_t{7},    size_t{8},
            size_t{16},   size_t{127},  size_t{128},  size_t{143},
            size_t{144},  size_t{383},  size_t{384},  size_t{399},
            size_t{400},  size_t{512},  size_t{639},  size_t{640},
            size_t{655},  size_t{656},  size_t{1151}, size_t{1152},
            size_t{1167}, size_t{1168}, size_t{2175}, size_t{2191},
            length / 2,   length - 1}) {
        if (changed > length) continue;
        SCOPED_TRACE(testing::Message() << name << ", " << length
                                        << " bytes, changed at " << changed);
        std::vector<uint8_t> bytes(length);
        GeneratePad(StateAtOffset(origin, kOffset), bytes);
        if (changed < length) bytes[changed] ^= 0x40;
        uint32_t state = StateAtOffset(origin, kOffset);
        EXPECT_EQ(match(state, bytes), changed);
        EXPECT_EQ(state, StateAtOffset(origin, kOffset + changed));
      }
    }
  }
}

// How far bytes before a state follow the pad back: a byte changed at each
// edge of the lanes, counted from the end, or none.
TEST(PadOriginTest, MatchesPadBytesBackToTheLastThatDiffers) {
  const uint32_t origin = PadOrigin(0xFEEDF00D);
  constexpr uint64_t kEnd = 123457;
  for (const size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 52, 100}) {
    for (const size_t from_end : {length, size_t{0}, size_t{7}, size_t{8},
                                  size_t{9}, length / 2, length - 1}) {
      if (from_end > length) continue;
      SCOPED_TRACE(testing::Message() << length << " bytes, changed "
                                      << from_end << " from the end");
      std::vector<uint8_t> bytes(length);
      GeneratePad(StateAtOffset(origin, kEnd - length), bytes);
      if (from_end < length) bytes[length - 1 - from_end] ^= 0x40;
      EXPECT_EQ(MatchPadBytesBefore(StateAtOffset(origin, kEnd), bytes),
                from_end);
    }
  }
}

}  // namespace
}  // namespace mkpad
