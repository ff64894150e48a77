#include "check/seed_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "pad_fixtures.h"

namespace mkpad {
namespace {

using fixtures::kEdgeSeeds;
using fixtures::Pad;
using fixtures::RandomSeeds;

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

// The byte of origin's pad at `offset`.
uint8_t PadByteAt(uint32_t origin, uint64_t offset) {
  uint32_t state = StateAtOffset(origin, offset);
  return NextPadByte(state);
}

TEST(RecoverOriginsTest, NamesTheOneOriginOfAnyTwelveBytes) {
  auto seeds = RandomSeeds(300, 5);
  seeds.insert(seeds.end(), std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  std::mt19937 random(6);
  for (uint32_t seed : seeds) {
    // Offsets both near the start and far beyond the period.
    const uint64_t offset =
        random() % 2 ? random() % 4096 : (uint64_t{random()} << 3) + 7;
    std::vector<uint8_t> window(kIdentifyingBytes);
    GeneratePad(StateAtOffset(PadOrigin(seed), offset), window);
    EXPECT_EQ(RecoverOrigins(window, offset, 8),
              std::vector<uint32_t>{PadOrigin(seed)})
        << seed << " at " << offset;
  }
}

TEST(RecoverOriginsTest, NamesBytesFromTheExtremeResults) {
  // Seed 127772 starts with the largest result, 16807 * 127772; the second
  // result of seed 127773 is the smallest, -2836 * 16807.
  struct Case {
    uint32_t seed;
    uint64_t offset;
  };
  for (const Case& c : {Case{127772, 0}, Case{0x0001F31D, 1}}) {
    std::vector<uint8_t> window(kIdentifyingBytes);
    GeneratePad(AdvancePadState(c.seed, c.offset), window);
    EXPECT_EQ(RecoverOrigins(window, c.offset, 8),
              std::vector<uint32_t>{PadOrigin(c.seed)})
        << c.seed;
  }
}

TEST(RecoverOriginsTest, FindsEveryOriginThatFits) {
  // Few bytes fit many origins. Scanning slices of all origins directly
  // must find none that recovery misses.
  struct Case {
    const char* what;
    std::vector<ProbeByte> probes;
    size_t fewest;
    size_t most;
  };
  const auto start = Pad(0x0001F31D, 3);
  const Case cases[] = {
      // About 2^31 / 255^3, some 130.
      {"three adjacent bytes",
       {{0, start[0]}, {1, start[1]}, {2, start[2]}},
       50,
       300},
      // About 2^31 / 255^2, some 33,000.
      {"two bytes a million apart", {{1000003, 77}, {5, 201}}, 20000, 45000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto recovered = RecoverOrigins(c.probes, kNoLimit);
    EXPECT_GT(recovered.size(), c.fewest);
    EXPECT_LT(recovered.size(), c.most);
    EXPECT_TRUE(std::is_sorted(recovered.begin(), recovered.end()));
    std::vector<uint32_t> to_probe;
    for (const ProbeByte& probe : c.probes) {
      to_probe.push_back(StateAtOffset(1, probe.offset));
    }
    const auto fits = [&](uint32_t origin) {
      for (size_t i = 0; i < c.probes.size(); ++i) {
        uint32_t state = PadMultiplyMod(origin, to_probe[i]);
        if (NextPadByte(state) != c.probes[i].byte) return false;
      }
      return true;
    };
    for (uint32_t origin : recovered) EXPECT_TRUE(fits(origin)) << origin;
    size_t found_by_scan = 0;
    for (uint32_t first : {0u, 0x40000000u, 0x7FC00000u}) {
      for (uint32_t origin = first; origin < first + (1u << 22); ++origin) {
        if (origin >= kPadModulus) break;
        if (!fits(origin)) continue;
        ++found_by_scan;
        EXPECT_TRUE(
            std::binary_search(recovered.begin(), recovered.end(), origin))
            << origin;
      }
    }
    // The slices are 1/170 of all origins; the fixtures were picked to put
    // some in them, so that the scan compares something.
    EXPECT_GT(found_by_scan, 0u);
  }
}

TEST(RecoverOriginsTest, FindsTheTrueOriginAmongManyForShortStretches) {
  // Two bytes fit tens of thousands of origins: the true one must be among
  // them, whatever the signs of the results behind the bytes.
  std::mt19937 random(7);
  for (uint32_t seed : RandomSeeds(40, 8)) {
    const uint64_t offset = random() % 100;
    std::vector<uint8_t> window(2);
    GeneratePad(StateAtOffset(PadOrigin(seed), offset), window);
    const auto recovered = RecoverOrigins(window, offset, kNoLimit);
    EXPECT_TRUE(
        std::binary_search(recovered.begin(), recovered.end(), PadOrigin(seed)))
        << seed;
  }
}

TEST(RecoverOriginsTest, NamesNothingForBytesNoPadHas) {
  const std::string text = "hello world!";
  const std::vector<uint8_t> hello(text.begin(), text.end());
  std::vector<uint8_t> with_255 = Pad(99, 12);
  with_255[4] = 255;
  for (const auto& window : {hello, with_255, std::vector<uint8_t>{255}}) {
    EXPECT_TRUE(RecoverOrigins(window, 0, 8).empty());
  }
}

TEST(RecoverOriginsTest, StopsAtTheLimit) {
  const std::vector<uint8_t> window = {17};
  const auto recovered = RecoverOrigins(window, 5, 4);
  ASSERT_EQ(recovered.size(), 4u);
  for (uint32_t origin : recovered) {
    std::vector<uint8_t> byte(1);
    GeneratePad(StateAtOffset(origin, 5), byte);
    EXPECT_EQ(byte[0], 17) << origin;
  }
}

TEST(RecoverOriginsTest, NamesTheOriginFromBytesFarApart) {
  // Three bytes anywhere, near or beyond the period, in any order.
  std::mt19937_64 random(13);
  auto seeds = RandomSeeds(200, 14);
  seeds.insert(seeds.end(), std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  for (uint32_t seed : seeds) {
    const uint32_t origin = PadOrigin(seed);
    std::vector<ProbeByte> probes;
    for (int i = 0; i < 3; ++i) {
      const uint64_t offset =
          random() % 2 ? random() % 100000 : random() % (uint64_t{1} << 40);
      probes.push_back({.offset = offset, .byte = PadByteAt(origin, offset)});
    }
    const auto recovered = RecoverOrigins(probes, kNoLimit);
    EXPECT_TRUE(std::binary_search(recovered.begin(), recovered.end(), origin))
        << seed;
    // Three bytes fit about 2^31 / 255^3, some 130 pads, each truly.
    EXPECT_LT(recovered.size(), 300u) << seed;
    for (uint32_t found : recovered) {
      for (const ProbeByte& probe : probes) {
        ASSERT_EQ(PadByteAt(found, probe.offset), probe.byte) << found;
      }
    }
  }
}

TEST(RecoverOriginsTest, ProbesAtTheSameOffsetStillAgree) {
  // The same offset twice steers nothing but must still give true origins.
  const std::vector<ProbeByte> probes = {{.offset = 9, .byte = 40},
                                         {.offset = 9, .byte = 40},
                                         {.offset = 10, .byte = 3},
                                         {.offset = 11, .byte = 99}};
  const auto recovered = RecoverOrigins(probes, kNoLimit);
  EXPECT_FALSE(recovered.empty());
  for (uint32_t origin : recovered) {
    for (const ProbeByte& probe : probes) {
      EXPECT_EQ(PadByteAt(origin, probe.offset), probe.byte) << origin;
    }
  }
  // Bytes that disagree at one offset fit no pad.
  const std::vector<ProbeByte> clash = {{.offset = 9, .byte = 40},
                                        {.offset = 9, .byte = 41}};
  EXPECT_TRUE(RecoverOrigins(clash, kNoLimit).empty());
}

}  // namespace
}  // namespace mkpad
