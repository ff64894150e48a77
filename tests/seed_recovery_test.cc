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

// The probes, for a failure's message.
std::string Describe(const std::vector<ProbeByte>& probes) {
  std::string text;
  for (const ProbeByte& probe : probes) {
    text +=
        std::to_string(probe.offset) + ":" + std::to_string(probe.byte) + " ";
  }
  return text;
}

TEST(RecoverOriginsTest, LatticeSearchAgreesWithThePlainOne) {
  // Offsets below 2^40 as the majority search draws them (scattered), and
  // some near the start; bytes from a pad or any byte a pad can have.
  std::mt19937_64 random(21);
  size_t fits = 0;
  constexpr int kSets = 2000;
  for (int set = 0; set < kSets; ++set) {
    const uint32_t origin =
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
    const bool from_pad = set % 2 == 0;
    std::vector<ProbeByte> probes;
    for (int i = 0; i < 3; ++i) {
      const uint64_t offset =
          set % 10 == 9 ? random() % 4096 : random() % (uint64_t{1} << 40);
      probes.push_back({.offset = offset,
                        .byte = from_pad
                                    ? PadByteAt(origin, offset)
                                    : static_cast<uint8_t>(random() % 255)});
    }
    const auto by_lattice = RecoverOrigins(probes, kNoLimit);
    ASSERT_EQ(by_lattice, RecoverOriginsPlainly(probes, kNoLimit))
        << Describe(probes);
    if (from_pad) {
      EXPECT_TRUE(
          std::binary_search(by_lattice.begin(), by_lattice.end(), origin))
          << Describe(probes);
    }
    fits += by_lattice.size();
  }
  // About 2^31 / 255^3 each: the sets are not degenerate.
  EXPECT_GT(fits, kSets * 100u);
  EXPECT_LT(fits, kSets * 160u);
}

TEST(RecoverOriginsTest, LatticeSearchAgreesAtTheEdges) {
  constexpr uint64_t kFar = 987654321987;  // beyond the period
  std::mt19937_64 random(22);
  const auto from_pad = [](uint32_t origin,
                           std::initializer_list<uint64_t> offsets) {
    std::vector<ProbeByte> probes;
    for (uint64_t offset : offsets) {
      probes.push_back({.offset = offset, .byte = PadByteAt(origin, offset)});
    }
    return probes;
  };
  std::vector<std::vector<ProbeByte>> cases;
  for (uint32_t seed : kEdgeSeeds) {
    const uint32_t origin = PadOrigin(seed);
    // Adjacent offsets, in any order, from the start and far on.
    cases.push_back(from_pad(origin, {0, 1, 2}));
    cases.push_back(from_pad(origin, {2, 0, 1}));
    cases.push_back(from_pad(origin, {kFar, kFar + 1, kFar + 2}));
    cases.push_back(from_pad(origin, {kFar + 1, 5, kFar}));
    // Offset 0 with scattered ones.
    cases.push_back(from_pad(origin, {0, kFar, 123456789}));
    cases.push_back(from_pad(origin, {kFar, 0, 77}));
    // Offsets a period apart hold one state: two probes there fit as two
    // bytes would together with the third.
    cases.push_back(from_pad(origin, {9, 9 + kPadPeriod, kFar}));
    cases.push_back(from_pad(origin, {kFar, 31, kFar + 3 * kPadPeriod}));
    cases.push_back(from_pad(origin, {5, kFar, 5 + kPadPeriod + 1}));
  }
  // The extreme results: seed 127772 starts with the largest, 16807 * 127772;
  // the second result of seed 127773 (0x1F31D) is the smallest,
  // -2836 * 16807. Each probe in turn is the extreme one.
  for (const auto& [seed, offset] :
       {std::pair<uint32_t, uint64_t>{127772, 0},
        std::pair<uint32_t, uint64_t>{127773, 1}}) {
    const uint32_t origin = PadOrigin(seed);
    cases.push_back(from_pad(origin, {offset, kFar, 4242}));
    cases.push_back(from_pad(origin, {kFar, offset, 4242}));
    cases.push_back(from_pad(origin, {kFar, 4242, offset}));
    cases.push_back(from_pad(origin, {offset, offset + 1, offset + 2}));
    cases.push_back(from_pad(origin, {offset + kPadPeriod, kFar, offset}));
  }
  // States near either end of the range, at any probe.
  for (uint32_t state :
       {1u, 2u, 254u, 255u, 256u, kPadModulus - 1, kPadModulus - 2,
        kPadModulus - 255, 2147464004u, 2147464005u, kPadModulus - 47664652u}) {
    for (int at = 0; at < 3; ++at) {
      uint64_t offsets[3] = {random() % 1000000, kFar + random() % 1000,
                             random() % (uint64_t{1} << 40)};
      const uint32_t origin = OriginFromStateAfter(state, offsets[at]);
      cases.push_back(from_pad(origin, {offsets[0], offsets[1], offsets[2]}));
    }
  }
  // The bytes at the ends of the range, and the all-zero pad's.
  for (uint8_t byte : {0, 1, 128, 129, 253, 254}) {
    for (int i = 0; i < 4; ++i) {
      std::vector<ProbeByte> probes;
      for (int k = 0; k < 3; ++k) {
        probes.push_back(
            {.offset = random() % (uint64_t{1} << 40),
             .byte = k == i ? static_cast<uint8_t>(random() % 255) : byte});
      }
      cases.push_back(probes);
    }
  }
  // More than three probes: the fourth and later only filter.
  for (uint32_t seed : RandomSeeds(20, 23)) {
    cases.push_back(from_pad(PadOrigin(seed), {kFar, 3, 1000003, 8}));
    cases.push_back(from_pad(PadOrigin(seed), {40, 41, 42, 43, 44, 45, 46}));
  }
  cases.push_back({{.offset = 9, .byte = 40},
                   {.offset = 9, .byte = 40},
                   {.offset = 10, .byte = 3},
                   {.offset = 11, .byte = 99}});
  for (const auto& probes : cases) {
    const std::string what = Describe(probes);
    const auto by_lattice = RecoverOrigins(probes, kNoLimit);
    ASSERT_EQ(by_lattice, RecoverOriginsPlainly(probes, kNoLimit)) << what;
    for (uint32_t origin : by_lattice) {
      for (const ProbeByte& probe : probes) {
        ASSERT_EQ(PadByteAt(origin, probe.offset), probe.byte) << what;
      }
    }
  }
  // The pads behind the from_pad cases are among those found.
  for (uint32_t seed : kEdgeSeeds) {
    const auto probes = from_pad(PadOrigin(seed), {kFar + 1, 5, kFar});
    const auto found = RecoverOrigins(probes, kNoLimit);
    EXPECT_TRUE(std::binary_search(found.begin(), found.end(), PadOrigin(seed)))
        << seed;
  }
  // Zero bytes fit the all-zero pad, origin 0.
  const std::vector<ProbeByte> zeros = {{.offset = 3, .byte = 0},
                                        {.offset = kFar, .byte = 0},
                                        {.offset = 77777, .byte = 0}};
  const auto found = RecoverOrigins(zeros, kNoLimit);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0], 0u);
}

TEST(RecoverOriginsTest, LatticeSearchAtOnePlace) {
  // Three probes a period apart steer nothing: every state the byte allows
  // fits, some 8.4 million, and the limit ends the search.
  const std::vector<ProbeByte> same = {
      {.offset = 70, .byte = 12},
      {.offset = 70 + kPadPeriod, .byte = 12},
      {.offset = 70 + 5 * kPadPeriod, .byte = 12}};
  const auto found = RecoverOrigins(same, 1000);
  ASSERT_EQ(found.size(), 1000u);
  EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
  for (uint32_t origin : found) EXPECT_EQ(PadByteAt(origin, 70), 12) << origin;
  // Different bytes at one state fit nothing.
  for (size_t differs = 0; differs < 3; ++differs) {
    std::vector<ProbeByte> clash = same;
    clash[differs].byte = 13;
    EXPECT_TRUE(RecoverOrigins(clash, kNoLimit).empty()) << differs;
  }
}

TEST(RecoverOriginsTest, LatticeSearchStopsAtTheLimit) {
  std::mt19937_64 random(24);
  for (int set = 0; set < 20; ++set) {
    const uint32_t origin =
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
    std::vector<ProbeByte> probes;
    for (int i = 0; i < 3; ++i) {
      const uint64_t offset = random() % (uint64_t{1} << 40);
      probes.push_back({.offset = offset, .byte = PadByteAt(origin, offset)});
    }
    const auto all = RecoverOriginsPlainly(probes, kNoLimit);
    ASSERT_GT(all.size(), 60u);
    for (size_t limit : {size_t{1}, size_t{2}, size_t{17}, all.size() - 1,
                         all.size(), all.size() + 1}) {
      const auto some = RecoverOrigins(probes, limit);
      EXPECT_EQ(some.size(), std::min(limit, all.size())) << limit;
      EXPECT_TRUE(std::is_sorted(some.begin(), some.end()));
      EXPECT_TRUE(
          std::includes(all.begin(), all.end(), some.begin(), some.end()))
          << limit;
      EXPECT_TRUE(std::adjacent_find(some.begin(), some.end()) == some.end());
    }
    EXPECT_TRUE(RecoverOrigins(probes, 0).empty());
  }
}

}  // namespace
}  // namespace mkpad
