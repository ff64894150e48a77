// The walk against one pad: runs found wherever they lie and whatever bytes
// they hold, holes counted without being read, bytes past the pad's size,
// short fills, and maps too long for memory.
#include "check/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/report_text.h"
#include "check/walk_halves.h"
#include "pad/pad_generator.h"
#include "pad_fixtures.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes PadFrom(uint32_t origin, uint64_t offset, uint64_t count) {
  Bytes bytes(count);
  GeneratePad(StateAtOffset(origin, offset), bytes);
  return bytes;
}

DamageMap MapOf(ByteSource& source, uint32_t origin,
                uint64_t pad_size = StreamByteSource::kUnknownSize) {
  DamageMap map;
  EXPECT_TRUE(MapDamage(source, origin, pad_size, true, map).ok());
  return map;
}

DamageMap MapOf(const Bytes& bytes, uint32_t origin,
                uint64_t pad_size = StreamByteSource::kUnknownSize) {
  MemoryByteSource source(bytes);
  return MapOf(source, origin, pad_size);
}

std::string Lines(const DamageMap& map) {
  std::string text;
  for (const DamageRange& range : map.ranges.ToVector()) {
    text += DescribeRange(range) + "\n";
  }
  return text;
}

// A run of 64 bytes from elsewhere is found at every placement against the
// windows the walk tries, also where its window holds bytes equal to the
// pad's own there (which once made the walk take it for damage spread byte
// by byte).
TEST(WalkTest, FindsEveryRunOf64Bytes) {
  const uint32_t origin = PadOrigin(0x5EED1234);
  constexpr uint64_t kSize = 20000;
  const Bytes pad = PadFrom(origin, 0, kSize);
  // Sources whose 64 bytes agree with the pad's own at two or more places of
  // the first window inside the run, sought among offsets of the same pad.
  const auto agreeing_source = [&](uint64_t at) -> uint64_t {
    for (uint64_t from = 1000; from < 9000; ++from) {
      int same = 0;
      for (uint64_t i = 0; i < 12; ++i) same += pad[from + i] == pad[at + i];
      if (same >= 2) return from;
    }
    ADD_FAILURE() << "no source agrees at " << at;
    return 1000;
  };
  for (uint64_t phase = 0; phase < 60; ++phase) {
    SCOPED_TRACE(phase);
    // A changed byte opens the stretch; the run begins `phase` bytes on,
    // after bytes no pad has.
    const uint64_t gap = 10000;
    const uint64_t at = gap + 1 + phase;
    Bytes file = pad;
    file[gap] ^= 0x55;
    for (uint64_t i = gap + 1; i < at; ++i) file[i] = 0xFF;
    const uint64_t window_at = gap + 53;  // the first window after the opening
    const uint64_t from = at <= window_at
                              ? agreeing_source(window_at) - (window_at - at)
                              : 3000 + phase;
    std::copy_n(pad.begin() + static_cast<ptrdiff_t>(from), 64,
                file.begin() + static_cast<ptrdiff_t>(at));
    const DamageMap map = MapOf(file, origin);
    bool found = false;
    for (const DamageRange& range : map.ranges.ToVector()) {
      if (range.kind != DamageKind::kShifted) continue;
      // The run's first byte may equal the pad's own by chance.
      EXPECT_GE(range.offset, at);
      EXPECT_EQ(range.detail, from + (range.offset - at));
      found = true;
    }
    EXPECT_TRUE(found) << Lines(map);
  }
}

// A source whose holes are known: reading in one fails the test.
class HoleySource : public MemoryByteSource {
 public:
  struct Hole {
    uint64_t from;
    uint64_t to;
  };
  HoleySource(Bytes bytes, std::vector<Hole> holes)
      : MemoryByteSource(std::move(bytes)), holes_(std::move(holes)) {}

  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    for (const Hole& hole : holes_) {
      EXPECT_FALSE(offset < hole.to && offset + out.size() > hole.from)
          << "read " << out.size() << " bytes at " << offset;
    }
    return MemoryByteSource::ReadAt(offset, out);
  }
  bool ReadsConcurrently() const override { return false; }
  uint64_t DataStart(uint64_t offset) override {
    for (const Hole& hole : holes_) {
      if (offset >= hole.from && offset < hole.to) return hole.to;
    }
    return offset;
  }
  uint64_t DataEnd(uint64_t offset) override {
    uint64_t end = size();
    for (const Hole& hole : holes_) {
      if (hole.from >= offset) end = std::min(end, hole.from);
    }
    return end;
  }

 private:
  std::vector<Hole> holes_;
};

TEST(WalkTest, CountsHolesWithoutReadingThem) {
  const uint32_t origin = PadOrigin(0x0BADCAFE);
  constexpr uint64_t kSize = 3 << 20;
  const Bytes pad = PadFrom(origin, 0, kSize);
  // Data, a hole, data with a zeroed stretch just before the next hole,
  // and a hole to the end.
  const std::vector<HoleySource::Hole> holes = {{1 << 20, 1536 << 10},
                                                {(2 << 20) + 4096, kSize}};
  Bytes file = pad;
  for (const auto& hole : holes) {
    std::fill(file.begin() + static_cast<ptrdiff_t>(hole.from),
              file.begin() + static_cast<ptrdiff_t>(hole.to), 0);
  }
  std::fill_n(file.begin() + (2 << 20), 4096, 0);
  HoleySource source(file, holes);
  const DamageMap map = MapOf(source, origin);

  uint64_t differing = 0;
  for (uint64_t i = 0; i < kSize; ++i) differing += file[i] != pad[i];
  EXPECT_EQ(map.differing, differing);
  EXPECT_EQ(map.size, kSize);
  // One zeros range per hole, the zeroed data joined to the second; each
  // begins and ends with a byte the pad has other than zero.
  const auto ranges = map.ranges.ToVector();
  ASSERT_EQ(ranges.size(), 2u) << Lines(map);
  const auto first_nonzero = [&](uint64_t from) {
    while (pad[from] == 0) ++from;
    return from;
  };
  const auto last_nonzero = [&](uint64_t to) {
    while (pad[to - 1] == 0) --to;
    return to - 1;
  };
  EXPECT_EQ(ranges[0].kind, DamageKind::kZeros);
  EXPECT_EQ(ranges[0].offset, first_nonzero(holes[0].from));
  EXPECT_EQ(ranges[0].offset + ranges[0].length - 1, last_nonzero(holes[0].to));
  EXPECT_EQ(ranges[1].kind, DamageKind::kZeros);
  EXPECT_EQ(ranges[1].offset, first_nonzero(2 << 20));
  EXPECT_EQ(ranges[1].offset + ranges[1].length - 1, last_nonzero(kSize));
  EXPECT_EQ(map.bytes_of_kind[static_cast<size_t>(DamageKind::kZeros)],
            ranges[0].length + ranges[1].length);
}
MKPAD_TEST_LABELS(WalkTest, CountsHolesWithoutReadingThem, "threads");

// Files of 1 MiB dense with damage, against the pad of kDenseOrigin, and a
// hole in one: the walk in two halves splits every one of them.
constexpr uint32_t kDenseOrigin = 882171391;  // PadOrigin(0x3494DDFF)
constexpr uint64_t kDenseSize = 1 << 20;

struct DenseCase {
  const char* what;
  Bytes bytes;
  std::vector<HoleySource::Hole> holes;
};

std::vector<DenseCase> DenseCases() {
  constexpr uint64_t kSize = kDenseSize;
  const Bytes pad = PadFrom(kDenseOrigin, 0, 2 * kSize);
  std::mt19937_64 random(11);
  const auto runs_from = [&](uint64_t length, uint64_t within, Bytes file) {
    for (uint64_t at = 4096; at < file.size(); at += length) {
      const uint64_t from = random() % (within - length);
      std::copy_n(pad.begin() + static_cast<ptrdiff_t>(from),
                  std::min(length, file.size() - at),
                  file.begin() + static_cast<ptrdiff_t>(at));
    }
    return file;
  };
  const Bytes own(pad.begin(), pad.begin() + kSize);
  Bytes seeds = own;
  for (uint64_t at = 100; at + 64 <= kSize; at += 64) {
    const Bytes other =
        PadFrom(PadOrigin(static_cast<uint32_t>(random())), 0, 64);
    std::copy(other.begin(), other.end(),
              seeds.begin() + static_cast<ptrdiff_t>(at));
  }
  Bytes alternate = own;
  for (uint64_t at = 64; at < kSize; at += 640) {
    for (uint64_t i = at; i < std::min(kSize, at + 576); ++i) {
      alternate[i] = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    }
  }
  // Dense damage, then one long shifted run to the end: the halves never
  // meet, and the first walks on alone.
  Bytes then_shifted = runs_from(64, kSize, own);
  std::copy_n(pad.begin() + kSize, kSize / 2, then_shifted.begin() + kSize / 2);
  // Runs repeating the leading run's bytes, found by both halves.
  Bytes repeating = runs_from(64, 4096, own);
  // Damage byte by byte after a leading run of 64 KiB, whose start comes
  // again late in the file: only the second half finds the repeat.
  Bytes repeated_late = own;
  for (uint64_t at = 64 << 10; at < kSize; at += 1024) {
    repeated_late[at] ^= 0x5A;
  }
  std::copy_n(own.begin(), 4096, repeated_late.begin() + (900 << 10));
  // Runs of 13 around a hole of 64 KiB.
  Bytes holey = runs_from(13, kSize, own);
  std::fill_n(holey.begin() + (640 << 10), 64 << 10, 0);
  return {{"runs of 13", runs_from(13, kSize, own), {}},
          {"runs of 64 from twice the size", runs_from(64, 2 * kSize, own), {}},
          {"runs of 512", runs_from(512, kSize, own), {}},
          {"runs of 64 from many seeds", seeds, {}},
          {"pad and other bytes alternating", alternate, {}},
          {"dense damage, then a long shift", then_shifted, {}},
          {"runs from the leading run", repeating, {}},
          {"the leading run repeated late", repeated_late, {}},
          {"runs of 13 around a hole", holey, {{640 << 10, 704 << 10}}}};
}

// A source that reads by offset from two threads, with holes.
class HoleyConcurrentSource : public HoleySource {
 public:
  using HoleySource::HoleySource;
  bool ReadsConcurrently() const override { return true; }
};

// The verdict's line on a pad that `map` shows damaged.
std::string VerdictLine(const DamageMap& map) {
  PadReport report;
  report.status = PadStatus::kDamaged;
  report.size = map.size;
  report.origin = kDenseOrigin;
  report.differing_bytes = map.differing;
  report.first_difference = map.first_difference;
  report.seed_undecided = map.repeats_leading_run;
  return DescribePad("f", report);
}

void ExpectSameMap(const DamageMap& got, const DamageMap& want) {
  EXPECT_EQ(got.size, want.size);
  EXPECT_EQ(got.differing, want.differing);
  EXPECT_EQ(got.first_difference, want.first_difference);
  EXPECT_EQ(got.bytes_of_kind, want.bytes_of_kind);
  EXPECT_EQ(got.explained_in_runs, want.explained_in_runs);
  EXPECT_EQ(got.leading_run, want.leading_run);
  EXPECT_EQ(got.repeats_leading_run, want.repeats_leading_run);
  EXPECT_TRUE(got.ranges_kept.ok());
  EXPECT_EQ(got.ranges.size(), want.ranges.size());
  EXPECT_TRUE(got.ranges == want.ranges);
  EXPECT_EQ(VerdictLine(got), VerdictLine(want));
}

// A file dense with damage is walked in two halves on two threads; the map
// is the one a single walk makes, wherever the halves meet.
TEST(WalkTest, TwoHalvesMapAsOneWalk) {
  for (const DenseCase& c : DenseCases()) {
    for (const uint64_t pad_size :
         {StreamByteSource::kUnknownSize, kDenseSize}) {
      SCOPED_TRACE(testing::Message() << c.what << ", pad size " << pad_size);
      HoleyConcurrentSource source(c.bytes, c.holes);
      DamageMap one;
      ASSERT_TRUE(MapDamage(source, kDenseOrigin, pad_size, true, one, {},
                            StreamByteSource::kUnknownSize)
                      .ok());
      DamageMap two;
      ASSERT_TRUE(
          MapDamage(source, kDenseOrigin, pad_size, true, two, {}, 1).ok());
      ExpectSameMap(two, one);
    }
  }
}
MKPAD_TEST_LABELS(WalkTest, TwoHalvesMapAsOneWalk, "threads");

// Any split gives the map and the line of a single walk, as any split of a
// checksum's input gives the same checksum: a second half begun anywhere,
// and a walk begun afresh at any stretch start another walk reached, added
// to the counts there.
TEST(WalkTest, AnySplitMapsAsOneWalk) {
  constexpr uint64_t kSecondHalfAt[] = {0,
                                        4097,
                                        kDenseSize / 8,
                                        kDenseSize / 3,
                                        kDenseSize / 2 + 7,
                                        (900 << 10) + 100,
                                        kDenseSize - 100,
                                        kDenseSize - 1};
  for (const DenseCase& c : DenseCases()) {
    SCOPED_TRACE(c.what);
    HoleyConcurrentSource source(c.bytes, c.holes);
    DamageMap whole;
    ASSERT_TRUE(MapDamage(source, kDenseOrigin, StreamByteSource::kUnknownSize,
                          true, whole, {}, StreamByteSource::kUnknownSize)
                    .ok());
    for (const uint64_t at : kSecondHalfAt) {
      SCOPED_TRACE(testing::Message() << "second half at " << at);
      DamageMap map;
      WalkInHalves walk(source, kDenseOrigin, StreamByteSource::kUnknownSize,
                        true, map, {}, 1);
      walk.SecondHalfAt(at);
      WalkPoint point = walk.Advance();
      for (; point == WalkPoint::kDense || point == WalkPoint::kLongGap;) {
        point = walk.Advance();
      }
      ASSERT_EQ(point, WalkPoint::kEnd);
      ExpectSameMap(map, whole);
    }

    // Every stretch start of one walk, with its map's counts there.
    struct Start {
      StretchStart start;
      DamageMap counted;  // without ranges
      uint64_t ranges;
      uint64_t repeats;
    };
    std::vector<Start> starts;
    DamageMap first;
    Walk walk(source, kDenseOrigin, StreamByteSource::kUnknownSize, true, first,
              {});
    walk.ReturnAtDenseFrom(Walk::kNever);
    walk.ReturnAtStretchesFrom(0);
    for (WalkPoint point = walk.Advance(); point != WalkPoint::kEnd;
         point = walk.Advance()) {
      ASSERT_NE(point, WalkPoint::kUnread);
      if (point != WalkPoint::kStretch) continue;
      const DamageMap& counted = walk.Counted();
      Start& start = starts.emplace_back();
      start.start = walk.here();
      start.counted.differing = counted.differing;
      start.counted.first_difference = counted.first_difference;
      start.counted.bytes_of_kind = counted.bytes_of_kind;
      start.counted.explained_in_runs = counted.explained_in_runs;
      start.ranges = counted.ranges.size();
      start.repeats = walk.repeats();
    }
    ExpectSameMap(first, whole);
    ASSERT_GT(starts.size(), 3u);
    const std::vector<DamageRange> ranges = first.ranges.ToVector();
    for (const size_t index : {size_t{0}, size_t{1}, starts.size() / 3,
                               starts.size() / 2, starts.size() - 1}) {
      const Start& split = starts[index];
      SCOPED_TRACE(testing::Message()
                   << "a walk begun at " << split.start.at << ", mode "
                   << static_cast<int>(split.start.mode));
      DamageMap rest;
      Walk resumed(source, kDenseOrigin, StreamByteSource::kUnknownSize, true,
                   rest, {});
      resumed.BeginAt(split.start, whole.leading_run);
      WalkPoint point = resumed.Advance();
      for (; point == WalkPoint::kDense || point == WalkPoint::kLongGap;) {
        point = resumed.Advance();
      }
      ASSERT_EQ(point, WalkPoint::kEnd);
      DamageMap joined;
      joined.size = rest.size;
      joined.leading_run = rest.leading_run;
      joined.differing = split.counted.differing + rest.differing;
      joined.first_difference = split.counted.differing != 0
                                    ? split.counted.first_difference
                                    : rest.first_difference;
      for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
        joined.bytes_of_kind[kind] =
            split.counted.bytes_of_kind[kind] + rest.bytes_of_kind[kind];
      }
      joined.explained_in_runs =
          split.counted.explained_in_runs + rest.explained_in_runs;
      joined.repeats_leading_run = split.repeats + resumed.repeats() != 0;
      for (uint64_t i = 0; i < split.ranges; ++i) {
        ASSERT_TRUE(joined.ranges.Append(ranges[i]));
      }
      for (const DamageRange& range : rest.ranges.ToVector()) {
        ASSERT_TRUE(joined.ranges.Append(range));
      }
      ExpectSameMap(joined, whole);
    }
  }
}
MKPAD_TEST_LABELS(WalkTest, AnySplitMapsAsOneWalk, "threads");

// `size` bytes of the pad of `origin`, from 4096 on each 64 of them a run of
// the pad from a random offset: damage dense enough to walk in two halves.
Bytes DenseDamage(uint32_t origin, uint64_t size, uint64_t random_seed) {
  const Bytes pad = PadFrom(origin, 0, size);
  Bytes file = pad;
  std::mt19937_64 random(random_seed);
  for (uint64_t at = 4096; at + 64 <= size; at += 64) {
    std::copy_n(pad.begin() + static_cast<ptrdiff_t>(random() % (size - 64)),
                64, file.begin() + static_cast<ptrdiff_t>(at));
  }
  return file;
}

// Bytes of dense damage whose reads throw on one side once the walk is in
// two halves: the first half's reads from `first_throws_from` on, or every
// read on any other thread (the second half's).
class ThrowingHalvesSource : public MemoryByteSource {
 public:
  ThrowingHalvesSource(Bytes bytes, uint64_t first_throws_from)
      : MemoryByteSource(std::move(bytes)),
        first_(std::this_thread::get_id()),
        first_throws_from_(first_throws_from) {}

  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    ++under_way_;
    const struct Done {
      std::atomic<int>& count;
      ~Done() { --count; }
    } done{under_way_};
    const bool on_first = std::this_thread::get_id() == first_;
    if (on_first ? offset >= first_throws_from_
                 : first_throws_from_ == UINT64_MAX) {
      throw std::bad_alloc();
    }
    return MemoryByteSource::ReadConcurrently(offset, out);
  }
  int under_way() const { return under_way_; }

 private:
  const std::thread::id first_;
  const uint64_t first_throws_from_;
  mutable std::atomic<int> under_way_ = 0;
};

TEST(WalkTest, AThrowInEitherHalfReachesTheCaller) {
  const uint32_t origin = PadOrigin(0x3494DDFF);
  constexpr uint64_t kSize = 1 << 20;
  const Bytes file = DenseDamage(origin, kSize, 12);
  const struct {
    const char* what;
    uint64_t first_throws_from;
  } cases[] = {{"the second half", UINT64_MAX},
               {"the first half, with the second under way", kSize / 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowingHalvesSource source(file, c.first_throws_from);
    DamageMap map;
    EXPECT_THROW(
        static_cast<void>(MapDamage(
            source, origin, StreamByteSource::kUnknownSize, true, map, {}, 1)),
        std::bad_alloc);
    EXPECT_EQ(source.under_way(), 0);
  }
}
MKPAD_TEST_LABELS(WalkTest, AThrowInEitherHalfReachesTheCaller, "threads");

// Bytes of dense damage whose first-thread reads past `gate` wait until
// another thread (the second half's walk) has read the last byte.
class GatedHalvesSource : public MemoryByteSource {
 public:
  GatedHalvesSource(Bytes bytes, uint64_t gate)
      : MemoryByteSource(std::move(bytes)),
        first_(std::this_thread::get_id()),
        gate_(gate) {}

  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() != first_) {
      if (offset + out.size() == size()) {
        second_at_end_ = true;
        changed_.notify_all();
      }
    } else {
      // Bounded, so that a walk never split fails rather than hangs.
      if (offset >= gate_) {
        changed_.wait_for(lock, std::chrono::seconds(60),
                          [&] { return second_at_end_; });
      }
      first_read_to_ = std::max(first_read_to_, offset + out.size());
    }
    return MemoryByteSource::ReadConcurrently(offset, out);
  }
  uint64_t first_read_to() const {
    std::lock_guard lock(mutex_);
    return first_read_to_;
  }

 private:
  const std::thread::id first_;
  const uint64_t gate_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool second_at_end_ = false;
  mutable uint64_t first_read_to_ = 0;
};

// The progress of a walk in two halves counts the second half's bytes too:
// once the second has walked to the end, the first reports more than it has
// read itself.
TEST(WalkTest, TwoHalvesReportTheBytesOfBoth) {
  const uint32_t origin = PadOrigin(0x3494DDFF);
  constexpr uint64_t kSize = 4 << 20;
  GatedHalvesSource source(DenseDamage(origin, kSize, 13), kSize / 4);
  // How far each report went beyond what the first thread had read.
  std::vector<int64_t> beyond_own;
  uint64_t last_total = 0;
  const ProgressReport progress = [&](uint64_t done, uint64_t total) {
    beyond_own.push_back(static_cast<int64_t>(done) -
                         static_cast<int64_t>(source.first_read_to()));
    EXPECT_LE(done, total);
    last_total = total;
  };
  DamageMap map;
  ASSERT_TRUE(MapDamage(source, origin, StreamByteSource::kUnknownSize, false,
                        map, progress, 1)
                  .ok());
  EXPECT_EQ(last_total, kSize);
  // The last report is the walk's end, the whole file.
  ASSERT_GE(beyond_own.size(), 2u);
  EXPECT_GT(*std::max_element(beyond_own.begin(), beyond_own.end() - 1),
            int64_t{kSize / 4});
}
MKPAD_TEST_LABELS(WalkTest, TwoHalvesReportTheBytesOfBoth, "threads");

// A file whose medium serves one reader best is walked in one piece, dense
// damage and all: every read on the calling thread.
TEST(WalkTest, OneReaderIsNeverSplit) {
  class OneReaderSource : public MemoryByteSource {
   public:
    using MemoryByteSource::MemoryByteSource;
    bool PrefersOneReader() const override { return true; }
    CheckStatus ReadConcurrently(uint64_t offset,
                                 std::span<uint8_t> out) const override {
      if (std::this_thread::get_id() != caller_) elsewhere_ = true;
      return MemoryByteSource::ReadConcurrently(offset, out);
    }
    bool read_elsewhere() const { return elsewhere_; }

   private:
    const std::thread::id caller_ = std::this_thread::get_id();
    mutable std::atomic<bool> elsewhere_ = false;
  };
  const uint32_t origin = PadOrigin(0x3494DDFF);
  const Bytes file = DenseDamage(origin, 4 << 20, 14);
  OneReaderSource source(file);
  DamageMap map;
  ASSERT_TRUE(MapDamage(source, origin, StreamByteSource::kUnknownSize, true,
                        map, {}, 1)
                  .ok());
  EXPECT_FALSE(source.read_elsewhere());
  // The map of a walk in two halves.
  MemoryByteSource halves(file);
  DamageMap two;
  ASSERT_TRUE(MapDamage(halves, origin, StreamByteSource::kUnknownSize, true,
                        two, {}, 1)
                  .ok());
  EXPECT_EQ(map.differing, two.differing);
  EXPECT_TRUE(map.ranges == two.ranges);
}
MKPAD_TEST_LABELS(WalkTest, OneReaderIsNeverSplit, "threads");

// A long run cut short by a hole leaves nothing behind for the next run: the
// run after the hole is compared with its own bytes, not with what was made
// ahead for the one before.
TEST(WalkTest, ARunAfterAHoleIsMatchedAfresh) {
  const uint32_t origin = PadOrigin(0x0DDBA11);
  constexpr uint64_t kSize = 4 << 20;
  constexpr uint64_t kFirst = 64 << 10;    // a run from 1 MiB on
  constexpr uint64_t kHole = 576 << 10;    // to a hole of 64 KiB
  constexpr uint64_t kSecond = 640 << 10;  // a run from 2 MiB on
  constexpr uint64_t kSecondEnd = 896 << 10;
  const Bytes pad = PadFrom(origin, 0, kSize);
  Bytes file = pad;
  std::copy_n(pad.begin() + (1 << 20), kHole - kFirst, file.begin() + kFirst);
  std::fill(file.begin() + kHole, file.begin() + kSecond, 0);
  std::copy_n(pad.begin() + (2 << 20), kSecondEnd - kSecond,
              file.begin() + kSecond);
  HoleySource source(file, {{kHole, kSecond}});
  const DamageMap map = MapOf(source, origin);

  uint64_t differing = 0;
  for (uint64_t i = 0; i < kSize; ++i) differing += file[i] != pad[i];
  EXPECT_EQ(map.differing, differing);
  const auto ranges = map.ranges.ToVector();
  ASSERT_EQ(ranges.size(), 3u) << Lines(map);
  EXPECT_EQ(ranges[0].kind, DamageKind::kShifted);
  EXPECT_EQ(ranges[1].kind, DamageKind::kZeros);
  EXPECT_EQ(ranges[2].kind, DamageKind::kShifted);
  EXPECT_EQ(ranges[2].detail, (2 << 20) + (ranges[2].offset - kSecond));
  EXPECT_GE(ranges[2].offset + ranges[2].length, kSecondEnd - 8);
}
MKPAD_TEST_LABELS(WalkTest, ARunAfterAHoleIsMatchedAfresh, "threads");

// Past the pad's size every byte differs, whatever it holds.
TEST(WalkTest, BytesPastThePadsSizeDiffer) {
  const uint32_t origin = PadOrigin(0x1000);
  const Bytes pad = PadFrom(origin, 0, 1000);
  const DamageMap map = MapOf(pad, origin, 999);
  EXPECT_EQ(map.differing, 1u);
  EXPECT_EQ(map.first_difference, 999u);
  EXPECT_EQ(Lines(map), "  999 1 other\n");
}

TEST(StretchClassifierTest, ShortFillsAloneAreZerosOrOnes) {
  struct Case {
    const char* what;
    std::vector<int> bytes;     // the file's, from offset 100
    std::vector<int> expected;  // the pad's there
    std::string lines;
  };
  const Case cases[] = {
      {"one 0xFF", {0xFF}, {0x12}, "  100 1 ones\n"},
      {"three zeros", {0, 0, 0}, {7, 8, 9}, "  100 3 zeros\n"},
      {"two zeros, one of them the pad's", {0, 0}, {0, 9}, "  101 1 zeros\n"},
      {"a zero beside a changed byte", {0, 0x40}, {7, 8}, "  100 2 other\n"},
      {"a changed byte, then a zero", {0x40, 0}, {7, 8}, "  100 2 other\n"},
      {"a zero, an intact byte, an 0xFF",
       {0, 5, 0xFF},
       {7, 5, 9},
       "  100 1 zeros\n  102 1 ones\n"},
      {"a flipped bit", {0x13}, {0x12}, "  100 1 flipped 1\n"},
      {"four zeros among changes",
       {0xC0, 0, 0, 0, 0, 0xC1},
       {1, 2, 3, 4, 5, 6},
       "  100 1 other\n  101 4 zeros\n  105 1 other\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageMap map;
    StretchClassifier stretch(map, true);
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      stretch.Add(100 + i, static_cast<uint8_t>(c.bytes[i]), c.expected[i]);
    }
    stretch.Finish();
    EXPECT_EQ(Lines(map), c.lines);
  }
}

TEST(SpillListTest, KeepsOrderAndReplacementsPastMemory) {
  RangeList ranges;
  constexpr uint64_t kHeld = RangeList::kInMemory;
  constexpr uint64_t kCount = kHeld * 3 + 17;
  for (uint64_t i = 0; i < kCount; ++i) {
    ASSERT_TRUE(ranges.Append({.offset = i, .length = 1}));
  }
  // In memory, spilled across block edges, back to an earlier block, last.
  const std::map<uint64_t, uint64_t> lengths = {{5, 2},
                                                {kHeld, 4},
                                                {kHeld + 4095, 5},
                                                {kHeld + 4096, 6},
                                                {kHeld * 2 + 1, 7},
                                                {kCount - 1, 3}};
  for (const auto& [index, length] : lengths) {
    ASSERT_TRUE(ranges.Replace(index, {.offset = index, .length = length}));
  }
  ASSERT_TRUE(ranges.Replace(kHeld, {.offset = kHeld, .length = 4}));
  EXPECT_FALSE(ranges.Replace(kCount, {.offset = kCount, .length = 9}));
  // Appending after a replacement goes to the end, not over it.
  ASSERT_TRUE(ranges.Append({.offset = kCount, .length = 1}));
  EXPECT_EQ(ranges.size(), kCount + 1);
  uint64_t next = 0;
  ASSERT_TRUE(ranges.ForEach([&](const DamageRange& range) {
    EXPECT_EQ(range.offset, next);
    const auto replaced = lengths.find(next);
    EXPECT_EQ(range.length, replaced != lengths.end() ? replaced->second : 1)
        << next;
    ++next;
  }));
  EXPECT_EQ(next, kCount + 1);
  // Replacing after a full read still lands.
  ASSERT_TRUE(ranges.Replace(kHeld + 1, {.offset = kHeld + 1, .length = 8}));
  EXPECT_EQ(ranges.ToVector()[kHeld + 1].length, 8u);
}

// A list appended whole (as a second half's map is to the first's) follows
// the list's own items from the item asked for, wherever each part is held,
// and appends, replacements and reads from a place go to the right part.
TEST(SpillListTest, AListAppendedWholeFollowsFromItsFirstItem) {
  constexpr uint64_t kHeld = RangeList::kInMemory;
  struct Case {
    uint64_t own;
    uint64_t other;
    uint64_t first;  // of the other's items, the first appended
  };
  const Case cases[] = {{0, 4, 0},
                        {3, 5, 2},
                        {2, 3, 3},
                        {kHeld + 10, 2 * kHeld + 5, 7},
                        {kHeld + 10, kHeld + 100, kHeld + 50}};
  constexpr uint64_t kOtherOffsets = uint64_t{1} << 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.own << " + " << c.other << " from " << c.first);
    RangeList list;
    RangeList other;
    std::vector<uint64_t> want;
    for (uint64_t i = 0; i < c.own; ++i) {
      ASSERT_TRUE(list.Append({.offset = i, .length = 1}));
      want.push_back(i);
    }
    for (uint64_t i = 0; i < c.other; ++i) {
      ASSERT_TRUE(other.Append({.offset = kOtherOffsets + i, .length = 1}));
      if (i >= c.first) want.push_back(kOtherOffsets + i);
    }
    list.AppendFrom(std::move(other), c.first);
    ASSERT_TRUE(list.Append({.offset = 2 * kOtherOffsets, .length = 1}));
    want.push_back(2 * kOtherOffsets);
    ASSERT_EQ(list.size(), want.size());
    // The first item taken over, and the last.
    for (const uint64_t index : {c.own, uint64_t{want.size() - 1}}) {
      ASSERT_TRUE(list.Replace(index, {.offset = want[index], .length = 5}));
    }
    std::vector<uint64_t> got;
    ASSERT_TRUE(list.ForEach([&](const DamageRange& range) {
      got.push_back(range.offset);
      const uint64_t index = got.size() - 1;
      EXPECT_EQ(range.length,
                index == c.own || index == want.size() - 1 ? 5u : 1u)
          << index;
    }));
    EXPECT_EQ(got, want);
    const uint64_t from = c.own > 0 ? c.own - 1 : 0;
    std::vector<uint64_t> rest;
    ASSERT_TRUE(list.ForEachFrom(
        from, [&](const DamageRange& range) { rest.push_back(range.offset); }));
    EXPECT_EQ(rest, std::vector<uint64_t>(want.begin() + from, want.end()));
  }
}

// A stream whose window names a pad that explains little of it is judged
// against the pad the window's verdict names, as the same bytes in a file.
TEST(WalkTest, AStreamIsJudgedAsTheSameBytesInAFile) {
  Bytes file = fixtures::Pad(0xAAAA1111, 100);
  const Bytes second = PadFrom(PadOrigin(0x0B0B2222), 0, 300000);
  file.insert(file.end(), second.begin() + 100, second.end());
  MemoryByteSource whole_source(file);
  const PadReport whole =
      CheckPad(whole_source,
               {.seed = std::nullopt, .size = std::nullopt, .keep_map = true});
  const fixtures::TemporaryStream stream = fixtures::StreamOf(file);
  ASSERT_NE(stream, nullptr);
  StreamByteSource stream_source(stream.get());
  const PadReport streamed = CheckStream(
      stream_source, 65536,
      {.seed = std::nullopt, .size = std::nullopt, .keep_map = true});
  EXPECT_EQ(DescribePad("f", whole), DescribePad("f", streamed));
  EXPECT_EQ(whole.status, PadStatus::kDamaged);
  EXPECT_EQ(whole.origin, PadOrigin(0x0B0B2222));
  EXPECT_EQ(whole.differing_bytes, 99u);
  EXPECT_EQ(whole.map.ranges, streamed.map.ranges);
}
MKPAD_TEST_LABELS(WalkTest, AStreamIsJudgedAsTheSameBytesInAFile, "threads");

}  // namespace
}  // namespace mkpad
