#include "check/pad_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "check/report_text.h"
#include "pad/pad_generator.h"
#include "pad_fixtures.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using fixtures::kEdgeSeeds;
using fixtures::Pad;
using fixtures::RandomSeeds;

PadReport Check(std::vector<uint8_t> bytes) {
  MemoryByteSource source(std::move(bytes));
  return CheckPad(source);
}

TEST(CheckPadTest, EveryPadIsIntact) {
  const size_t sizes[] = {12, 13, 255, 4096, (64 << 10) + 1, (3 << 20) + 5};
  std::mt19937 random(9);
  std::vector<uint32_t> seeds(std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  const auto more = RandomSeeds(30, 10);
  seeds.insert(seeds.end(), more.begin(), more.end());
  for (size_t i = 0; i < seeds.size(); ++i) {
    const uint32_t seed = seeds[i];
    const size_t size = i < std::size(sizes) ? sizes[i] : 12 + random() % 5000;
    const PadReport report = Check(Pad(seed, size));
    EXPECT_EQ(report.size, size);
    if (PadOrigin(seed) == 0) {
      // Their pads are all zeros: see ZeroFilledIsNoVerdictOfIntact.
      EXPECT_EQ(report.status, PadStatus::kZeroFilled) << seed;
      continue;
    }
    EXPECT_EQ(report.status, PadStatus::kIntact) << seed << ", " << size;
    EXPECT_EQ(report.origin, PadOrigin(seed)) << seed;
  }
}
MKPAD_TEST_LABELS(CheckPadTest, EveryPadIsIntact, "threads");

struct Damage {
  uint64_t offset;
  uint64_t length;
};

TEST(CheckPadTest, CountsDamageWherever) {
  struct Case {
    const char* what;
    size_t size;
    std::vector<Damage> damage;
    uint64_t differing;
    uint64_t first;
  };
  const size_t big = (2 << 20) + 100;  // spans several read blocks
  const Case cases[] = {
      {"first byte", 1000, {{0, 1}}, 1, 0},
      {"whole first window", 1000, {{0, 12}}, 12, 0},
      {"middle", big, {{big / 2, 3}}, 3, big / 2},
      {"last byte", big, {{big - 1, 1}}, 1, big - 1},
      {"several places",
       big,
       {{5, 1}, {70000, 2}, {1 << 20, 1}, {big - 2, 2}},
       6,
       5},
      {"just under half", 1000, {{0, 499}}, 499, 0},
      {"every tenth byte after the start",
       1000,
       {{100, 1},
        {110, 1},
        {120, 1},
        {130, 1},
        {140, 1},
        {150, 1},
        {160, 1},
        {170, 1}},
       8,
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = Pad(0x2468ACE0, c.size);
    for (const Damage& d : c.damage) {
      for (uint64_t i = d.offset; i < d.offset + d.length; ++i)
        bytes[i] ^= 0x5A;
    }
    const PadReport report = Check(bytes);
    EXPECT_EQ(report.status, PadStatus::kDamaged);
    EXPECT_EQ(report.size, c.size);
    EXPECT_EQ(report.differing_bytes, c.differing);
    EXPECT_EQ(report.first_difference, c.first);
    EXPECT_EQ(report.origin, PadOrigin(0x2468ACE0));
  }
}
MKPAD_TEST_LABELS(CheckPadTest, CountsDamageWherever, "threads");

// A byte of the same pad made to differ, and never 255 (which would give
// itself away).
uint8_t Changed(uint8_t byte) {
  return static_cast<uint8_t>((byte + 128) % 255);
}

TEST(CheckPadTest, FindsThePadHoweverTheDamageIsSpread) {
  const uint32_t seed = 0x2468ACE0;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t differing;
    uint64_t first;
  };
  std::vector<Case> cases;

  // One byte changed in each 12-byte stretch at 64 evenly spread offsets.
  auto bytes = Pad(seed, 100000);
  const uint64_t last_window = bytes.size() - kIdentifyingBytes;
  for (uint64_t i = 0; i < 64; ++i) {
    const uint64_t window = i < 63 ? i * (last_window / 63) : last_window;
    bytes[window + 6] = Changed(bytes[window + 6]);
  }
  cases.push_back({"a byte in each of 64 spread stretches", bytes, 64, 6});

  // The first 35% replaced by pieces of nine other pads; 65% intact.
  bytes = Pad(seed, 100000);
  const auto original = bytes;
  for (size_t piece = 0; piece < 9; ++piece) {
    const size_t from = piece * 35000 / 9;
    const size_t to = (piece + 1) * 35000 / 9;
    const auto other =
        Pad(0x1000 + 77 * static_cast<uint32_t>(piece), to - from);
    std::copy(other.begin(), other.end(), bytes.begin() + from);
  }
  uint64_t differing = 0;
  uint64_t first = UINT64_MAX;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == original[i]) continue;
    ++differing;
    first = std::min<uint64_t>(first, i);
  }
  // About one byte in 255 of the others happens to match.
  ASSERT_GT(differing, 34700u);
  cases.push_back(
      {"the first 35% from nine other pads", bytes, differing, first});

  // Every 12th byte changed: no 12 intact bytes in a row anywhere.
  bytes = Pad(seed, 100000);
  for (size_t i = 11; i < bytes.size(); i += 12) bytes[i] = Changed(bytes[i]);
  cases.push_back({"every 12th byte", bytes, 8333, 11});

  // 40% of 1 MiB changed at random places.
  bytes = Pad(seed, 1 << 20);
  std::vector<uint32_t> places(bytes.size());
  std::iota(places.begin(), places.end(), 0u);
  std::shuffle(places.begin(), places.end(), std::mt19937(15));
  places.resize(bytes.size() * 2 / 5);
  for (uint32_t place : places) bytes[place] = Changed(bytes[place]);
  cases.push_back({"40% at random places", bytes, places.size(),
                   *std::min_element(places.begin(), places.end())});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadReport report = Check(c.bytes);
    EXPECT_EQ(report.status, PadStatus::kDamaged);
    EXPECT_EQ(report.size, c.bytes.size());
    EXPECT_EQ(report.differing_bytes, c.differing);
    EXPECT_EQ(report.first_difference, c.first);
    EXPECT_EQ(report.origin, PadOrigin(seed));
  }
}
MKPAD_TEST_LABELS(CheckPadTest, FindsThePadHoweverTheDamageIsSpread, "threads");

TEST(CheckPadTest, FindsEveryPlacementOfABareMajority) {
  // The file on which the search is weakest, by the figures it is built on:
  // try every choice of which of its bytes are the pad's.
  const SearchWorstCase worst = WorstSearchCase();
  ASSERT_LE(worst.size, 20u) << "every placement is tried: 2^size of them";
  const uint32_t seed = 0x31415926;
  const auto pad = Pad(seed, worst.size);
  uint64_t placements = 0;
  for (uint32_t intact = 0; intact < (1u << worst.size); ++intact) {
    if (static_cast<uint64_t>(std::popcount(intact)) != worst.pad_bytes) {
      continue;
    }
    ++placements;
    auto bytes = pad;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!(intact >> i & 1)) bytes[i] = Changed(bytes[i]);
    }
    const PadReport report = Check(bytes);
    ASSERT_EQ(report.status, PadStatus::kDamaged) << intact;
    EXPECT_EQ(report.differing_bytes, worst.size - worst.pad_bytes) << intact;
    EXPECT_EQ(report.first_difference,
              static_cast<uint64_t>(std::countr_one(intact)))
        << intact;
    EXPECT_EQ(report.origin, PadOrigin(seed)) << intact;
  }
  // size choose pad_bytes.
  uint64_t choices = 1;
  for (uint64_t i = 0; i < worst.pad_bytes; ++i) {
    choices = choices * (worst.size - i) / (i + 1);
  }
  EXPECT_EQ(placements, choices);
}
MKPAD_TEST_LABELS(CheckPadTest, FindsEveryPlacementOfABareMajority, "threads",
                  "long");

TEST(CheckPadTest, FindsOneBadByteAnywhereInAShortPad) {
  for (size_t size : {kIdentifyingBytes, 2 * kIdentifyingBytes - 1}) {
    const auto pad = Pad(0x31415926, size);
    for (size_t i = 0; i < pad.size(); ++i) {
      for (uint8_t bad : {uint8_t(pad[i] ^ 1), uint8_t{255}}) {
        auto bytes = pad;
        bytes[i] = bad;
        const PadReport report = Check(bytes);
        EXPECT_EQ(report.status, PadStatus::kDamaged) << size << ", " << i;
        EXPECT_EQ(report.differing_bytes, 1u) << size << ", " << i;
        EXPECT_EQ(report.first_difference, i);
        EXPECT_EQ(report.origin, PadOrigin(0x31415926)) << size << ", " << i;
      }
    }
  }
}
MKPAD_TEST_LABELS(CheckPadTest, FindsOneBadByteAnywhereInAShortPad, "threads");

// With the constants the search runs on, a file more than half of which is
// one pad's goes unfound less than once in a billion, whatever its size.
TEST(CheckPadTest, SearchMissesOnceInMoreThanABillionAtWorst) {
  const SearchWorstCase worst = WorstSearchCase();
  EXPECT_LT(worst.miss, 1e-9);
  EXPECT_GE(worst.size, kIdentifyingBytes);
  EXPECT_GT(2 * worst.pad_bytes, worst.size);
  EXPECT_EQ(worst.miss, MissProbability(worst.size, worst.pad_bytes));
  // No other size and no larger share does worse, far past the sizes the
  // worst case is sought among too.
  std::vector<uint64_t> sizes;
  for (uint64_t size = kIdentifyingBytes; size < 1000; ++size) {
    sizes.push_back(size);
  }
  sizes.insert(sizes.end(),
               {uint64_t{1} << 20, (uint64_t{1} << 31) - 1, uint64_t{1} << 40});
  for (uint64_t size : sizes) {
    for (uint64_t pad_bytes :
         {size / 2 + 1, size / 2 + 2, size * 3 / 4, size - 1, size}) {
      SCOPED_TRACE(testing::Message() << pad_bytes << " of " << size);
      EXPECT_LE(MissProbability(size, pad_bytes), worst.miss);
    }
  }
}

// The bounds of the figure: a whole pad is never missed, and a file with
// fewer pad bytes than an attempt names always is.
TEST(CheckPadTest, MissProbabilityAtItsBounds) {
  const struct {
    uint64_t size;
    uint64_t pad_bytes;
    double miss;
  } kCases[] = {
      {kIdentifyingBytes, kIdentifyingBytes, 0.0},
      {uint64_t{1} << 31, uint64_t{1} << 31, 0.0},
      {kIdentifyingBytes, kNamingBytes - 1, 1.0},
      {uint64_t{1} << 31, 0, 1.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pad_bytes << " of " << c.size);
    EXPECT_EQ(MissProbability(c.size, c.pad_bytes), c.miss);
  }
}

TEST(CheckPadTest, AppendedBytesDiffer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> appended;
    PadStatus status;
  };
  const Case cases[] = {
      {"a few", std::vector<uint8_t>(10, 255), PadStatus::kDamaged},
      {"the start of the same pad", Pad(0x0BADF00D, 300), PadStatus::kDamaged},
      // No pad has a byte 255, so none of these can match by chance.
      {"one short of the pad's own length", std::vector<uint8_t>(999, 255),
       PadStatus::kDamaged},
      // Half the file is one run of the pad: a tenth would do.
      {"as many as the pad", std::vector<uint8_t>(1000, 255),
       PadStatus::kDamaged},
  };
  const auto continued = Pad(0x0BADF00D, 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = Pad(0x0BADF00D, 1000);
    bytes.insert(bytes.end(), c.appended.begin(), c.appended.end());
    const PadReport report = Check(bytes);
    EXPECT_EQ(report.status, c.status);
    if (c.status != PadStatus::kDamaged) continue;
    // Only appended bytes that happen to continue the sequence go unseen.
    const auto differing = static_cast<uint64_t>(std::inner_product(
        c.appended.begin(), c.appended.end(), continued.begin() + 1000,
        uint64_t{0}, std::plus<>(), std::not_equal_to<>()));
    EXPECT_EQ(report.differing_bytes, differing);
    EXPECT_GE(report.first_difference, 1000u);
    EXPECT_EQ(report.origin, PadOrigin(0x0BADF00D));
  }
}

TEST(CheckPadTest, TellsWhatIsNoPad) {
  std::mt19937 random(11);
  std::vector<uint8_t> noise(100000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  const std::string text =
      "People make pad files to fill media and test transfers.\n";
  std::vector<uint8_t> zero_run = noise;
  std::fill_n(zero_run.begin(), kIdentifyingBytes, 0);  // fits the zero pad
  std::fill_n(zero_run.begin() + 50000, kIdentifyingBytes, 0);
  // 9,900 bytes of a pad: short of the tenth that makes it a damaged pad
  // (see ExplainsFile), which DamagedOrNotByTheTenthInRuns covers.
  auto pad_in_noise = noise;
  const auto pad_run = Pad(77, 60000);
  std::copy_n(pad_run.begin() + 50000, 9900, pad_in_noise.begin() + 50000);
  // Exactly half zeros: the zero pad must not explain it by a chance zero
  // elsewhere.
  auto half_zero = std::vector<uint8_t>(1000, 0);
  std::fill_n(half_zero.begin(), 500, 200);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PadStatus status;
  };
  const Case cases[] = {
      {"random bytes below 255", noise, PadStatus::kNotPad},
      {"text", {text.begin(), text.end()}, PadStatus::kNotPad},
      {"all 255", std::vector<uint8_t>(5000, 255), PadStatus::kNotPad},
      {"runs of zeros in noise", zero_run, PadStatus::kNotPad},
      {"a pad run in less than a tenth of noise", pad_in_noise,
       PadStatus::kNotPad},
      {"half zeros", half_zero, PadStatus::kNotPad},
      {"empty", {}, PadStatus::kEmpty},
      {"11 bytes of text",
       {text.begin(), text.begin() + 11},
       PadStatus::kNotPad},
      {"short with a 255", {1, 2, 255}, PadStatus::kNotPad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadReport report = Check(c.bytes);
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.size, c.bytes.size());
  }
}
MKPAD_TEST_LABELS(CheckPadTest, TellsWhatIsNoPad, "threads");

TEST(CheckPadTest, ShortPadsAreNeverCalledIntact) {
  for (uint32_t seed : kEdgeSeeds) {
    for (size_t size = 1; size < kIdentifyingBytes; ++size) {
      const PadReport report = Check(Pad(seed, size));
      EXPECT_EQ(report.status, PadOrigin(seed) == 0 ? PadStatus::kZeroFilled
                                                    : PadStatus::kTooShort)
          << seed << ", " << size;
      EXPECT_EQ(report.size, size);
    }
  }
}

TEST(CheckPadTest, ZeroFilledIsNoVerdictOfIntact) {
  // The zero pad cannot be told from a zeroed file, at any size.
  for (size_t size : {size_t{1}, size_t{11}, size_t{12}, size_t{1} << 20}) {
    const PadReport report = Check(std::vector<uint8_t>(size, 0));
    EXPECT_EQ(report.status, PadStatus::kZeroFilled) << size;
    EXPECT_EQ(report.size, size);
  }
  // One byte other than zero, even at the end, and it is no longer that.
  auto almost = std::vector<uint8_t>(5000, 0);
  almost.back() = 1;
  PadReport report = Check(almost);
  EXPECT_EQ(report.status, PadStatus::kDamaged);
  EXPECT_EQ(report.origin, 0u);
  EXPECT_EQ(report.differing_bytes, 1u);
  EXPECT_EQ(report.first_difference, 4999u);

  // Zeros over the start of a pad: the zero pad explains the start, but the
  // true pad explains more.
  auto bytes = Pad(0x600DCAFE, 5000);
  std::fill_n(bytes.begin(), 40, 0);
  const auto true_pad = Pad(0x600DCAFE, 40);
  report = Check(bytes);
  EXPECT_EQ(report.status, PadStatus::kDamaged);
  EXPECT_EQ(report.origin, PadOrigin(0x600DCAFE));
  EXPECT_EQ(report.differing_bytes,
            40u - std::count(true_pad.begin(), true_pad.end(), 0));

  // The start names nothing, the first stretch looked at after it fits the
  // zero pad, and only later stretches name the true one.
  bytes = Pad(0x600DCAFE, 6312);
  const auto original = bytes;
  std::fill_n(bytes.begin(), 12, 255);
  for (size_t start = 50; start < 300; start += 50) {
    std::fill_n(bytes.begin() + start, 12, 0);
  }
  report = Check(bytes);
  EXPECT_EQ(report.status, PadStatus::kDamaged);
  EXPECT_EQ(report.origin, PadOrigin(0x600DCAFE));
  EXPECT_EQ(report.differing_bytes,
            static_cast<uint64_t>(std::inner_product(
                bytes.begin(), bytes.end(), original.begin(), uint64_t{0},
                std::plus<>(), std::not_equal_to<>())));
}
MKPAD_TEST_LABELS(CheckPadTest, ZeroFilledIsNoVerdictOfIntact, "threads");

// A source that fails its Nth read and counts what it was asked for.
class FailingSource : public ByteSource {
 public:
  FailingSource(std::vector<uint8_t> bytes, int fail_at)
      : inner_(std::move(bytes)), fail_at_(fail_at) {}
  uint64_t size() const override { return inner_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (++reads_ == fail_at_) {
      return CheckStatus::Unreadable("Input/output error");
    }
    bytes_read_ += out.size();
    return inner_.ReadAt(offset, out);
  }
  int reads() const { return reads_; }
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  MemoryByteSource inner_;
  int fail_at_;
  int reads_ = 0;
  uint64_t bytes_read_ = 0;
};

TEST(CheckPadTest, AFailedReadIsNeverAVerdict) {
  // Small damaged, foreign and zeroed files: each read of theirs is failed
  // in turn.
  auto damaged = Pad(4242, 30);
  damaged[0] ^= 1;
  std::vector<uint8_t> noise(40);
  std::mt19937 random(12);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  for (const auto& bytes : {Pad(4242, (2 << 20) + 1), damaged, noise,
                            std::vector<uint8_t>((2 << 20) + 1, 0)}) {
    // Fail the 1st, 2nd, ... read until a run completes untouched.
    for (int fail_at = 1;; ++fail_at) {
      FailingSource source(bytes, fail_at);
      const PadReport report = CheckPad(source);
      if (source.reads() < fail_at) {
        EXPECT_NE(report.status, PadStatus::kUnreadable);
        break;
      }
      EXPECT_EQ(report.status, PadStatus::kUnreadable) << fail_at;
      EXPECT_EQ(report.error, CheckStatus::Unreadable("Input/output error"));
    }
  }
}
MKPAD_TEST_LABELS(CheckPadTest, AFailedReadIsNeverAVerdict, "threads");

TEST(CheckPadTest, ReadsAnIntactPadOnce) {
  const size_t size = (5 << 20) + 3;
  FailingSource source(Pad(0xC0FFEE, size), 0);
  EXPECT_EQ(CheckPad(source).status, PadStatus::kIntact);
  // The identifying stretch, then the whole file once.
  EXPECT_EQ(source.bytes_read(), size + kIdentifyingBytes);
}
MKPAD_TEST_LABELS(CheckPadTest, ReadsAnIntactPadOnce, "threads");

// However the damage lies, the whole file is read once; the candidates are
// found from a few scattered bytes.
TEST(CheckPadTest, ReadsADamagedPadOnce) {
  constexpr size_t kSize = 4 << 20;
  auto spread = Pad(0xC0FFEE, kSize);
  // One byte in 13 changed: no run of 64, most bytes still the pad's.
  for (size_t i = 5; i < kSize; i += 13) spread[i] ^= 0x21;
  auto two_pads = Pad(0xC0FFEE, kSize / 2);
  const auto second = Pad(0xBEEF, kSize / 2);
  two_pads.insert(two_pads.end(), second.begin(), second.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {{"damage spread byte by byte", spread},
                        {"two pads", two_pads}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingSource source(c.bytes, 0);
    const PadReport report = CheckPad(source);
    EXPECT_EQ(report.status, PadStatus::kDamaged);
    EXPECT_EQ(report.origin, PadOrigin(0xC0FFEE));
    // The file once, and the scattered windows and bytes of the search.
    EXPECT_GE(source.bytes_read(), kSize);
    EXPECT_LT(source.bytes_read(), kSize + (64 << 10));
  }
}
MKPAD_TEST_LABELS(CheckPadTest, ReadsADamagedPadOnce, "threads");

TEST(CheckPadTest, ASizeBeyondTheFileIsExpected) {
  MemoryByteSource empty({});
  const PadReport report =
      CheckPad(empty, {.seed = std::nullopt, .size = 10, .keep_map = false});
  EXPECT_EQ(report.status, PadStatus::kEmpty);
  EXPECT_EQ(DescribePad("e", report), "e: empty, 10 bytes expected");
}

PadReport Report(PadStatus status, uint64_t size, uint32_t origin = 0,
                 uint64_t differing = 0, uint64_t first = 0,
                 std::array<uint64_t, kDamageKindCount> bytes_of_kind = {}) {
  PadReport report;
  report.status = status;
  report.size = size;
  report.origin = origin;
  report.differing_bytes = differing;
  report.first_difference = first;
  report.map.bytes_of_kind = bytes_of_kind;
  return report;
}

PadReport Cut(PadReport report, uint64_t expected_size) {
  report.expected_size = expected_size;
  return report;
}

PadReport Undecided(PadReport report) {
  report.seed_undecided = true;
  return report;
}

TEST(DescribePadTest, WordsEachVerdict) {
  struct Case {
    PadReport report;
    std::string line;
  };
  const Case cases[] = {
      {Report(PadStatus::kIntact, 1048576, 0x07A9CBEC),
       "pad.txt: intact, 1048576 bytes, seed 0x07A9CBEC or 0x87A9CBED, "
       "tick count 322197240 or 305419896"},
      {Report(PadStatus::kIntact, 20, 1),
       "pad.txt: intact, 20 bytes, seed 0x00000001 or 0x80000000 or "
       "0x80000002, tick count 4278190079 or 4294967167 or 4261412735"},
      {Report(PadStatus::kIntact, 20, 0),
       "pad.txt: intact, 20 bytes, seed 0x00000000 or 0x7FFFFFFF or "
       "0x80000001, tick count 4294967295 or 128 or 4278189951"},
      // Today's fields first, in today's order, so that scripts reading
      // them still work; then the share intact and the bytes of each kind.
      {Report(PadStatus::kDamaged, 5000000000, 0x7FFFFFFE, 3, 4294967296,
              {0, 0, 0, 0, 3, 0}),
       "pad.txt: damaged, 5000000000 bytes, 3 bytes differ, first at offset "
       "4294967296, seed 0x7FFFFFFE or 0xFFFFFFFF, tick count 16777344 or 0, "
       "99.99% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 3 flipped, 0 "
       "other"},
      {Report(PadStatus::kDamaged, 100, 2, 1, 0, {0, 0, 0, 0, 0, 1}),
       "pad.txt: damaged, 100 bytes, 1 byte differs, first at offset 0, seed "
       "0x00000002 or 0x80000003, tick count 4261412863 or 4244635519, "
       "99.00% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 1 "
       "other"},
      {Report(PadStatus::kDamaged, 4096, 2, 4095, 1, {1, 2, 4092, 0, 0, 0}),
       "pad.txt: damaged, 4096 bytes, 4095 bytes differ, first at offset 1, "
       "seed 0x00000002 or 0x80000003, tick count 4261412863 or 4244635519, "
       "0.02% intact, 1 zeros, 2 ones, 4092 shifted, 0 foreign, 0 flipped, 0 "
       "other"},
      {Cut(Report(PadStatus::kDamaged, 10, 2, 0, 10), 11),
       "pad.txt: damaged, 10 bytes, 0 bytes differ, first at offset 10, seed "
       "0x00000002 or 0x80000003, tick count 4261412863 or 4244635519, "
       "90.90% intact, 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, 0 "
       "other, 11 bytes expected"},
      {Undecided(
           Report(PadStatus::kDamaged, 200, 2, 99, 100, {0, 0, 100, 0, 0, 0})),
       "pad.txt: damaged, 200 bytes, 99 bytes differ, first at offset 100, "
       "seed 0x00000002 or 0x80000003, tick count 4261412863 or 4244635519, "
       "50.50% intact, 0 zeros, 0 ones, 100 shifted, 0 foreign, 0 flipped, 0 "
       "other, its start repeats later: --seed tells the pad from a "
       "wrap-around"},
      {Report(PadStatus::kNotPad, 9), "pad.txt: not a pad file"},
      {Report(PadStatus::kZeroFilled, 2147483648),
       "pad.txt: zero-filled, 2147483648 bytes (a zero-seed pad cannot be "
       "told from a zeroed file)"},
      {Report(PadStatus::kEmpty, 0), "pad.txt: empty"},
      {Cut(Report(PadStatus::kEmpty, 0), 10),
       "pad.txt: empty, 10 bytes expected"},
      {Report(PadStatus::kTooShort, 5),
       "pad.txt: too short to identify (5 bytes)"},
      {Report(PadStatus::kTooShort, 1),
       "pad.txt: too short to identify (1 byte)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribePad("pad.txt", c.report), c.line);
  }
}

// A pad whose first bytes survive and whose rest is lost: named by its own
// seed, its first damage the first byte that differs, unless another pad
// holds more of the file (the stale and the other pad's tails below half).
TEST(CheckPadTest, APadWhoseRestIsLostIsItsOwn) {
  constexpr size_t kSize = 256 << 10;
  const uint32_t seed = 0x468BE7FF;
  const uint32_t stale_seed = 0x2468ACE1;
  const uint32_t other_seed = 0x13579BDF;
  const std::vector<uint8_t> pad = Pad(seed, kSize);
  const std::vector<uint8_t> stale = Pad(stale_seed, kSize);
  const std::vector<uint8_t> other = Pad(other_seed, kSize);
  std::vector<uint8_t> random(kSize);
  std::mt19937 generator(33);
  for (uint8_t& byte : random) byte = static_cast<uint8_t>(generator());
  enum class Tail { kZeros, kOnes, kRandom, kStale, kOther };
  const auto tail_of = [&](Tail tail, size_t kept) {
    switch (tail) {
      case Tail::kZeros:
        return std::vector<uint8_t>(kSize - kept, 0);
      case Tail::kOnes:
        return std::vector<uint8_t>(kSize - kept, 0xFF);
      case Tail::kRandom:
        return std::vector<uint8_t>(random.begin() + kept, random.end());
      case Tail::kStale:  // an earlier pad's bytes at their own offsets
        return std::vector<uint8_t>(stale.begin() + kept, stale.end());
      case Tail::kOther:  // another pad's bytes from its start
        return std::vector<uint8_t>(other.begin(), other.end() - kept);
    }
    return std::vector<uint8_t>();
  };
  const char* const tail_names[] = {"zeros", "ones", "random", "stale",
                                    "other"};
  for (const size_t kept :
       {size_t{64}, size_t{1000}, size_t{38912}, size_t{100000}, size_t{170000},
        kSize - 64, kSize}) {
    for (const Tail tail : {Tail::kZeros, Tail::kOnes, Tail::kRandom,
                            Tail::kStale, Tail::kOther}) {
      SCOPED_TRACE(std::string(tail_names[static_cast<int>(tail)]) + " after " +
                   std::to_string(kept));
      std::vector<uint8_t> file(pad.begin(), pad.begin() + kept);
      const std::vector<uint8_t> rest = tail_of(tail, kept);
      file.insert(file.end(), rest.begin(), rest.end());
      const bool rest_is_a_pad = tail == Tail::kStale || tail == Tail::kOther;
      // The other pad's bytes from its start are, at their offsets here, the
      // own bytes of the pad that reaches its start at `kept`.
      const uint32_t named =
          !rest_is_a_pad || 2 * kept > kSize ? PadOrigin(seed)
          : tail == Tail::kStale             ? PadOrigin(stale_seed)
                                 : AdvanceState(PadOrigin(other_seed),
                                                -static_cast<int64_t>(kept));
      std::vector<uint8_t> named_pad(kSize);
      GeneratePad(StateAtOffset(named, 0), named_pad);
      const auto first_difference = static_cast<uint64_t>(
          std::mismatch(file.begin(), file.end(), named_pad.begin()).first -
          file.begin());
      MemoryByteSource source(file);
      const PadReport report = CheckPad(source);
      EXPECT_EQ(report.status,
                kept == kSize ? PadStatus::kIntact : PadStatus::kDamaged);
      EXPECT_EQ(report.origin, named);
      EXPECT_EQ(report.first_difference, first_difference);
      // Fill is damage of the pad named, of its kind.
      const auto bytes_of = [&](DamageKind kind) {
        return report.map.bytes_of_kind[static_cast<size_t>(kind)];
      };
      if (tail == Tail::kZeros && kept != kSize) {
        EXPECT_EQ(bytes_of(DamageKind::kZeros) + first_difference, kSize);
      }
      if (tail == Tail::kOnes) {
        EXPECT_EQ(bytes_of(DamageKind::kOnes), kSize - kept);
      }
      // As a stream, whole in its window and past a window of 64 KiB.
      for (const size_t window : {kSize, size_t{64} << 10}) {
        if (window < kSize && rest_is_a_pad) continue;  // judged by its window
        const fixtures::TemporaryStream stream = fixtures::StreamOf(file);
        ASSERT_NE(stream, nullptr);
        StreamByteSource stream_source(stream.get());
        const PadReport streamed = CheckStream(stream_source, window, {});
        EXPECT_EQ(DescribePad("f", streamed), DescribePad("f", report))
            << window;
      }
    }
  }
}
MKPAD_TEST_LABELS(CheckPadTest, APadWhoseRestIsLostIsItsOwn, "threads");

// Three pads each in a tenth of the file in runs of 100 bytes from within
// them (the first starting the file at its own offset) and a fourth holding
// 55% of the bytes at their own offsets: the fourth, which explains the
// most, is named, as when its seed is given, and not the first found.
TEST(CheckPadTest, ThePadThatExplainsTheMostIsNamed) {
  constexpr size_t kSize = 1 << 20;
  const uint32_t fourth = 0x0F0F4444;
  std::vector<uint8_t> file = Pad(fourth, kSize);
  std::mt19937 generator(6);
  const uint32_t runs_of[] = {0x01011111, 0x02022222, 0x03033333};
  std::vector<std::vector<uint8_t>> pads;
  for (uint32_t seed : runs_of) pads.push_back(Pad(seed, kSize));
  std::vector<size_t> slots(kSize / 100);
  std::iota(slots.begin(), slots.end(), size_t{0});
  std::shuffle(slots.begin(), slots.end(), generator);
  std::iter_swap(slots.begin(), std::find(slots.begin(), slots.end(), 0));
  const size_t per_seed = kSize / 100 * 105 / 1000;  // 10.5% each
  std::vector<bool> in_run(kSize);
  for (size_t k = 0; k < 3 * per_seed; ++k) {
    const size_t at = slots[k] * 100;
    const size_t from = generator() % (kSize - 100);
    std::copy_n(
        pads[k / per_seed].begin() + static_cast<ptrdiff_t>(k == 0 ? 0 : from),
        100, file.begin() + static_cast<ptrdiff_t>(at));
    std::fill_n(in_run.begin() + static_cast<ptrdiff_t>(at), 100, true);
  }
  // One in five of the fourth's own bytes changed.
  for (size_t i = 0; i < kSize; ++i) {
    if (!in_run[i] && generator() % 5 == 0) file[i] ^= 0x5A;
  }
  MemoryByteSource source(file);
  const PadReport found = CheckPad(source);
  const PadReport given = CheckPad(
      source, {.seed = fourth, .size = std::nullopt, .keep_map = false});
  EXPECT_EQ(found.status, PadStatus::kDamaged);
  EXPECT_EQ(found.origin, PadOrigin(fourth));
  EXPECT_EQ(DescribePad("f", found), DescribePad("f", given));
  // The pad that starts the file explains it too, and would be named if
  // the first pad to explain a file were.
  const PadReport first = CheckPad(
      source, {.seed = runs_of[0], .size = std::nullopt, .keep_map = false});
  EXPECT_TRUE(ExplainsFile(first.map, kSize));
}
MKPAD_TEST_LABELS(CheckPadTest, ThePadThatExplainsTheMostIsNamed, "threads");

// A file that is not the size given is judged against that many bytes of
// its pad, and is damaged with that size expected: a pad shorter than a run
// explains it once all of it starts the file.
TEST(CheckPadTest, AFileOfAnotherSizeIsJudgedAgainstTheSizeGiven) {
  constexpr size_t kSize = 100000;
  const uint32_t seed = 0x00001234;
  MemoryByteSource source(Pad(seed, kSize));
  for (const uint64_t size :
       {uint64_t{1}, uint64_t{12}, uint64_t{63}, uint64_t{64}, uint64_t{5000},
        uint64_t{50000}, uint64_t{kSize - 1}, uint64_t{kSize},
        uint64_t{kSize + 1}, uint64_t{1} << 20}) {
    SCOPED_TRACE(size);
    const PadReport report = CheckPad(
        source, {.seed = std::nullopt, .size = size, .keep_map = false});
    EXPECT_EQ(report.origin, PadOrigin(seed));
    if (size == kSize) {
      EXPECT_EQ(report.status, PadStatus::kIntact);
      continue;
    }
    EXPECT_EQ(report.status, PadStatus::kDamaged);
    EXPECT_EQ(report.expected_size, size);
    EXPECT_EQ(report.first_difference, std::min<uint64_t>(size, kSize));
  }
}
MKPAD_TEST_LABELS(CheckPadTest, AFileOfAnotherSizeIsJudgedAgainstTheSizeGiven,
                  "threads");

}  // namespace
}  // namespace mkpad
