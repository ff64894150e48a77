/*
 * Tests the pad checker from its arithmetic up to its command line. The first tests tie seeds to
 * origins and states to offsets, the next recover origins from short stretches of bytes, and the
 * largest group hands whole byte vectors, intact or altered in known places, to CheckPad and
 * compares the verdict, counts and origin. The rest check the wording of reports and the command's
 * exit codes and streams. Random inputs come from generators with fixed seeds, so a failing case
 * comes back on every run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/padcheck_run.h"
#include "check/seed_recovery.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// The expected bytes come from the reference generator, while many tests make theirs with
// GeneratePad. Where the two meet, as in StateAtOffsetContinuesThePad, the test also compares the
// two generators.
std::vector<uint8_t> Pad(uint32_t seed, size_t count) {
  std::vector<uint8_t> bytes(count);
  GeneratePadReference(seed, bytes);
  return bytes;
}

PadReport Check(std::vector<uint8_t> bytes) {
  MemoryByteSource source(std::move(bytes));
  return CheckPad(source);
}

// std::mt19937 is fully specified by the standard, so one stream number gives the same seeds on
// every platform. The tests use different numbers to get different seeds.
std::vector<uint32_t> RandomSeeds(size_t count, uint32_t stream) {
  std::mt19937 random(stream);
  std::vector<uint32_t> seeds(count);
  for (uint32_t& seed : seeds) seed = static_cast<uint32_t>(random());
  return seeds;
}

// Seeds at the edges of the generator's arithmetic: the zero seeds, the
// seeds that act as 1, the largest, and 127773, whose first result is
// negative and whose second is the smallest result there is.
const uint32_t kEdgeSeeds[] = {0,          1,          2,          0x7FFFFFFE,
                               0x7FFFFFFF, 0x80000000, 0x80000001, 0x80000002,
                               0xFFFFFFFF, 0x0001F31D, 0x12345678, 0x87A9CBED};

// --- Seed classes and moving along the sequence ---

TEST(PadOriginTest, SeedsOfOneOriginMakeTheSamePad) {
  struct Case {
    uint32_t origin;
    std::vector<uint32_t> seeds;
  };
  // For the seeds here from 0x80000001 up, the origin is the seed plus the modulus in 32-bit
  // wraparound: 0xFFFFFFFF + 0x7FFFFFFF gives 0x7FFFFFFE. Origins 0 and 1 have three seeds instead
  // of two, because 0x7FFFFFFF also acts as 0 and 0x80000000 as 1.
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
  // Three whole periods are 3 * 2147483646 = 6442450938 steps, more than 32 bits hold, so the
  // modulus is widened before the multiplication.
  EXPECT_EQ(StateAtOffset(12345, 3 * (uint64_t{kPadModulus} - 1) + 10000),
            StateAtOffset(12345, 10000));

  std::mt19937 random(2);
  for (uint32_t seed : kEdgeSeeds) {
    const uint64_t offset = random() % 5000;
    const auto whole = Pad(seed, offset + 32);
    std::vector<uint8_t> tail(32);
    // StateAtOffset is given an origin, AdvancePadState below the raw seed. Their states may be
    // written differently for the same place in the sequence, so the bytes they lead to are
    // compared, not the states.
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
    // offset + 1 steps lead to the state after the byte at offset. OriginFromStateAfter counts the
    // same way, which is why the far case below pairs StateAtOffset at 2^40 + 1 with an offset of
    // 2^40.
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

// --- Recovering the origin from a stretch of bytes ---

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
  // The offsets put the extreme result behind the first byte of the window: 2147464004 for the
  // first seed at offset 0, -47664652 for the second at offset 1.
  for (const Case& c : {Case{127772, 0}, Case{0x0001F31D, 1}}) {
    std::vector<uint8_t> window(kIdentifyingBytes);
    GeneratePad(AdvancePadState(c.seed, c.offset), window);
    EXPECT_EQ(RecoverOrigins(window, c.offset, 8),
              std::vector<uint32_t>{PadOrigin(c.seed)})
        << c.seed;
  }
}

TEST(RecoverOriginsTest, FindsEveryOriginOfAShortStretch) {
  // Three bytes fit about 130 origins. Scanning a slice of all origins
  // directly must find no origin that recovery misses.
  const auto window = Pad(0x0001F31D, 3);
  // With no practical limit the result is complete, so its size can be judged: 2^31 origins spread
  // over 255^3 byte triples give about 129.5 each. The bounds of 50 and 300 leave room around that
  // average.
  const auto recovered =
      RecoverOrigins(window, 0, std::numeric_limits<size_t>::max());
  EXPECT_GT(recovered.size(), 50u);
  EXPECT_LT(recovered.size(), 300u);
  for (uint32_t origin : recovered) {
    EXPECT_EQ(Pad(origin, 3), window) << origin;
  }
  EXPECT_TRUE(std::is_sorted(recovered.begin(), recovered.end()));
  size_t found_by_scan = 0;
  for (uint32_t start : {0u, 0x40000000u, 0x7FC00000u}) {
    for (uint32_t origin = start; origin < start + (1u << 22); ++origin) {
      // The last slice ends at 0x80000000, one past the largest 31-bit value, so it is cut off at
      // the modulus.
      if (origin >= kPadModulus) break;
      uint32_t state = origin;
      // Each call advances state, and || evaluates left to right and stops at the first mismatch,
      // so the bytes are compared in order and a wrong origin usually costs one step.
      if (NextPadByte(state) != window[0] || NextPadByte(state) != window[1] ||
          NextPadByte(state) != window[2]) {
        continue;
      }
      ++found_by_scan;
      EXPECT_TRUE(
          std::binary_search(recovered.begin(), recovered.end(), origin))
          << origin;
    }
  }
  // The slices are 1/170 of all origins; the fixture was picked to put some
  // in them, so that the scan compares something.
  EXPECT_GT(found_by_scan, 0u);
}

TEST(RecoverOriginsTest, FindsTheTrueOriginAmongManyForShortStretches) {
  // Two bytes fit tens of thousands of origins: the true one must be among
  // them, whatever the signs of the results behind the bytes.
  std::mt19937 random(7);
  for (uint32_t seed : RandomSeeds(40, 8)) {
    const uint64_t offset = random() % 100;
    std::vector<uint8_t> window(2);
    GeneratePad(StateAtOffset(PadOrigin(seed), offset), window);
    const auto recovered =
        RecoverOrigins(window, offset, std::numeric_limits<size_t>::max());
    EXPECT_TRUE(
        std::binary_search(recovered.begin(), recovered.end(), PadOrigin(seed)))
        << seed;
  }
}

TEST(RecoverOriginsTest, NamesNothingForBytesNoPadHas) {
  const std::string text = "hello world!";
  const std::vector<uint8_t> hello(text.begin(), text.end());
  std::vector<uint8_t> with_255 = Pad(99, 12);
  // A pad byte is never 255, so this single change rules out every origin although the other
  // eleven bytes still fit one.
  with_255[4] = 255;
  for (const auto& window : {hello, with_255, std::vector<uint8_t>{255}}) {
    EXPECT_TRUE(RecoverOrigins(window, 0, 8).empty());
  }
}

TEST(RecoverOriginsTest, StopsAtTheLimit) {
  const std::vector<uint8_t> window = {17};
  // One byte value is shared by roughly 2^31 / 255, or 8.4 million, origins, so the limit of 4 is
  // what ends the search. Which four come back is left open; each must make byte 17 at offset 5.
  const auto recovered = RecoverOrigins(window, 5, 4);
  ASSERT_EQ(recovered.size(), 4u);
  for (uint32_t origin : recovered) {
    std::vector<uint8_t> byte(1);
    GeneratePad(StateAtOffset(origin, 5), byte);
    EXPECT_EQ(byte[0], 17) << origin;
  }
}

// --- Checking whole files ---

TEST(CheckPadTest, EveryPadIsIntact) {
  const size_t sizes[] = {12, 13, 255, 4096, (64 << 10) + 1, (3 << 20) + 5};
  std::mt19937 random(9);
  std::vector<uint32_t> seeds(std::begin(kEdgeSeeds), std::end(kEdgeSeeds));
  const auto more = RandomSeeds(30, 10);
  seeds.insert(seeds.end(), more.begin(), more.end());
  for (size_t i = 0; i < seeds.size(); ++i) {
    const uint32_t seed = seeds[i];
    // The first six seeds take the fixed sizes, from 12, the least that can be identified, to
    // 3145733; later seeds get 12 to 5011 bytes.
    const size_t size = i < std::size(sizes) ? sizes[i] : 12 + random() % 5000;
    const PadReport report = Check(Pad(seed, size));
    EXPECT_EQ(report.status, PadStatus::kIntact) << seed << ", " << size;
    EXPECT_EQ(report.size, size);
    EXPECT_EQ(report.origin, PadOrigin(seed)) << seed;
  }
}

// A run of altered bytes from offset up to, but not including, offset + length.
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
  // Differing counts are the sums of the run lengths, as no runs overlap: 1 + 2 + 1 + 2 = 6 for
  // the several places. With 499 of 1000 bytes changed the pad still explains 501, more than half.
  // The row of tenth bytes leaves gaps of 9, shorter than an identifying stretch, but only from
  // 100 to 170.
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

TEST(CheckPadTest, FindsOneBadByteAnywhereInAShortPad) {
  // 24 bytes is the shortest pad in which one bad byte always leaves a whole
  // identifying stretch beside it.
  const auto pad = Pad(0x31415926, 2 * kIdentifyingBytes);
  for (size_t i = 0; i < pad.size(); ++i) {
    // Flipping the low bit gives a value that is usually possible in a pad, 255 one that is not.
    // With i = 11 the whole stretch is bytes 12 to 23, with i = 12 it is bytes 0 to 11.
    for (uint8_t bad : {uint8_t(pad[i] ^ 1), uint8_t{255}}) {
      auto bytes = pad;
      bytes[i] = bad;
      const PadReport report = Check(bytes);
      EXPECT_EQ(report.status, PadStatus::kDamaged) << i;
      EXPECT_EQ(report.differing_bytes, 1u) << i;
      EXPECT_EQ(report.first_difference, i);
      EXPECT_EQ(report.origin, PadOrigin(0x31415926)) << i;
    }
  }
  // One byte shorter, a bad byte in the middle leaves no stretch to go by.
  auto bytes = Pad(0x31415926, 2 * kIdentifyingBytes - 1);
  // The bad byte is at index 11 of 23, which leaves 11 unchanged bytes on either side, one fewer
  // than kIdentifyingBytes.
  bytes[kIdentifyingBytes - 1] ^= 1;
  EXPECT_EQ(Check(bytes).status, PadStatus::kNotPad);
}

TEST(CheckPadTest, AppendedBytesDiffer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> appended;
    PadStatus status;
  };
  // A verdict of damaged needs more than half the bytes to match: 1000 of 1999 is enough, 1000 of
  // 2000 is not.
  const Case cases[] = {
      {"a few", std::vector<uint8_t>(10, 255), PadStatus::kDamaged},
      {"the start of the same pad", Pad(0x0BADF00D, 300), PadStatus::kDamaged},
      // No pad has a byte 255, so none of these can match by chance.
      {"one short of the pad's own length", std::vector<uint8_t>(999, 255),
       PadStatus::kDamaged},
      {"as many as the pad", std::vector<uint8_t>(1000, 255),
       PadStatus::kNotPad},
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
  // The remainder stays below 255, so the noise cannot be turned down merely for holding a value
  // no pad has.
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  const std::string text =
      "People make pad files to fill media and test transfers.\n";
  std::vector<uint8_t> zero_run = noise;
  std::fill_n(zero_run.begin(), kIdentifyingBytes, 0);  // fits the zero pad
  std::fill_n(zero_run.begin() + 50000, kIdentifyingBytes, 0);
  auto mostly_damaged = Pad(77, 1000);
  std::fill_n(mostly_damaged.begin(), 500, 255);
  // Exactly half zeros: the zero pad must not explain it by a chance zero
  // elsewhere.
  auto half_zero = std::vector<uint8_t>(1000, 0);
  std::fill_n(half_zero.begin(), 500, 200);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PadStatus status;
  };
  // The last two rows are shorter than 12 bytes and still not pads: a short file counts as too
  // short only while some origin fits it. An empty file has a verdict of its own.
  const Case cases[] = {
      {"random bytes below 255", noise, PadStatus::kNotPad},
      {"text", {text.begin(), text.end()}, PadStatus::kNotPad},
      {"all 255", std::vector<uint8_t>(5000, 255), PadStatus::kNotPad},
      {"runs of zeros in noise", zero_run, PadStatus::kNotPad},
      {"a pad half overwritten", mostly_damaged, PadStatus::kNotPad},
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

TEST(CheckPadTest, ShortPadsAreNeverCalledIntact) {
  for (uint32_t seed : kEdgeSeeds) {
    for (size_t size = 1; size < kIdentifyingBytes; ++size) {
      const PadReport report = Check(Pad(seed, size));
      EXPECT_EQ(report.status, PadStatus::kTooShort) << seed << ", " << size;
      EXPECT_EQ(report.size, size);
    }
  }
}

TEST(CheckPadTest, ZeroPadIsIntactAndZeroDamageIsNamed) {
  PadReport report = Check(std::vector<uint8_t>(5000, 0));
  EXPECT_EQ(report.status, PadStatus::kIntact);
  EXPECT_EQ(report.origin, 0u);

  // Zeros over the start of a pad: the zero pad explains the start, but the
  // true pad explains more.
  auto bytes = Pad(0x600DCAFE, 5000);
  std::fill_n(bytes.begin(), 40, 0);
  const auto true_pad = Pad(0x600DCAFE, 40);
  report = Check(bytes);
  EXPECT_EQ(report.status, PadStatus::kDamaged);
  EXPECT_EQ(report.origin, PadOrigin(0x600DCAFE));
  // Bytes of the true pad that are 0 already are not changed by the zeros, so they are taken off
  // the 40.
  EXPECT_EQ(report.differing_bytes,
            40u - std::count(true_pad.begin(), true_pad.end(), 0));

  // The start names nothing, the first stretch looked at after it fits the
  // zero pad, and only later stretches name the true one.
  bytes = Pad(0x600DCAFE, 6312);
  // The first 12 bytes will hold 255, and five runs of 12 zeros will start at 50, 100, 150, 200
  // and 250. Their total of 72 is only an upper bound for the differing bytes, since a zero may
  // land on a zero; hence the comparison with this copy.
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

// A source that fails its Nth read and counts what it was asked for.
class FailingSource : public ByteSource {
 public:
  // Reads are counted from 1, so fail_at 0 never fails one and leaves a source that just counts.
  FailingSource(std::vector<uint8_t> bytes, int fail_at)
      : inner_(std::move(bytes)), fail_at_(fail_at) {}
  uint64_t size() const override { return inner_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    // A failed read is counted in reads_ but adds nothing to bytes_read_. The message has to be
    // set before returning, as the report is expected to carry it.
    if (++reads_ == fail_at_) {
      error_ = "Input/output error";
      return false;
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
  // Small damaged and foreign files: each read of theirs is failed in turn,
  // and each search for an undamaged stretch reads every window.
  auto damaged = Pad(4242, 30);
  damaged[0] ^= 1;
  std::vector<uint8_t> noise(40);
  std::mt19937 random(12);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  for (const auto& bytes : {Pad(4242, (2 << 20) + 1), damaged, noise}) {
    // Fail the 1st, 2nd, ... read until a run completes untouched.
    for (int fail_at = 1;; ++fail_at) {
      // If a check takes 3 reads, fail_at 1 to 3 must each end as unreadable, and with 4 the count
      // stays below fail_at, which ends the loop. Every round builds a fresh source, so the count
      // starts at 0.
      FailingSource source(bytes, fail_at);
      const PadReport report = CheckPad(source);
      if (source.reads() < fail_at) {
        EXPECT_NE(report.status, PadStatus::kUnreadable);
        break;
      }
      EXPECT_EQ(report.status, PadStatus::kUnreadable) << fail_at;
      EXPECT_EQ(report.error, "Input/output error");
    }
  }
}

TEST(CheckPadTest, ReadsAnIntactPadOnce) {
  const size_t size = (5 << 20) + 3;
  // 5242883 bytes of file and 12 of the identifying stretch make 5242895 in all; a second pass
  // over any block would exceed that.
  FailingSource source(Pad(0xC0FFEE, size), 0);
  EXPECT_EQ(CheckPad(source).status, PadStatus::kIntact);
  // The identifying stretch, then the whole file once.
  EXPECT_EQ(source.bytes_read(), size + kIdentifyingBytes);
}

// --- The report lines ---

PadReport Report(PadStatus status, uint64_t size, uint32_t origin = 0,
                 uint64_t differing = 0, uint64_t first = 0) {
  PadReport report;
  report.status = status;
  report.size = size;
  report.origin = origin;
  report.differing_bytes = differing;
  report.first_difference = first;
  return report;
}

TEST(DescribePadTest, WordsEachVerdict) {
  struct Case {
    PadReport report;
    std::string line;
  };
  // In these rows the tick count is the seed with all bits inverted and its four bytes reversed:
  // 0x87A9CBED inverts to 0x78563412, which reversed is 0x12345678 = 305419896. Tick counts follow
  // the order of the seeds. Size 5000000000 and offset 4294967296 = 2^32 exceed 32 bits, so a
  // narrowed value would show.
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
      {Report(PadStatus::kDamaged, 5000000000, 0x7FFFFFFE, 3, 4294967296),
       "pad.txt: damaged, 5000000000 bytes, 3 bytes differ, first at offset "
       "4294967296, seed 0x7FFFFFFE or 0xFFFFFFFF, tick count 16777344 or 0"},
      {Report(PadStatus::kDamaged, 100, 2, 1, 0),
       "pad.txt: damaged, 100 bytes, 1 byte differs, first at offset 0, seed "
       "0x00000002 or 0x80000003, tick count 4261412863 or 4244635519"},
      {Report(PadStatus::kNotPad, 9), "pad.txt: not a pad file"},
      {Report(PadStatus::kEmpty, 0), "pad.txt: empty"},
      {Report(PadStatus::kTooShort, 5),
       "pad.txt: too short to identify (5 bytes)"},
      {Report(PadStatus::kTooShort, 1),
       "pad.txt: too short to identify (1 byte)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribePad("pad.txt", c.report), c.line);
  }
}

// --- The command ---

class RunPadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() /
        ("padcheck_test_" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name,
                    const std::vector<uint8_t>& bytes) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return RunPadCheck(arguments, out_, err_);
  }

  std::filesystem::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunPadCheckTest, ExitCodeIsTheWorstOfTheFiles) {
  auto damaged = Pad(1, 100);
  damaged[50] ^= 1;
  const std::string intact = Write("intact", Pad(5, 100));
  const std::string intact2 = Write("intact2", Pad(6, 100));
  const std::string bad = Write("bad", damaged);
  const std::string noise = Write("noise", std::vector<uint8_t>(100, 255));
  const std::string empty = Write("empty", {});
  const std::string short_pad = Write("short", Pad(7, 3));
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();

  struct Case {
    std::vector<std::string> files;
    int exit_code;
  };
  // The exit code ranks the files: intact 0, anything else that was read 1, unreadable 2. A
  // directory counts as unreadable, and an intact file at the end does not lower the result.
  const Case cases[] = {
      {{intact}, 0},      {{intact, intact2}, 0},
      {{intact, bad}, 1}, {{noise, intact}, 1},
      {{empty}, 1},       {{short_pad}, 1},
      {{missing}, 2},     {{bad, directory, intact}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    EXPECT_EQ(Run(c.files), c.exit_code);
  }
}

TEST_F(RunPadCheckTest, ReportsEachFileInTurn) {
  const std::string intact = Write("intact", Pad(0x87A9CBED, 64));
  const std::string noise = Write("noise", std::vector<uint8_t>(64, 255));
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();
  // intact is named twice and reported twice. The files that cannot be read appear on standard
  // error only, and the files after them are still checked.
  EXPECT_EQ(Run({intact, missing, noise, directory, intact}), 2);
  EXPECT_EQ(out_.str(),
            intact +
                ": intact, 64 bytes, seed 0x07A9CBEC or 0x87A9CBED, tick "
                "count 322197240 or 305419896\n" +
                noise + ": not a pad file\n" + intact +
                ": intact, 64 bytes, seed 0x07A9CBEC or 0x87A9CBED, tick "
                "count 322197240 or 305419896\n");
  EXPECT_EQ(err_.str(), "padcheck: " + missing +
                            ": No such file or directory\npadcheck: " +
                            directory + ": Is a directory\n");
}

TEST_F(RunPadCheckTest, ChecksPadTxtByDefault) {
  Write("pad.txt", Pad(3, 50));
  const auto previous = std::filesystem::current_path();
  // The default name is relative, so the test has to stand in the directory; it leaves again
  // before any expectation and before TearDown removes it.
  std::filesystem::current_path(dir_);
  const int exit_code = Run({});
  std::filesystem::current_path(previous);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str().rfind("pad.txt: intact, 50 bytes, seed 0x00000003", 0),
            0u)
      << out_.str();
}

TEST_F(RunPadCheckTest, RejectsUnknownOptions) {
  const std::string intact = Write("intact", Pad(5, 100));
  // The bad option comes after a good file, yet standard output stays empty: all arguments are
  // looked at before the first file is reported.
  EXPECT_EQ(Run({intact, "-x"}), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "padcheck: -x: unknown option\nusage: padcheck [FILE ...]\n");

  EXPECT_EQ(Run({"--help", intact}), 0);
  EXPECT_EQ(out_.str().rfind("usage: padcheck [FILE ...]\n", 0), 0u);
  EXPECT_NE(out_.str().find("  --version "), std::string::npos);
  EXPECT_EQ(err_.str(), "");

  EXPECT_EQ(Run({"--version", intact}), 0);
  EXPECT_TRUE(std::regex_match(
      out_.str(), std::regex(R"(padcheck \(mkpad\) \d+\.\d+\.\d+\n)")))
      << out_.str();
  EXPECT_EQ(err_.str(), "");

  // After "--" a leading dash is part of a name.
  Write("-x", Pad(5, 100));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const int exit_code = Run({"--", "-x"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(out_.str().rfind("-x: intact, 100 bytes", 0), 0u) << out_.str();
}

TEST_F(RunPadCheckTest, AFailedWriteOfTheReportIsTrouble) {
  const std::string intact = Write("intact", Pad(5, 100));
  std::ostringstream err;
  std::ostream broken(nullptr);  // every write fails
  // The file is intact, so the 2 can only come from the failed write. The helper Run is bypassed
  // because it writes to out_.
  EXPECT_EQ(RunPadCheck(std::vector<std::string>{intact}, broken, err), 2);
  EXPECT_EQ(err.str(), "padcheck: standard output: write error\n");
}

}  // namespace
}  // namespace mkpad
