// The quick pass that rules a pad out: it never counts fewer bytes in runs,
// nor more differing bytes, than a walk does, it reads no hole, and ruling
// out on it leaves every verdict as a whole walk gives it.
#include "check/explain_bound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/walk_halves.h"
#include "pad/pad_generator.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

Bytes PadFrom(uint32_t origin, uint64_t offset, uint64_t count) {
  Bytes bytes(count);
  GeneratePad(StateAtOffset(origin, offset), bytes);
  return bytes;
}

// Runs of `length` bytes of the pad of `origin`, each from a random offset.
Bytes ShiftedRuns(uint32_t origin, uint64_t size, uint64_t length,
                  uint32_t stream) {
  std::mt19937_64 random(stream);
  Bytes bytes(size);
  for (uint64_t at = 0; at < size; at += length) {
    const Bytes run = PadFrom(origin, random() % size, length);
    std::copy_n(run.begin(), std::min(length, size - at),
                bytes.begin() + static_cast<ptrdiff_t>(at));
  }
  return bytes;
}

// Runs of 64 bytes, each the start of another pad.
Bytes ManySeeds(uint64_t size) {
  std::mt19937 random(3);
  Bytes bytes(size);
  for (uint64_t at = 0; at < size; at += 64) {
    GeneratePad(
        static_cast<uint32_t>(random()),
        std::span(bytes).subspan(at, std::min<uint64_t>(64, size - at)));
  }
  return bytes;
}

Bytes RandomBytes(uint64_t size, uint32_t stream) {
  std::mt19937 random(stream);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

uint64_t DifferingFrom(const Bytes& bytes, uint32_t origin, uint64_t from,
                       uint64_t pad_size) {
  const Bytes pad = PadFrom(origin, 0, bytes.size());
  uint64_t differing = 0;
  for (uint64_t at = from; at < bytes.size(); ++at) {
    differing += at >= pad_size || bytes[at] != pad[at];
  }
  return differing;
}

TEST(ExplainBoundTest, BoundsWhatAWalkCounts) {
  const uint32_t origin = PadOrigin(0x3494DDFF);
  constexpr uint64_t kSize = 256 << 10;
  Bytes alternate = PadFrom(origin, 0, kSize);
  const Bytes noise = RandomBytes(kSize, 9);
  for (uint64_t at = 0; at < kSize; ++at) {
    if (at % 640 >= 64) alternate[at] = noise[at];
  }
  // Its run begins shortly before a third of the way, where the windows
  // that find it come only after that third.
  Bytes zeros_first = PadFrom(origin, 0, kSize);
  std::fill_n(zeros_first.begin(), kSize / 3 - 20, 0);
  Bytes cut = ShiftedRuns(origin, kSize, 64, 4);
  for (uint64_t at = 31; at < kSize; at += 64) cut[at] ^= 0x40;
  struct Case {
    std::string name;
    Bytes bytes;
    uint64_t pad_size = kUnknownSize;
    bool ruled_out;  // the bound alone shows the pad explains too little
  };
  const Case cases[] = {
      {"intact", PadFrom(origin, 0, kSize), kUnknownSize, false},
      {"intact, the pad shorter", PadFrom(origin, 0, kSize), kSize / 2, false},
      {"runs of 13", ShiftedRuns(origin, kSize, 13, 1), kUnknownSize, true},
      {"runs of 64", ShiftedRuns(origin, kSize, 64, 2), kUnknownSize, false},
      {"runs of 64, the pad shorter", ShiftedRuns(origin, kSize, 64, 3),
       kSize / 4, false},
      {"runs of 64 cut in two", cut, kUnknownSize, true},
      {"many seeds", ManySeeds(kSize), kUnknownSize, true},
      {"alternating", alternate, kUnknownSize, false},
      {"zeros, then the pad", zeros_first, kUnknownSize, false},
      {"random", RandomBytes(kSize, 5), kUnknownSize, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.bytes);
    DamageMap map;
    ASSERT_TRUE(MapDamage(source, origin, c.pad_size, false, map).ok());
    ExplainBound bound;
    ASSERT_TRUE(BoundExplained(source, origin, c.pad_size, 0, bound).ok());
    EXPECT_EQ(bound.differing, map.differing);
    EXPECT_GE(bound.in_runs, map.explained_in_runs);
    EXPECT_LE(bound.in_runs, kSize);
    EXPECT_EQ(bound.in_runs * 10 < kSize && bound.differing * 2 >= kSize,
              c.ruled_out);
    // From further in: only the bytes from there on.
    ExplainBound rest;
    KeptRuns kept;
    ASSERT_TRUE(
        BoundExplained(source, origin, c.pad_size, kSize / 3, rest, &kept)
            .ok());
    EXPECT_EQ(rest.differing,
              DifferingFrom(c.bytes, origin, kSize / 3, c.pad_size));
    EXPECT_LE(rest.in_runs, bound.in_runs);
    // Other pads of the same bytes, bounded from the runs kept for this one:
    // the pad itself, the same pad from further on (for which the runs are
    // shifted by as much), and an unrelated one.
    ASSERT_TRUE(kept.complete);
    for (const uint32_t another :
         {origin, StateAtOffset(origin, 1000), PadOrigin(0x12345678)}) {
      DamageMap its;
      ASSERT_TRUE(MapDamage(source, another, c.pad_size, false, its).ok());
      ExplainBound with_kept;
      ASSERT_TRUE(
          BoundWithKeptRuns(source, kept, another, c.pad_size, with_kept).ok());
      EXPECT_EQ(with_kept.differing, its.differing) << another;
      EXPECT_GE(with_kept.in_runs, its.explained_in_runs) << another;
    }
  }
}

// The same bytes, read only in order by one thread.
class OneThreadSource : public MemoryByteSource {
 public:
  using MemoryByteSource::MemoryByteSource;
  bool ReadsConcurrently() const override { return false; }
};

// A long pass is split between two threads: the same differing bytes, and
// no fewer in runs, whichever way the runs fall about the split.
TEST(ExplainBoundTest, TwoHalvesBoundAsOne) {
  const uint32_t origin = PadOrigin(0x7E57AB1E);
  // Split half-way at a block start: at 4 MiB.
  constexpr uint64_t kSize = (8 << 20) + 1000;
  struct Case {
    std::string name;
    Bytes bytes;
  };
  // Every other run random bytes: the count stays below the size, which
  // would hide a run counted short. One of the runs begins 4 bytes before
  // the split, at 4 MiB, and its first window lies after it.
  Bytes spaced = ShiftedRuns(origin, kSize, 100, 22);
  const Bytes noise = RandomBytes(kSize, 23);
  for (uint64_t at = 0; at < kSize; at += 200) {
    std::copy_n(noise.begin() + static_cast<ptrdiff_t>(at),
                std::min<uint64_t>(100, kSize - at),
                spaced.begin() + static_cast<ptrdiff_t>(at));
  }
  const Case cases[] = {
      {"intact", PadFrom(origin, 0, kSize)},
      {"runs of 64", ShiftedRuns(origin, kSize, 64, 21)},
      {"runs of 100 between random bytes", spaced},
      {"many seeds", ManySeeds(kSize)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint64_t from : {uint64_t{0}, uint64_t{777}}) {
      MemoryByteSource split(c.bytes);
      OneThreadSource whole(c.bytes);
      ExplainBound in_two;
      ExplainBound in_one;
      KeptRuns kept_in_two;
      KeptRuns kept_in_one;
      ASSERT_TRUE(BoundExplained(split, origin, kUnknownSize, from, in_two,
                                 &kept_in_two)
                      .ok());
      ASSERT_TRUE(BoundExplained(whole, origin, kUnknownSize, from, in_one,
                                 &kept_in_one)
                      .ok());
      EXPECT_EQ(in_two.differing, in_one.differing);
      EXPECT_GE(in_two.in_runs, in_one.in_runs);
      EXPECT_LE(in_two.in_runs, kSize - from);
      ASSERT_TRUE(kept_in_two.complete);
      EXPECT_GE(kept_in_two.runs.size(), kept_in_one.runs.size());
    }
  }
}
MKPAD_TEST_LABELS(ExplainBoundTest, TwoHalvesBoundAsOne, "threads");

// Asked to stop once enough bytes lie in runs, a pass stops short where the
// runs come early, with at least that many counted and no runs kept, and
// bounds as a whole pass where they never add up to enough.
TEST(ExplainBoundTest, StopsOnceEnoughLieInRuns) {
  const uint32_t origin = PadOrigin(0x7E57AB1E);
  constexpr uint64_t kSize = (8 << 20) + 1000;
  constexpr uint64_t kEnough = kSize / 10;
  struct Case {
    std::string name;
    Bytes bytes;
    bool stops;
  };
  const Case cases[] = {
      {"runs of 64", ShiftedRuns(origin, kSize, 64, 21), true},
      {"random bytes", RandomBytes(kSize, 24), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource split(c.bytes);
    OneThreadSource whole(c.bytes);
    for (ByteSource* source :
         {static_cast<ByteSource*>(&split), static_cast<ByteSource*>(&whole)}) {
      ExplainBound all;
      ASSERT_TRUE(BoundExplained(*source, origin, kUnknownSize, 0, all).ok());
      ExplainBound early;
      KeptRuns kept;
      ASSERT_TRUE(BoundExplained(*source, origin, kUnknownSize, 0, early, &kept,
                                 kEnough)
                      .ok());
      // Beyond what the bytes can hold in runs: never stops.
      ExplainBound unreachable;
      ASSERT_TRUE(BoundExplained(*source, origin, kUnknownSize, 0, unreachable,
                                 nullptr, kSize + 1)
                      .ok());
      EXPECT_EQ(unreachable.differing, all.differing);
      EXPECT_EQ(unreachable.in_runs, all.in_runs);
      if (c.stops) {
        EXPECT_GE(early.in_runs, kEnough);
        EXPECT_LT(early.differing, all.differing);
        EXPECT_FALSE(kept.complete);
      } else {
        EXPECT_EQ(early.differing, all.differing);
        EXPECT_EQ(early.in_runs, all.in_runs);
        EXPECT_TRUE(kept.complete);
      }
    }
  }
}
MKPAD_TEST_LABELS(ExplainBoundTest, StopsOnceEnoughLieInRuns, "threads");

// Counts the bytes read.
class CountedSource : public MemoryByteSource {
 public:
  using MemoryByteSource::MemoryByteSource;
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    read_ += out.size();
    return MemoryByteSource::ReadAt(offset, out);
  }
  bool ReadsConcurrently() const override { return false; }
  uint64_t read() const { return read_; }

 private:
  uint64_t read_ = 0;
};

// Another pad bounded from kept runs that alone put enough in runs reads
// nothing; asked for more, it reads and bounds as before.
TEST(ExplainBoundTest, KeptRunsThatAreEnoughSpareThePass) {
  const uint32_t origin = PadOrigin(0x7E57AB1E);
  constexpr uint64_t kSize = 1 << 20;
  // Runs of the pad of `origin` from offsets below the size, kept by the
  // pass of another pad.
  CountedSource source(ShiftedRuns(origin, kSize, 64, 25));
  KeptRuns kept;
  ExplainBound first;
  const uint32_t other = PadOrigin(0x0BADF00D);
  ASSERT_TRUE(
      BoundExplained(source, other, kUnknownSize, 0, first, &kept).ok());
  ASSERT_TRUE(kept.complete);
  ExplainBound whole;
  ASSERT_TRUE(
      BoundWithKeptRuns(source, kept, origin, kUnknownSize, whole).ok());
  const uint64_t read_before = source.read();
  ExplainBound spared;
  ASSERT_TRUE(BoundWithKeptRuns(source, kept, origin, kUnknownSize, spared,
                                whole.in_runs)
                  .ok());
  EXPECT_EQ(source.read(), read_before);
  EXPECT_GE(spared.in_runs, whole.in_runs);
  ExplainBound again;
  ASSERT_TRUE(
      BoundWithKeptRuns(source, kept, origin, kUnknownSize, again, kSize + 1)
          .ok());
  EXPECT_GT(source.read(), read_before);
  EXPECT_EQ(again.in_runs, whole.in_runs);
  EXPECT_EQ(again.differing, whole.differing);
}

// Reading in a hole fails the test.
class HoleySource : public MemoryByteSource {
 public:
  HoleySource(Bytes bytes, uint64_t hole_from, uint64_t hole_to)
      : MemoryByteSource(std::move(bytes)), from_(hole_from), to_(hole_to) {}
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    EXPECT_FALSE(offset < to_ && offset + out.size() > from_)
        << "read " << out.size() << " bytes at " << offset;
    return MemoryByteSource::ReadAt(offset, out);
  }
  uint64_t DataStart(uint64_t offset) override {
    return offset >= from_ && offset < to_ ? to_ : offset;
  }
  uint64_t DataEnd(uint64_t offset) override {
    return offset < from_ ? from_ : size();
  }

 private:
  uint64_t from_;
  uint64_t to_;
};

TEST(ExplainBoundTest, ReadsNoHoleAndCountsNoRunAcrossOne) {
  const uint32_t origin = PadOrigin(0x0BADCAFE);
  constexpr uint64_t kSize = 3 << 20;
  constexpr uint64_t kHoleFrom = (1 << 20) + 100;
  constexpr uint64_t kHoleTo = 2 << 20;
  Bytes bytes = PadFrom(origin, 0, kSize);
  std::fill(bytes.begin() + kHoleFrom, bytes.begin() + kHoleTo, 0);
  HoleySource source(bytes, kHoleFrom, kHoleTo);
  ExplainBound bound;
  ASSERT_TRUE(BoundExplained(source, origin, kUnknownSize, 0, bound).ok());
  EXPECT_EQ(bound.in_runs, kSize - (kHoleTo - kHoleFrom));
  EXPECT_EQ(bound.differing, 0u);  // holes are taken to match
}

// Files whose first part is dense with damage that no pad explains, or one
// long stretch of it: the walk of their start candidate may be ruled out
// there, and the verdict must be the one a whole walk gives, also where the
// rest is the pad after all.
TEST(ExplainBoundTest, RulingOutLeavesTheVerdict) {
  const uint32_t origin = PadOrigin(0x55BD6F44);
  const uint32_t other = PadOrigin(0x0B0B2222);
  constexpr uint64_t kDense = 1 << 20;
  constexpr uint64_t kRest = kSplitWalkFrom + (1 << 20);
  const auto joined = [&](const Bytes& head, const Bytes& tail) {
    Bytes bytes = head;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  Bytes spread = PadFrom(origin, kDense, kRest);
  for (uint64_t at = 5; at < spread.size(); at += 13) spread[at] ^= 0x11;
  struct Case {
    std::string name;
    Bytes bytes;
    PadStatus status;
  };
  const Case cases[] = {
      {"runs of 13 throughout", ShiftedRuns(origin, kDense + kRest, 13, 7),
       PadStatus::kNotPad},
      // The pad the file starts with explains it, as a pad whose rest is
      // lost; one byte before it leaves the file to the bound.
      {"many seeds throughout", ManySeeds(kDense + kRest), PadStatus::kDamaged},
      {"a byte, then many seeds throughout",
       joined(RandomBytes(1, 15), ManySeeds(kDense + kRest)),
       PadStatus::kNotPad},
      {"runs of 13, then the pad",
       joined(ShiftedRuns(origin, kDense, 13, 8),
              PadFrom(origin, kDense, kRest)),
       PadStatus::kDamaged},
      {"runs of 13, then the pad with a byte in 13 changed",
       joined(ShiftedRuns(origin, kDense, 13, 9), spread), PadStatus::kDamaged},
      {"runs of 13, then runs of 4 KiB from elsewhere in the pad",
       joined(ShiftedRuns(origin, kDense, 13, 11),
              ShiftedRuns(origin, kRest, 4096, 12)),
       PadStatus::kDamaged},
      // A stretch no run explains, long enough to be bounded in the middle;
      // the pad that starts the file explains it all the same.
      {"a MiB of the pad, then random bytes",
       joined(PadFrom(origin, 0, 1 << 20), RandomBytes(40 << 20, 13)),
       PadStatus::kDamaged},
      {"a random byte, the pad to a MiB, then random bytes",
       joined(joined(RandomBytes(1, 16), PadFrom(origin, 1, (1 << 20) - 1)),
              RandomBytes(40 << 20, 13)),
       PadStatus::kNotPad},
      {"random bytes, then the pad for an eighth of the file",
       joined(RandomBytes(36 << 20, 14), PadFrom(origin, 36 << 20, 5 << 20)),
       PadStatus::kDamaged},
      {"another pad's runs of 13, then the pad",
       joined(ShiftedRuns(other, kDense, 13, 10),
              PadFrom(origin, kDense, kRest)),
       PadStatus::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.bytes);
    const PadReport report = CheckPad(source);
    ASSERT_EQ(report.status, c.status);
    if (c.status != PadStatus::kDamaged) continue;
    // The map is the whole walk's.
    DamageMap map;
    ASSERT_TRUE(
        MapDamage(source, report.origin, kUnknownSize, false, map).ok());
    EXPECT_EQ(report.differing_bytes, map.differing);
    EXPECT_EQ(report.map.bytes_of_kind, map.bytes_of_kind);
    EXPECT_EQ(report.map.explained_in_runs, map.explained_in_runs);
  }
}
MKPAD_TEST_LABELS(ExplainBoundTest, RulingOutLeavesTheVerdict, "threads");

}  // namespace
}  // namespace mkpad
