#include "pad/pad_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pad/pad_generator_fill.h"
#include "pad/pad_generator_math.h"
#include "test_labels.h"

namespace mkpad {
namespace {

constexpr uint32_t kM = 0x7FFFFFFF;

// 255 never occurs in a pad, so a byte left unwritten shows up.
constexpr uint8_t kUnwritten = 255;

std::vector<uint8_t> Reference(uint32_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  GeneratePadReference(seed, bytes);
  return bytes;
}

// A seed whose pad starts byte `position` from state `target` (< m): its
// first state is target * a^-position mod m, and a^-p = a^(m - 1 - p) since
// a^(m - 1) = 1 mod m.
uint32_t SeedReaching(uint32_t target, uint32_t position) {
  return PadCorrectedValue(AdvancePadState(target, kM - 1 - position));
}

// Seeds of every class: ordinary, bit 31 set, the ones whose correction
// lands on or above m, and the three that give all zeros.
constexpr uint32_t kSeedClasses[] = {
    1,          2,          0x0001F31D, 0x12345678, 0x7FFFFFFE,
    0x80000000, 0x80000001, 0x80000002, 0xFFFFFFFF, 0xC0FFEE00,
    0,          0x7FFFFFFF, 0x0001F31C, 0x0001F31E, 0x7FFFFFFD};

struct WorkedExample {
  uint32_t seed;
  std::array<uint8_t, 8> first_bytes;
};

constexpr WorkedExample kWorkedExamples[] = {
    {0x00000001, {232, 19, 158, 38, 175, 197, 114, 68}},
    {0x80000000, {232, 19, 158, 38, 175, 197, 114, 68}},
    {0x0001F31D, {225, 204, 244, 23, 84, 67, 85, 224}},
    {0xFFFFFFFF, {24, 108, 224, 89, 207, 185, 13, 59}},
    {0x12345678, {202, 30, 187, 3, 192, 45, 37, 191}},
    {0x00000000, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x7FFFFFFF, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x80000001, {0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(PadGeneratorReferenceTest, WorkedExamples) {
  for (const WorkedExample& example : kWorkedExamples) {
    SCOPED_TRACE(example.seed);
    const std::vector<uint8_t> bytes = Reference(example.seed, 8);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.end(), example.first_bytes.begin()));
  }
}

TEST(PadGeneratorReferenceTest, SeedOneFacts) {
  const std::vector<uint8_t> bytes = Reference(1, 1 << 20);
  EXPECT_EQ(bytes[9999], 220);
  EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), uint64_t{0}),
            133152815u);
  std::array<bool, 256> seen{};
  for (uint8_t byte : bytes) seen[byte] = true;
  EXPECT_FALSE(seen[255]);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 255);
}

TEST(AdvancePadStateTest, KnownStates) {
  EXPECT_EQ(AdvancePadState(1, 10000), 1043618065u);
  // The first four uncorrected values from seed 0x1F31D, two of them
  // negative.
  EXPECT_EQ(AdvancePadState(0x1F31D, 1), 0xFFFFF4ECu);
  EXPECT_EQ(AdvancePadState(0x1F31D, 2), 0xFD28B1F4u);
  EXPECT_EQ(AdvancePadState(0x1F31D, 3), 0x7ABB08B6u);
  EXPECT_EQ(AdvancePadState(0x1F31D, 4), 0x0D3923ADu);
  // Zero steps leave any state as it is, even one never corrected.
  for (uint32_t seed : kSeedClasses) EXPECT_EQ(AdvancePadState(seed, 0), seed);
}

TEST(AdvancePadStateTest, MatchesSteppingTheReference) {
  std::vector<uint32_t> starts(std::begin(kSeedClasses),
                               std::end(kSeedClasses));
  // States the reference itself holds: negative values among them.
  starts.insert(starts.end(), {0xFFFFF4EC, 0xFD28B1F4, 0xFD28B1F5});
  std::mt19937 rng(20240601);
  for (int i = 0; i < 40; ++i) starts.push_back(rng());
  for (uint32_t start : starts) {
    SCOPED_TRACE(start);
    uint32_t state = start;
    for (uint64_t steps = 1; steps <= 3000; ++steps) {
      NextPadByte(state);
      ASSERT_EQ(AdvancePadState(start, steps), state) << steps;
    }
  }
}

TEST(AdvancePadStateTest, LongJumpsCompose) {
  // Steps far beyond what stepping can check: a jump of i then j equals one
  // of i + j, and the sequence repeats after m - 1 steps.
  const uint64_t kLengths[] = {
      1,  2,          10000,      kM - 2,    kM - 1,
      kM, 1ull << 32, 1ull << 40, ~0ull / 3, (1ull << 63) + 12345};
  for (uint32_t seed : {1u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u}) {
    for (uint64_t i : kLengths) {
      for (uint64_t j : kLengths) {
        if (i > ~0ull - j) continue;
        SCOPED_TRACE(testing::Message() << seed << " " << i << " " << j);
        EXPECT_EQ(AdvancePadState(AdvancePadState(seed, i), j),
                  AdvancePadState(seed, i + j));
      }
    }
    EXPECT_EQ(AdvancePadState(seed, kM - 1 + 5), AdvancePadState(seed, 5));
  }
  for (uint32_t zero_seed : {0u, 0x7FFFFFFFu, 0x80000001u}) {
    EXPECT_EQ(AdvancePadState(zero_seed, 1ull << 40), 0u);
  }
}

// The exact division every path relies on. Both sides only grow with x, so
// agreeing on both sides of every multiple of q proves them equal on all
// x < 2^31.
TEST(PadMathTest, QuotientMagicIsExactBelowTwoToThe31) {
  for (uint32_t j = 1; j <= 16807; ++j) {
    const uint32_t multiple = j * kPadQuotient;
    ASSERT_EQ(PadQuotientOf(multiple - 1), j - 1);
    ASSERT_EQ(PadQuotientOf(multiple), j);
  }
  EXPECT_EQ(PadQuotientOf(0), 0u);
  EXPECT_EQ(PadQuotientOf(0x7FFFFFFF), 0x7FFFFFFFu / kPadQuotient);
}

// Schrage's value is negative exactly when (x mod q) * m < x * r, and the
// form a * x - m * (x div q) is his value to the bit.
TEST(PadMathTest, UncorrectedValueAndItsSign) {
  std::vector<uint32_t> xs = {0, 1, kM - 1, kM};
  for (uint32_t j = 1; j <= 16807; j += 7) {
    const uint32_t base = j * kPadQuotient;
    // Around the multiple of q and around where the sign flips.
    const uint32_t flip =
        base + static_cast<uint32_t>(uint64_t{base} * kPadRemainder / kM);
    for (uint32_t x : {base - 1, base, base + 1, flip - 1, flip, flip + 1}) {
      if (x < kM) xs.push_back(x);
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) xs.push_back(rng() % kM);
  int negatives = 0;
  for (uint32_t x : xs) {
    SCOPED_TRACE(x);
    const uint32_t hi = x / kPadQuotient;
    const uint32_t lo = x % kPadQuotient;
    const uint32_t schrage = kPadMultiplier * lo - kPadRemainder * hi;
    ASSERT_EQ(PadUncorrectedValue(x), schrage);
    const bool negative = static_cast<int32_t>(schrage) < 0;
    ASSERT_EQ(negative, uint64_t{lo} * kM < uint64_t{x} * kPadRemainder);
    negatives += negative;
  }
  EXPECT_GT(negatives, 100);
}

// A path at one of the widths some build ships: this build's own, or the
// other x86 build's (x86-64 ships 8 scalar lanes, 4 vector groups and 8 for
// AVX-512, 32-bit x86 4 lanes and 2 groups); for AVX-512, with or without
// VNNI.
struct PathAtWidth {
  PadPath path;
  int width;     // scalar lanes or vector groups; 0 for the reference loop
  PadFill fill;  // nullptr for the reference loop
  PadMatch match = nullptr;  // the vector paths' fused compare
  bool vnni = false;
};

// Every built path at every shipped width.
std::vector<PathAtWidth> BuiltPathsAtEveryWidth() {
  std::vector<PathAtWidth> paths = {
      {PadPath::kReference, 0, nullptr},
      {PadPath::kPortable, 4, FillPadPortable<4>},
      {PadPath::kPortable, 8, FillPadPortable<8>},
  };
#if defined(__x86_64__) || defined(__i386__)
  paths.insert(paths.end(),
               {
                   {PadPath::kSse2, 2, FillPadSse2<2>, MatchPadSse2<2>},
                   {PadPath::kSse2, 4, FillPadSse2<4>, MatchPadSse2<4>},
                   {PadPath::kAvx2, 2, FillPadAvx2<2>, MatchPadAvx2<2>},
                   {PadPath::kAvx2, 4, FillPadAvx2<4>, MatchPadAvx2<4>},
                   {PadPath::kAvx512, 2, FillPadAvx512<2>, MatchPadAvx512<2>},
                   {PadPath::kAvx512, 8, FillPadAvx512<8>, MatchPadAvx512<8>},
                   {PadPath::kAvx512, 2, FillPadAvx512Vnni<2>,
                    MatchPadAvx512Vnni<2>, true},
                   {PadPath::kAvx512, 8, FillPadAvx512Vnni<8>,
                    MatchPadAvx512Vnni<8>, true},
               });
#endif
  return paths;
}

// The width GeneratePadOnPath uses for `path` in this build.
int WidthHere(PadPath path) {
  switch (path) {
    case PadPath::kReference:
      return 0;
    case PadPath::kPortable:
      return kPadPortableLanes;
    case PadPath::kAvx512:
      return kPadAvx512Groups;
    default:
      return kPadVectorGroups;
  }
}

std::string NameOf(const PathAtWidth& entry) {
  std::string name = PadPathName(entry.path);
  if (entry.path == PadPath::kReference) return name;
  // Appended piece by piece: "_" + std::string trips GCC 12's -Wrestrict.
  name += '_';
  name += std::to_string(entry.width);
  name += entry.path == PadPath::kPortable ? "_lanes" : "_groups";
  if (entry.vnni) name += "_vnni";
  return name;
}

TEST(PadPathsTest, ReferenceAndPortableAreAlwaysThereAndTheFastestIsLast) {
  const std::vector<PadPath> paths = SupportedPadPaths();
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], PadPath::kReference);
  EXPECT_EQ(paths[1], PadPath::kPortable);
  EXPECT_EQ(paths.back(), FastestPadPath());
  for (PadPath path : kAllPadPaths) {
    SCOPED_TRACE(PadPathName(path));
    const bool supported =
        std::find(paths.begin(), paths.end(), path) != paths.end();
    EXPECT_EQ(PadPathSupported(path), supported);
    EXPECT_EQ(PadPathUnavailableReason(path) == nullptr, supported);
    EXPECT_TRUE(PadPathBuilt(path) || !supported);
  }
}

// Whether GeneratePadOnPath makes `entry`'s bytes the way it names: at this
// build's width and, for AVX-512, with VNNI exactly where the processor has
// it.
bool RunsOnPath(const PathAtWidth& entry) {
  return entry.width == WidthHere(entry.path) &&
         (entry.path != PadPath::kAvx512 || entry.vnni == PadAvx512UsesVnni());
}

// A path added to the build must join the tests below.
TEST(PadPathsTest, EveryBuiltPathIsTestedAtThisBuildsWidth) {
  const std::vector<PathAtWidth> tested = BuiltPathsAtEveryWidth();
  for (PadPath path : kAllPadPaths) {
    SCOPED_TRACE(PadPathName(path));
    const bool tested_here =
        std::any_of(tested.begin(), tested.end(), [path](const auto& entry) {
          return entry.path == path && RunsOnPath(entry);
        });
    EXPECT_EQ(tested_here, PadPathBuilt(path));
  }
}

// One body for every built path at every shipped width; the processor may
// lack some of them.
class PadPathTest : public testing::TestWithParam<PathAtWidth> {
 protected:
  void SetUp() override {
    if (const char* reason = PadPathUnavailableReason(GetParam().path)) {
      GTEST_SKIP() << PadPathName(GetParam().path) << ": " << reason;
    }
    if (GetParam().vnni && !PadAvx512UsesVnni()) {
      GTEST_SKIP() << "this processor lacks AVX-512 VNNI";
    }
  }

  // What GeneratePadOnPath makes here goes through it, as a run does; the
  // other build's width, and AVX-512 with VNNI or without where the
  // processor decides otherwise, call their fill directly.
  static std::vector<uint8_t> OnPath(const PathAtWidth& entry, uint32_t seed,
                                     size_t size) {
    std::vector<uint8_t> bytes(size, kUnwritten);
    if (RunsOnPath(entry)) {
      GeneratePadOnPath(entry.path, seed, bytes);
    } else if (size != 0) {
      entry.fill(PadStateOfSeed(seed), bytes.data(), size);
    }
    return bytes;
  }
};

TEST_P(PadPathTest, WorkedExamples) {
  for (const WorkedExample& example : kWorkedExamples) {
    SCOPED_TRACE(example.seed);
    // Long enough to pass through the vector loop, not only its tail.
    const std::vector<uint8_t> bytes = OnPath(GetParam(), example.seed, 4096);
    EXPECT_TRUE(std::equal(example.first_bytes.begin(),
                           example.first_bytes.end(), bytes.begin()));
    EXPECT_EQ(bytes, Reference(example.seed, 4096));
  }
}

// Every count up to past two of the largest blocks (512 bytes), so each
// split between vector blocks, lanes and the scalar tail is met.
TEST_P(PadPathTest, EveryCountUpToAThousandForEachSeedClass) {
  for (uint32_t seed : kSeedClasses) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> full = Reference(seed, 1100);
    for (size_t size = 0; size <= full.size(); ++size) {
      const std::vector<uint8_t> bytes = OnPath(GetParam(), seed, size);
      ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), full.begin()))
          << "size " << size;
    }
  }
}

TEST_P(PadPathTest, RandomSeedsAndCounts) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 200; ++i) {
    const uint32_t seed = rng();
    const size_t size = rng() % 70000;
    SCOPED_TRACE(testing::Message() << seed << " " << size);
    ASSERT_EQ(OnPath(GetParam(), seed, size), Reference(seed, size));
  }
}

// States at the edges of Schrage's arithmetic, placed at every position of
// the first blocks so each lane of each vector starts from or meets them.
TEST_P(PadPathTest, EdgeStatesInEveryLane) {
  const uint32_t kTargets[] = {
      1,
      kM - 1,
      kPadQuotient - 1,
      kPadQuotient,
      16807 * kPadQuotient - 1,  // largest hi, largest lo
      16807 * kPadQuotient,      // largest hi, lo = 0: t = -r * hi
      16807 * kPadQuotient + kPadRemainder - 1,
      2099818995,  // follows the most negative t, -47,664,652
  };
  for (uint32_t target : kTargets) {
    for (uint32_t position = 0; position < 520; ++position) {
      const uint32_t seed = SeedReaching(target, position);
      SCOPED_TRACE(testing::Message() << target << " at " << position);
      ASSERT_EQ(AdvancePadState(seed, position + 1),
                PadUncorrectedValue(target));
      ASSERT_EQ(OnPath(GetParam(), seed, 1024), Reference(seed, 1024));
    }
  }
}

// A shorter pad is the start of a longer one, whatever the two counts.
TEST_P(PadPathTest, ShorterPadIsAPrefix) {
  const size_t kSizes[] = {1,   100, 127, 128,  129,  255,   256,  257,
                           511, 512, 513, 1000, 4095, 65536, 65599};
  for (uint32_t seed : {1u, 0xDEADBEEFu}) {
    const std::vector<uint8_t> longest = OnPath(GetParam(), seed, 100000);
    for (size_t size : kSizes) {
      const std::vector<uint8_t> bytes = OnPath(GetParam(), seed, size);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), longest.begin()))
          << size;
    }
  }
}

// The compare made as the bytes are made: true for the pad's own bytes at
// every split between blocks, lanes and the tail, false for any one bit
// changed, wherever it falls.
TEST_P(PadPathTest, MatchesExactlyThePadsOwnBytes) {
  const PathAtWidth& entry = GetParam();
  const auto matches = [&entry](uint32_t seed,
                                const std::vector<uint8_t>& bytes) {
    if (!RunsOnPath(entry) && entry.match != nullptr) {
      return bytes.empty() ||
             entry.match(PadStateOfSeed(seed), bytes.data(), bytes.size());
    }
    return PadMatchesOnPath(entry.path, seed, bytes);
  };
  const size_t kSizes[] = {0,   1,   7,   127, 128,  129,  255,   256,
                           257, 511, 512, 513, 1000, 4173, 65536, 70001};
  for (uint32_t seed : {1u, 0xDEADBEEFu, 0x80000000u}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << seed << " " << size);
      std::vector<uint8_t> bytes = Reference(seed, size);
      ASSERT_TRUE(matches(seed, bytes));
      if (size == 0) continue;
      for (size_t at : {size_t{0}, size / 3, size - size % 512 / 2, size - 1}) {
        if (at >= size) continue;
        for (uint8_t bit : {0x01, 0x80}) {
          bytes[at] ^= bit;
          EXPECT_FALSE(matches(seed, bytes))
              << "bit " << int{bit} << " at " << at;
          bytes[at] ^= bit;
        }
      }
      // The next seed's bytes, or the pad's from one byte on, do not match.
      EXPECT_EQ(matches(seed + 1, bytes), Reference(seed + 1, size) == bytes);
      if (size > 1) {
        const std::vector<uint8_t> later(bytes.begin() + 1, bytes.end());
        EXPECT_FALSE(matches(seed, later));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, PadPathTest,
                         testing::ValuesIn(BuiltPathsAtEveryWidth()),
                         [](const testing::TestParamInfo<PathAtWidth>& info) {
                           return NameOf(info.param);
                         });

// Pieces are made at this build's width only.
class PadPathChunksTest : public testing::TestWithParam<PadPath> {
 protected:
  void SetUp() override {
    if (const char* reason = PadPathUnavailableReason(GetParam())) {
      GTEST_SKIP() << PadPathName(GetParam()) << ": " << reason;
    }
  }
};

// Pieces made apart, as the write path's are, each from the jump-ahead state
// of its start; any number of pieces, sizes that do and do not divide evenly,
// and more pieces than bytes. The seeds whose first x is 2^32 - 1 and m must
// be reduced before any jump.
TEST_P(PadPathChunksTest, ChunksMatchTheReference) {
  const size_t kSizes[] = {0, 1, 63, 64, 65, 1000, 4097, (1 << 20) + 3};
  for (uint32_t seed : {1u, 0x9E3779B9u, 0x80000000u, 0x7FFFFFFFu}) {
    for (unsigned chunks : {1u, 2u, 3u, 7u, 64u}) {
      for (size_t size : kSizes) {
        SCOPED_TRACE(testing::Message()
                     << seed << ": " << chunks << " pieces of " << size);
        std::vector<uint8_t> bytes(size, kUnwritten);
        const size_t piece = std::max<size_t>((size + chunks - 1) / chunks, 1);
        for (size_t begin = 0; begin < size; begin += piece) {
          GeneratePadOnPath(
              GetParam(), AdvancePadState(seed, begin),
              std::span(bytes).subspan(begin, std::min(piece, size - begin)));
        }
        ASSERT_EQ(bytes, Reference(seed, size));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BuiltPaths, PadPathChunksTest, testing::ValuesIn([] {
                           std::vector<PadPath> built;
                           std::copy_if(
                               std::begin(kAllPadPaths), std::end(kAllPadPaths),
                               std::back_inserter(built), PadPathBuilt);
                           return built;
                         }()),
                         [](const testing::TestParamInfo<PadPath>& info) {
                           return std::string(PadPathName(info.param));
                         });

// The forcing variable's values: the fastest path when unset or empty, a
// runnable path by its exact name, and a refusal naming the value for
// anything else. Which known paths are refused depends on the processor.
TEST(ChoosePadPathTest, ForcedValues) {
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    const PadPathChoice choice = ChoosePadPath(unset);
    EXPECT_EQ(choice.path, FastestPadPath());
    EXPECT_EQ(choice.refusal, "");
  }
  for (PadPath path : kAllPadPaths) {
    SCOPED_TRACE(PadPathName(path));
    const PadPathChoice choice = ChoosePadPath(PadPathName(path));
    if (const char* reason = PadPathUnavailableReason(path)) {
      EXPECT_EQ(choice.refusal, std::string("MKPAD_GENERATOR_PATH=") +
                                    PadPathName(path) + ": " + reason);
    } else {
      EXPECT_EQ(choice.path, path);
      EXPECT_EQ(choice.refusal, "");
    }
  }
  // Every path by name, slowest first, built or not.
  std::string known;
  for (PadPath path : kAllPadPaths) {
    known += std::string(known.empty() ? "" : ", ") + PadPathName(path);
  }
  for (const char* unknown :
       {"AVX2", "avx", "sse2 ", " portable", "fastest", "scalar", "avx512bw"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(ChoosePadPath(unknown).refusal,
              std::string("MKPAD_GENERATOR_PATH=") + unknown +
                  ": unknown path (known: " + known + ")");
  }
}

// Under a forced run (tests/run_forced_paths.sh) this shows the variable
// reached the dispatcher.
TEST(ChoosePadPathTest, ChosenPathFollowsTheEnvironment) {
  const char* forced = std::getenv(kForcedPadPathVariable);
  if (forced != nullptr && *forced != '\0') {
    EXPECT_STREQ(PadPathName(ChosenPadPath()), forced);
  } else {
    EXPECT_EQ(ChosenPadPath(), FastestPadPath());
  }
}
MKPAD_TEST_LABELS(ChoosePadPathTest, ChosenPathFollowsTheEnvironment,
                  "per-path");

// The path a program's start-up names is the one GeneratePad and
// PadMatches then run: an unrunnable one runs as the portable path. Every
// path makes the same bytes, so the runs counted per path show which ran.
TEST(ChoosePadPathTest, UsePadPathSetsThePathThatRuns) {
  const PadPath at_start = ChosenPadPath();
  const std::vector<uint8_t> reference = Reference(0x12345678, 5000);
  for (PadPath path : kAllPadPaths) {
    SCOPED_TRACE(PadPathName(path));
    UsePadPath(path);
    EXPECT_EQ(ChosenPadPath(), path);
    const PadPath runs = PadPathSupported(path) ? path : PadPath::kPortable;
    std::array<uint64_t, std::size(kAllPadPaths)> before{};
    for (PadPath other : kAllPadPaths) {
      before[static_cast<size_t>(other)] = PadPathRunsOnThisThread(other);
    }
    std::vector<uint8_t> bytes(reference.size(), kUnwritten);
    GeneratePad(0x12345678, bytes);
    EXPECT_EQ(bytes, reference);
    EXPECT_TRUE(PadMatches(0x12345678, reference));
    for (PadPath other : kAllPadPaths) {
      SCOPED_TRACE(PadPathName(other));
      EXPECT_EQ(PadPathRunsOnThisThread(other),
                before[static_cast<size_t>(other)] + (other == runs ? 2 : 0));
    }
  }
  UsePadPath(at_start);
  EXPECT_EQ(ChosenPadPath(), at_start);
}

void PrintTo(const PathAtWidth& entry, std::ostream* os) {
  *os << NameOf(entry);
}

}  // namespace

// Names the path in test failure messages.
void PrintTo(PadPath path, std::ostream* os) { *os << PadPathName(path); }

}  // namespace mkpad
