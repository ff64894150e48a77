#include "check/damage_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/report_text.h"
#include "pad/pad_generator.h"
#include "pad_fixtures.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using fixtures::Pad;

using Bytes = std::vector<uint8_t>;

// With no seed, the checker has to find the pad from the bytes alone.
PadReport CheckWithMap(const Bytes& bytes,
                       std::optional<uint32_t> seed = std::nullopt) {
  MemoryByteSource source(bytes);
  return CheckPad(source,
                  {.seed = seed, .size = std::nullopt, .keep_map = true});
}

// Starts the generator at the state for `offset` instead of making the earlier bytes and dropping
// them.
Bytes PadFrom(uint32_t origin, uint64_t offset, uint64_t count) {
  Bytes bytes(count);
  GeneratePad(StateAtOffset(origin, offset), bytes);
  return bytes;
}

// The file as the map tells it: the pad of `origin`, with each range's
// bytes put back from where the map says they came; flipped and other bytes
// are taken from the file. Every range must also be what its kind says.
Bytes Rebuild(const Bytes& file, uint32_t origin, uint64_t pad_size,
              const DamageMap& map) {
  Bytes rebuilt = PadFrom(origin, 0, file.size());
  const Bytes pad = rebuilt;
  uint64_t covered_to = 0;
  std::array<uint64_t, kDamageKindCount> bytes_of_kind{};
  for (const DamageRange& range : map.ranges.ToVector()) {
    SCOPED_TRACE(DescribeRange(range));
    EXPECT_GE(range.offset, covered_to) << "ranges overlap or are unordered";
    EXPECT_GT(range.length, 0u);
    EXPECT_LE(range.offset + range.length, file.size());
    covered_to = range.offset + range.length;
    bytes_of_kind[static_cast<size_t>(range.kind)] += range.length;
    const auto first = file.begin() + static_cast<ptrdiff_t>(range.offset);
    const auto last = first + static_cast<ptrdiff_t>(range.length);
    const auto at = rebuilt.begin() + static_cast<ptrdiff_t>(range.offset);
    // Each range starts and ends with a differing byte.
    EXPECT_NE(*first, pad[range.offset]);
    EXPECT_NE(last[-1], pad[covered_to - 1]);
    switch (range.kind) {
      case DamageKind::kZeros:
        EXPECT_TRUE(std::all_of(first, last, [](uint8_t b) { return b == 0; }));
        std::fill(at, at + static_cast<ptrdiff_t>(range.length), 0);
        break;
      case DamageKind::kOnes:
        EXPECT_TRUE(
            std::all_of(first, last, [](uint8_t b) { return b == 0xFF; }));
        std::fill(at, at + static_cast<ptrdiff_t>(range.length), 0xFF);
        break;
      case DamageKind::kShifted: {
        EXPECT_LT(range.detail, pad_size);
        const Bytes from = PadFrom(origin, range.detail, range.length);
        std::copy(from.begin(), from.end(), at);
        break;
      }
      case DamageKind::kForeign: {
        const auto seed = static_cast<uint32_t>(range.detail);
        EXPECT_GE(OffsetOfState(origin, seed), pad_size);
        const Bytes from = Pad(seed, range.length);
        std::copy(from.begin(), from.end(), at);
        break;
      }
      case DamageKind::kFlipped: {
        uint64_t bits = 0;
        for (uint64_t i = range.offset; i < covered_to; ++i) {
          const int differ = std::popcount(
              static_cast<unsigned>(file[i] ^ pad[static_cast<size_t>(i)]));
          EXPECT_LE(differ, 2) << "at " << i;
          bits += static_cast<uint64_t>(differ);
        }
        EXPECT_EQ(range.detail, bits);
        std::copy(first, last, at);
        break;
      }
      case DamageKind::kOther:
        std::copy(first, last, at);
        break;
      case DamageKind::kUnreadable:
        ADD_FAILURE() << "a walk of memory maps no unreadable bytes";
        break;
    }
  }
  EXPECT_EQ(bytes_of_kind, map.bytes_of_kind);
  return rebuilt;
}

// Mapped against the pad of `origin`, `file` is rebuilt from its map, and its
// differing bytes are counted exactly.
void ExpectMapOfSeedRebuilds(const Bytes& file, uint32_t origin) {
  const PadReport told = CheckWithMap(file, origin);
  // ASSERT leaves only this helper; the calling test goes on.
  ASSERT_NE(told.status, PadStatus::kUnreadable);
  // Bytes outside the ranges come from the pad alone, so equality also proves that no differing
  // byte was left off the map.
  EXPECT_EQ(Rebuild(file, origin, file.size(), told.map), file);
  const Bytes pad = PadFrom(origin, 0, file.size());
  uint64_t differing = 0;
  // The comparison adds 1 for a differing byte and 0 for an equal one.
  for (size_t i = 0; i < file.size(); ++i) differing += file[i] != pad[i];
  EXPECT_EQ(told.differing_bytes, differing);
}

// Random damage of every kind the map names.
class Damager {
 public:
  explicit Damager(uint32_t stream) : random_(stream) {}

  // Gives 0 to bound - 1; the bound must not be 0.
  uint64_t Below(uint64_t bound) { return random_() % bound; }

  // Does one random kind of damage. The file must not be empty. `length` is at least 1 and never
  // runs past the end: in a file of 2000 bytes, at = 1999 leaves a length of 1. Insertion and
  // deletion change the file's size, so size and place are taken afresh on each call.
  void Apply(Bytes& file, uint32_t origin) {
    const uint64_t size = file.size();
    const uint64_t at = Below(size);
    const uint64_t length = 1 + Below(std::min<uint64_t>(size - at, 6000));
    const auto place = file.begin() + static_cast<ptrdiff_t>(at);
    switch (Below(10)) {
      case 0:  // zeroed
        std::fill_n(place, length, 0);
        break;
      case 1:  // erased flash
        std::fill_n(place, length, 0xFF);
        break;
      case 2:  // bits flipped here and there
        // The eight flips ignore the chosen place and fall anywhere in the file. Two on the same
        // bit cancel out.
        for (int i = 0; i < 8; ++i) file[Below(size)] ^= 1 << Below(8);
        break;
      case 3: {  // bytes inserted
        Bytes inserted(1 + Below(20));
        for (uint8_t& byte : inserted) byte = static_cast<uint8_t>(random_());
        file.insert(place, inserted.begin(), inserted.end());
        break;
      }
      case 4:  // bytes deleted
        // At most 20 bytes go, so five deletions from the smallest file of 2000 still leave 1900.
        file.erase(place, place + static_cast<ptrdiff_t>(
                                      std::min<uint64_t>(length, 20)));
        break;
      case 5: {  // the pad's bytes from another offset
        // The stretch may run past the file's own size; the generator simply goes on.
        const Bytes from = PadFrom(origin, Below(size), length);
        std::copy(from.begin(), from.end(), place);
        break;
      }
      case 6: {  // another pad's bytes
        const Bytes from =
            PadFrom(1 + static_cast<uint32_t>(Below(kPadModulus - 1)),
                    Below(1 << 20), length);
        std::copy(from.begin(), from.end(), place);
        break;
      }
      case 7: {  // two blocks traded places
        // The bound lets the second block end at the file's end at the latest.
        const uint64_t other = Below(size - length + 1);
        // The first block is saved because the next copy overwrites it.
        const Bytes a(place, place + static_cast<ptrdiff_t>(length));
        const auto b = file.begin() + static_cast<ptrdiff_t>(other);
        std::copy(b, b + static_cast<ptrdiff_t>(length), place);
        std::copy(a.begin(), a.end(), b);
        break;
      }
      case 8: {  // wrapped around: the rest repeats one stretch
        const uint64_t from = Below(size);
        const uint64_t span = 1 + Below(std::min<uint64_t>(size - from, 9000));
        // A copy, since the loop may overwrite the stretch it repeats. With a span of 3, the bytes
        // from `at` on are repeated[0], [1], [2], [0] and so on to the end.
        const Bytes repeated(
            file.begin() + static_cast<ptrdiff_t>(from),
            file.begin() + static_cast<ptrdiff_t>(from + span));
        for (uint64_t i = at; i < size; ++i) {
          file[i] = repeated[(i - at) % span];
        }
        break;
      }
      default:  // noise
        for (uint64_t i = 0; i < length; ++i) {
          place[static_cast<ptrdiff_t>(i)] = static_cast<uint8_t>(random_());
        }
        break;
    }
  }

 private:
  std::mt19937_64 random_;
};

// Unreadable sectors, read as 0xFF, are cut out of the ranges of ones they
// lie in and become ranges of their own; the counts move with them.
TEST(DamageMapTest, UnreadableSpansBecomeRangesOfTheirOwn) {
  using K = DamageKind;
  struct Case {
    const char* what;
    std::vector<DamageRange> ranges;
    std::vector<ByteSpan> unreadable;
    std::vector<DamageRange> marked;
  };
  const Case cases[] = {
      {"a range that is one sector",
       {{100, 50, K::kZeros}, {512, 512, K::kOnes}},
       {{512, 512}},
       {{100, 50, K::kZeros}, {512, 512, K::kUnreadable}}},
      {"a sector amid ones",
       {{500, 1100, K::kOnes}, {2000, 10, K::kOther}},
       {{1024, 512}},
       {{500, 524, K::kOnes},
        {1024, 512, K::kUnreadable},
        {1536, 64, K::kOnes},
        {2000, 10, K::kOther}}},
      {"two sectors in one range, one in the next",
       {{0, 2048, K::kOnes}, {4096, 512, K::kOnes}},
       {{0, 512}, {1024, 512}, {4096, 512}},
       {{0, 512, K::kUnreadable},
        {512, 512, K::kOnes},
        {1024, 512, K::kUnreadable},
        {1536, 512, K::kOnes},
        {4096, 512, K::kUnreadable}}},
      {"a span across two ranges",
       {{0, 600, K::kOnes}, {600, 424, K::kOnes}, {1024, 3, K::kShifted, 77}},
       {{512, 512}},
       {{0, 512, K::kOnes},
        {512, 512, K::kUnreadable},
        {1024, 3, K::kShifted, 77}}},
      {"a shifted range cut from its start",
       {{0, 1000, K::kShifted, 5000}},
       {{0, 512}},
       {{0, 512, K::kUnreadable}, {512, 488, K::kShifted, 5512}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageMap map;
    for (const DamageRange& range : c.ranges) map.AddRange(range, true);
    std::array<uint64_t, kDamageKindCount> counts{};
    for (const DamageRange& range : c.marked) {
      counts[static_cast<size_t>(range.kind)] += range.length;
    }
    ASSERT_TRUE(map.MarkUnreadable(c.unreadable));
    EXPECT_EQ(map.ranges.ToVector(), c.marked);
    EXPECT_EQ(map.bytes_of_kind, counts);

    // Without the ranges, the counts alone move.
    DamageMap counted;
    for (const DamageRange& range : c.ranges) counted.AddRange(range, false);
    ASSERT_TRUE(counted.MarkUnreadable(c.unreadable));
    EXPECT_TRUE(counted.ranges.empty());
    // As a walk leaves them: each unreadable byte in a range of ones.
    const bool in_ones = std::all_of(
        c.unreadable.begin(), c.unreadable.end(), [&](const ByteSpan& span) {
          return std::any_of(
              c.ranges.begin(), c.ranges.end(), [&](const DamageRange& r) {
                return r.kind == K::kOnes && r.offset <= span.offset &&
                       span.end() <= r.offset + r.length;
              });
        });
    if (in_ones) {
      EXPECT_EQ(counted.bytes_of_kind, counts);
    }
  }
}

TEST(DamageMapTest, TheMapRebuildsTheFile) {
  Damager damager(17);
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t origin =
        1 + static_cast<uint32_t>(damager.Below(kPadModulus - 1));
    const uint64_t size = 2000 + damager.Below(150000);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", origin " +
                 std::to_string(origin) + ", size " + std::to_string(size));
    Bytes file = PadFrom(origin, 0, size);
    const uint64_t damages = 1 + damager.Below(5);
    for (uint64_t i = 0; i < damages; ++i) damager.Apply(file, origin);

    // Against the true seed, and against whatever seed the file names.
    ExpectMapOfSeedRebuilds(file, origin);

    const PadReport found = CheckWithMap(file);
    if (found.status == PadStatus::kDamaged) {
      EXPECT_EQ(Rebuild(file, found.origin, file.size(), found.map), file);
    }
  }
}
MKPAD_TEST_LABELS(DamageMapTest, TheMapRebuildsTheFile, "threads");

// Files past one read, where the pad's bytes and a long run's are made ahead
// in pieces on a second thread: stretches shifted by more than a piece, and
// damage on either side of piece boundaries.
TEST(DamageMapTest, LongRunsAcrossPiecesRebuildTheFile) {
  Damager damager(29);
  for (int trial = 0; trial < 6; ++trial) {
    const uint32_t origin =
        1 + static_cast<uint32_t>(damager.Below(kPadModulus - 1));
    const uint64_t size = (300 << 10) + damager.Below(900 << 10);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", origin " +
                 std::to_string(origin) + ", size " + std::to_string(size));
    Bytes file = PadFrom(origin, 0, size);
    const uint64_t at = damager.Below(size / 2);
    const uint64_t length = (100 << 10) + damager.Below(size / 2 - (100 << 10));
    const Bytes from = PadFrom(origin, damager.Below(size), length);
    std::copy(from.begin(), from.end(),
              file.begin() + static_cast<ptrdiff_t>(at));
    // Small damage just before and after a piece boundary.
    const uint64_t boundary = uint64_t{128} << 10;
    for (uint64_t edge = boundary; edge + 1 < file.size(); edge += boundary) {
      file[edge - 1] ^= 0x10;
      file[edge + 1] = 0;
    }
    file.erase(file.begin() + static_cast<ptrdiff_t>(damager.Below(size / 2)));

    ExpectMapOfSeedRebuilds(file, origin);
  }
}
MKPAD_TEST_LABELS(DamageMapTest, LongRunsAcrossPiecesRebuildTheFile, "threads");

// The bytes of `file` as a stream (a temporary file read front to back).
PadReport CheckAsStream(const Bytes& file, size_t window,
                        std::optional<uint32_t> seed = std::nullopt,
                        uint64_t spool_limit = kStreamSpoolLimit) {
  const fixtures::TemporaryStream stream = fixtures::StreamOf(file);
  EXPECT_NE(stream, nullptr);
  StreamByteSource source(stream.get());
  return CheckStream(source, window,
                     {.seed = seed, .size = std::nullopt, .keep_map = true}, {},
                     spool_limit);
}

// Files long enough that long stretches are scanned on two threads, chunk by
// chunk: damage inside a scanned stretch of the pad's own bytes and of a
// shifted run, and on a chunk's edge; in a file, and in a stream of the same
// bytes, which hands the bytes read ahead back to the map.
TEST(DamageMapTest, ScannedStretchesRebuildTheFile) {
  constexpr uint32_t kOrigin = 123456789;
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  Bytes file = PadFrom(kOrigin, 0, 9 * kMiB);
  const auto at = [](uint64_t offset) {
    return static_cast<ptrdiff_t>(offset);
  };
  file[2 * kMiB + 3] ^= 0x01;
  file.erase(file.begin() + at(3 * kMiB + 1234));
  std::fill_n(file.begin() + at(6 * kMiB + 100), 4096, 0);
  std::fill_n(file.begin() + at(7 * kMiB + kMiB / 2), 512, 0xFF);

  ExpectMapOfSeedRebuilds(file, kOrigin);
  const PadReport whole = CheckWithMap(file);
  EXPECT_EQ(whole.status, PadStatus::kDamaged);
  EXPECT_EQ(whole.origin, kOrigin);
  EXPECT_EQ(whole.first_difference, 2 * kMiB + 3);
  EXPECT_EQ(Rebuild(file, kOrigin, file.size(), whole.map), file);

  const PadReport streamed = CheckAsStream(file, 64 << 10);
  EXPECT_EQ(streamed.status, whole.status);
  EXPECT_EQ(streamed.size, whole.size);
  EXPECT_EQ(streamed.differing_bytes, whole.differing_bytes);
  EXPECT_EQ(streamed.map.ranges, whole.map.ranges);
  EXPECT_EQ(streamed.map.bytes_of_kind, whole.map.bytes_of_kind);

  const Bytes intact = PadFrom(kOrigin, 0, 7 * kMiB + 5);
  EXPECT_EQ(CheckWithMap(intact).status, PadStatus::kIntact);
  const PadReport intact_stream = CheckAsStream(intact, 64 << 10);
  EXPECT_EQ(intact_stream.status, PadStatus::kIntact);
  EXPECT_EQ(intact_stream.size, intact.size());
}
MKPAD_TEST_LABELS(DamageMapTest, ScannedStretchesRebuildTheFile, "threads");

// The damage that storage and transfers do, each with the map that tells it.
struct Story {
  const char* what;
  Bytes file;
  std::optional<uint32_t> seed;  // given on the command line
  // The origin that the report must name. It is not always the pad's own: a file that begins with
  // bytes from further on is taken for a pad that starts there.
  uint32_t verdict_origin;
  // True in the stories where the file is one stretch repeated and no seed is given.
  bool undecided;
  std::vector<DamageRange> map;
};

// `from` is an offset in the pad of the reported origin, not in the file.
DamageRange Shifted(uint64_t offset, uint64_t length, uint64_t from) {
  return {offset, length, DamageKind::kShifted, from};
}

DamageRange Filled(DamageKind kind, uint64_t offset, uint64_t length) {
  return {offset, length, kind, 0};
}

std::vector<Story> Stories() {
  // The expected maps hold for this seed. A range must begin and end with a differing byte, so
  // with another seed a chance match at an edge could shorten a range.
  constexpr uint32_t kSeed = 0x2468ACE0;
  constexpr uint64_t n = uint64_t{1} << 20;
  const uint32_t origin = PadOrigin(kSeed);
  const Bytes pad = Pad(kSeed, n);
  // The pad's bytes from `from` up to, but not including, `to`.
  const auto part = [&](uint64_t from, uint64_t to) {
    return Bytes(pad.begin() + static_cast<ptrdiff_t>(from),
                 pad.begin() + static_cast<ptrdiff_t>(to));
  };
  const auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  std::vector<Story> stories;

  // A device that holds a quarter of what it claims and wraps around: every
  // quarter reads back as the last one written.
  const Bytes last_quarter = part(3 * n / 4, n);
  const Bytes wrapped =
      joined({last_quarter, last_quarter, last_quarter, last_quarter});
  // The file begins with the pad's bytes from 786432, so the state there becomes the origin. The
  // first quarter is then in place, and the other three repeat it from offset 0.
  stories.push_back({"quarter capacity, seed found",
                     wrapped,
                     std::nullopt,
                     StateAtOffset(origin, 3 * n / 4),
                     true,
                     {Shifted(n / 4, n / 4, 0), Shifted(n / 2, n / 4, 0),
                      Shifted(3 * n / 4, n / 4, 0)}});
  // With the true origin, only the last quarter is in its own place. The first three hold bytes
  // that belong at 786432.
  stories.push_back(
      {"quarter capacity, seed given",
       wrapped,
       kSeed,
       origin,
       false,
       {Shifted(0, n / 4, 3 * n / 4), Shifted(n / 4, n / 4, 3 * n / 4),
        Shifted(n / 2, n / 4, 3 * n / 4)}});

  // As above with halves: the origin is the state at 524288, and the second half repeats the
  // first.
  stories.push_back({"both halves hold the second half",
                     joined({part(n / 2, n), part(n / 2, n)}),
                     std::nullopt,
                     StateAtOffset(origin, n / 2),
                     true,
                     {Shifted(n / 2, n / 2, 0)}});

  // Rounds down to 104857. After the insertion, the 943719 bytes from 104858 on are the pad's from
  // 104857.
  const uint64_t tenth = n / 10;
  stories.push_back({"a byte inserted at 10%",
                     joined({part(0, tenth), {0x11}, part(tenth, n)}),
                     std::nullopt,
                     origin,
                     false,
                     {{tenth, 1, DamageKind::kOther, 0},
                      Shifted(tenth + 1, n - tenth, tenth)}});
  // Here the rest moves down: the 943718 bytes from 104857 on are the pad's from 104858.
  stories.push_back({"a byte deleted at 10%",
                     joined({part(0, tenth), part(tenth + 1, n)}),
                     std::nullopt,
                     origin,
                     false,
                     {Shifted(tenth, n - tenth - 1, tenth + 1)}});

  Bytes file = pad;
  std::vector<DamageRange> map;
  // Sixteen ranges; the last starts at 984040, so the fill stays within the file.
  for (uint64_t at = 1000; at < n; at += 64 << 10) {
    std::fill_n(file.begin() + static_cast<ptrdiff_t>(at), 4096, 0);
    map.push_back(Filled(DamageKind::kZeros, at, 4096));
  }
  stories.push_back(
      {"4 KiB zeroed every 64 KiB", file, std::nullopt, origin, false, map});

  file = pad;
  map.clear();
  // Sixty-four ranges, the last one starting at 1032704.
  for (uint64_t at = 512; at < n; at += 16 << 10) {
    std::fill_n(file.begin() + static_cast<ptrdiff_t>(at), 512, 0xFF);
    map.push_back(Filled(DamageKind::kOnes, at, 512));
  }
  stories.push_back({"512 bytes erased every 16 KiB", file, std::nullopt,
                     origin, false, map});

  file = pad;
  map.clear();
  for (uint64_t at = 77; at < n; at += 64 << 10) {
    // The bit depends on the offset: bit 0 at 77, bit 2 at 65613. The 1 that ends each map entry
    // is the number of bits flipped, not which one.
    file[at] ^= static_cast<uint8_t>(1 << (at % 7));
    map.push_back({at, 1, DamageKind::kFlipped, 1});
  }
  stories.push_back(
      {"a bit flipped every 64 KiB", file, std::nullopt, origin, false, map});

  file = pad;
  // Both copies read from the untouched pad, so the second does not pick up what the first wrote.
  std::copy_n(pad.begin() + 500000, 4096, file.begin() + 8192);
  std::copy_n(pad.begin() + 8192, 4096, file.begin() + 500000);
  stories.push_back(
      {"two 4 KiB blocks swapped",
       file,
       std::nullopt,
       origin,
       false,
       {Shifted(8192, 4096, 500000), Shifted(500000, 4096, 8192)}});

  constexpr uint32_t kOtherSeed = 0x13579BDF;
  stories.push_back(
      {"two pads joined",
       joined({pad, Pad(kOtherSeed, n / 4)}),
       std::nullopt,
       origin,
       false,
       {{n, n / 4, DamageKind::kForeign, PadOrigin(kOtherSeed)}}});

  // The second copy starts where the pad would have gone on, so it counts as bytes shifted from
  // offset 0.
  stories.push_back({"a pad followed by its copy",
                     joined({pad, pad}),
                     std::nullopt,
                     origin,
                     true,
                     {Shifted(n, n, 0)}});
  return stories;
}

TEST(DamageMapTest, DamagedOrNotByTheTenthInRuns) {
  constexpr uint32_t kSeed = 0x0BADF00D;
  const uint32_t origin = PadOrigin(kSeed);
  std::mt19937 random(21);
  Bytes noise(100000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  // Runs at 500, 9500, 18500, ...: at their own offsets, or the first from
  // offset 5000 and the others from further on, so that the pad that starts
  // with the first run finds the others shifted.
  const uint32_t first_run_origin = StateAtOffset(origin, 4500);
  const auto with_runs = [&](uint64_t runs, uint64_t length, bool own_place) {
    Bytes file = noise;
    for (uint64_t i = 0; i < runs; ++i) {
      const uint64_t at = 500 + i * 9000;
      const Bytes run =
          PadFrom(origin, own_place ? at : 5000 + i * 8111, length);
      std::copy(run.begin(), run.end(),
                file.begin() + static_cast<ptrdiff_t>(at));
    }
    return file;
  };
  struct Case {
    const char* what;
    Bytes file;
    PadStatus status;
    uint32_t origin;
  };
  const Case cases[] = {
      {"one run of 9,900", with_runs(1, 9900, true), PadStatus::kNotPad, 0},
      {"one run of 10,000", with_runs(1, 10000, true), PadStatus::kDamaged,
       origin},
      {"ten runs of 1,000, shifted", with_runs(10, 1000, false),
       PadStatus::kDamaged, first_run_origin},
      {"ten runs of 990, shifted", with_runs(10, 990, false),
       PadStatus::kNotPad, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadReport report = CheckWithMap(c.file);
    EXPECT_EQ(report.status, c.status);
    if (c.status == PadStatus::kDamaged) {
      EXPECT_EQ(report.origin, c.origin);
      EXPECT_EQ(
          report.map.bytes_of_kind[static_cast<size_t>(DamageKind::kShifted)],
          c.origin == origin ? 0 : 9 * 1000);
    }
  }

  // 49% of the blocks intact at random places: a damaged pad, whose map
  // names each stretch of noise.
  constexpr uint64_t kBlock = 4096;
  Bytes file = PadFrom(origin, 0, 64 * kBlock);
  std::vector<uint64_t> blocks(64);
  std::iota(blocks.begin(), blocks.end(), uint64_t{0});
  std::shuffle(blocks.begin(), blocks.end(), random);
  blocks.resize(33);
  std::sort(blocks.begin(), blocks.end());
  std::vector<DamageRange> map;
  for (uint64_t block : blocks) {
    for (uint64_t i = block * kBlock; i < (block + 1) * kBlock; ++i) {
      file[i] = static_cast<uint8_t>(random() % 255);
    }
    if (!map.empty() &&
        map.back().offset + map.back().length == block * kBlock) {
      map.back().length += kBlock;
    } else {
      map.push_back({block * kBlock, kBlock, DamageKind::kOther, 0});
    }
  }
  const PadReport report = CheckWithMap(file);
  EXPECT_EQ(report.status, PadStatus::kDamaged);
  EXPECT_EQ(report.origin, origin);
  EXPECT_EQ(report.map.ranges, map);
}
MKPAD_TEST_LABELS(DamageMapTest, DamagedOrNotByTheTenthInRuns, "threads");

TEST(DamageMapTest, TellsWhatHappened) {
  for (const Story& story : Stories()) {
    SCOPED_TRACE(story.what);
    const PadReport report = CheckWithMap(story.file, story.seed);
    EXPECT_EQ(report.status, PadStatus::kDamaged);
    EXPECT_EQ(report.origin, story.verdict_origin);
    EXPECT_EQ(report.seed_undecided, story.undecided);
    std::string got, want;
    for (const DamageRange& range : report.map.ranges.ToVector()) {
      got += DescribeRange(range) + "\n";
    }
    for (const DamageRange& range : story.map) {
      want += DescribeRange(range) + "\n";
    }
    EXPECT_EQ(got, want);
  }
}
MKPAD_TEST_LABELS(DamageMapTest, TellsWhatHappened, "threads");

// A map line of each kind, at the widest numbers and seeds, and appended
// after text already there.
TEST(DamageMapTest, EachRangeIsOneLineOfTheMap) {
  constexpr uint64_t kMost = UINT64_MAX;
  const struct {
    DamageRange range;
    const char* line;
  } kCases[] = {
      {{0, 1, DamageKind::kZeros, 0}, "  0 1 zeros"},
      {{4096, 512, DamageKind::kOnes, 0}, "  4096 512 ones"},
      {{100, 99, DamageKind::kShifted, 47674751}, "  100 99 shifted 47674751"},
      {{kMost, kMost, DamageKind::kShifted, kMost},
       "  18446744073709551615 18446744073709551615 shifted "
       "18446744073709551615"},
      {{7, 64, DamageKind::kForeign, 0x0000002A}, "  7 64 foreign 0x0000002A"},
      {{kMost, kMost, DamageKind::kForeign, 0xFFFFFFFFABCDEF01},
       "  18446744073709551615 18446744073709551615 foreign 0xABCDEF01"},
      {{12, 3, DamageKind::kFlipped, 128}, "  12 3 flipped 128"},
      {{13, 1, DamageKind::kOther, 9}, "  13 1 other"},
      {{kMost, kMost, DamageKind::kUnreadable, 5},
       "  18446744073709551615 18446744073709551615 unreadable"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DescribeRange(c.range), c.line);
    std::string text = "before\n";
    AppendRange(c.range, text);
    EXPECT_EQ(text, std::string("before\n") + c.line);
  }
}

TEST(DamageMapTest, StreamsGetTheVerdictOfTheSameBytesInAFile) {
  constexpr uint32_t kSeed = 0x0DDBA11;
  constexpr size_t kWindow = 8192;  // far shorter than most of the files
  const Bytes pad = Pad(kSeed, 100000);
  std::mt19937 random(31);
  Bytes noise(20000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  const auto joined = [](const Bytes& a, const Bytes& b) {
    Bytes all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  Bytes inserted = pad;
  inserted.insert(inserted.begin() + 5000, 0x42);
  Bytes zeroed_start = pad;
  std::fill_n(zeroed_start.begin(), 3000, 0);
  const Bytes quarter(pad.begin() + 75000, pad.end());
  // Three pads, each from where the last left off: the window holds the
  // first two, and the third holds most of the file.
  Bytes three = Pad(0x11111111, 1000);
  const Bytes second = Pad(0x22222222, 30000);
  three.insert(three.end(), second.begin() + 1000, second.end());
  const Bytes third = Pad(0x33333333, 150000);
  three.insert(three.end(), third.begin() + 30000, third.end());
  // The pad's 512-byte sectors in reversed order.
  Bytes reversed;
  for (size_t sector = pad.size() / 512; sector-- > 0;) {
    reversed.insert(reversed.end(), pad.begin() + sector * 512,
                    pad.begin() + (sector + 1) * 512);
  }
  // Long enough for its stretches to be scanned on two threads once the
  // stream is judged again whole: a start no pad names, then the pad with
  // 1.5 MiB of it shifted, read back from the spool.
  constexpr size_t kMiB = size_t{1} << 20;
  Bytes rescanned = Pad(kSeed, 3 * kMiB);
  std::copy_n(noise.begin(), 20, rescanned.begin());
  std::copy_n(rescanned.begin() + 100, 3 * kMiB / 2, rescanned.begin() + kMiB);
  struct Case {
    const char* what;
    Bytes file;
    std::optional<uint32_t> seed;
  };
  const Case cases[] = {
      {"intact", pad, std::nullopt},
      {"judged again whole, scanned on two threads", rescanned, std::nullopt},
      {"shorter than the window", Bytes(pad.begin(), pad.begin() + 5000),
       std::nullopt},
      {"a byte inserted", inserted, std::nullopt},
      {"wrapped around",
       joined(joined(quarter, quarter), joined(quarter, quarter)),
       std::nullopt},
      {"zeros first: named within the window", zeroed_start, std::nullopt},
      {"joined to another pad", joined(pad, Pad(7, 30000)), std::nullopt},
      {"seed given", joined(noise, pad), kSeed},
      {"a pad that starts past the window", joined(noise, pad), std::nullopt},
      {"the window's pad is not the file's", three, std::nullopt},
      {"sectors reversed", reversed, std::nullopt},
      {"zeros", Bytes(100000), std::nullopt},
      {"zeros, then a pad past the window", joined(Bytes(20000), pad),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadReport streamed = CheckAsStream(c.file, kWindow, c.seed);
    const PadReport whole = CheckWithMap(c.file, c.seed);
    EXPECT_EQ(DescribePad("-", streamed), DescribePad("-", whole));
    EXPECT_EQ(streamed.status, whole.status);
    EXPECT_EQ(streamed.size, whole.size);
    EXPECT_EQ(streamed.origin, whole.origin);
    EXPECT_EQ(streamed.differing_bytes, whole.differing_bytes);
    EXPECT_EQ(streamed.first_difference, whole.first_difference);
    EXPECT_EQ(streamed.map.ranges, whole.map.ranges);
    EXPECT_EQ(streamed.map.bytes_of_kind, whole.map.bytes_of_kind);
    EXPECT_EQ(streamed.seed_undecided, whole.seed_undecided);
  }
}
MKPAD_TEST_LABELS(DamageMapTest, StreamsGetTheVerdictOfTheSameBytesInAFile,
                  "threads");

// Where the rest of a stream cannot be kept to be judged whole, the pad the
// window names decides, and the line says so; bytes of that pad and zeros
// cost no space, so a stream of them is judged whole with room for one
// block (the one where the pad gives way to zeros).
TEST(DamageMapTest, AStreamTooDamagedToKeepIsJudgedFromItsWindow) {
  constexpr size_t kWindow = 8192;
  constexpr uint32_t kSeed = 0x0DDBA11;
  std::mt19937 random(32);
  Bytes noise(70000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() % 255);
  // Begins with bytes that name no pad, so a file's first candidate is not
  // the window's.
  Bytes late = Bytes(noise.begin(), noise.begin() + 20);
  const Bytes pad = Pad(kSeed, 300000);
  late.insert(late.end(), pad.begin() + 20, pad.end());
  const Bytes late_then_noise = [&] {
    Bytes bytes = late;
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    return bytes;
  }();
  Bytes noise_then_pad = noise;
  noise_then_pad.insert(noise_then_pad.end(), pad.begin(), pad.end());
  const std::string chosen =
      ", its pad chosen from the first 8192 bytes of the stream";
  struct Case {
    const char* what;
    Bytes file;
    bool judged_whole;
    std::string line;  // when not: the line
  };
  const Case cases[] = {
      {"the window's pad, then zeros",
       [&] {
         Bytes bytes = late;
         bytes.resize(bytes.size() + 200000);
         return bytes;
       }(),
       true, ""},
      {"the window's pad throughout", late, true, ""},
      {"the window's pad, then other bytes", late_then_noise, false,
       DescribePad("-", CheckWithMap(late_then_noise, std::nullopt)) + chosen},
      {"no pad in the window", noise_then_pad, false,
       "-: no pad found in the first 8192 bytes of the stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadReport whole = CheckWithMap(c.file, std::nullopt);
    const PadReport streamed =
        CheckAsStream(c.file, kWindow, std::nullopt, StreamSpool::kBlock);
    if (c.judged_whole) {
      EXPECT_EQ(DescribePad("-", streamed), DescribePad("-", whole));
      EXPECT_EQ(streamed.map.ranges, whole.map.ranges);
    } else {
      EXPECT_EQ(DescribePad("-", streamed), c.line);
      // Judged whole when it can be kept.
      EXPECT_EQ(DescribePad("-", CheckAsStream(c.file, kWindow)),
                DescribePad("-", whole));
    }
  }
}
MKPAD_TEST_LABELS(DamageMapTest, AStreamTooDamagedToKeepIsJudgedFromItsWindow,
                  "threads");

}  // namespace
}  // namespace mkpad
