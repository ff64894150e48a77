// The pads of a fill found in a drive image whose file system is lost, and
// what their places say of the drive: images laid out as a fresh file
// system lays out padfill's pads, on drives that hold what they claim, wrap
// around or drop the writes past their real size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "check/padcheck_run.h"
#include "check/raw_fill_layout.h"
#include "check/raw_fill_scan.h"
#include "check/raw_fill_text.h"
#include "fill/fill_plan.h"
#include "pad_fixtures.h"

namespace mkpad {
namespace {

using fixtures::Pad;

constexpr uint64_t kKiB = 1024;
constexpr uint32_t kFirstSeed = 0x2234EF02;

// What a drive holds: `real` bytes of store, read back as `claimed`.
// Past the real size writes wrap around (offset x kept at x mod real) or
// are dropped, and read back as `dropped_byte`, or as garbage when it is
// nothing.
class DriveImage {
 public:
  DriveImage(uint64_t claimed, uint64_t real, bool wraps,
             std::optional<uint8_t> dropped_byte = 0)
      : claimed_(claimed),
        wraps_(wraps),
        dropped_byte_(dropped_byte),
        store_(real, 0) {
    // The file system's own tables at the start, which the fill may
    // overwrite.
    std::mt19937 random(7);
    for (uint64_t i = 0; i < 16 * kKiB; ++i) {
      store_[i] = static_cast<uint8_t>(random());
    }
  }

  void Write(uint64_t offset, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint64_t at = offset + i;
      if (wraps_) {
        store_[at % store_.size()] = bytes[i];
      } else if (at < store_.size()) {
        store_[at] = bytes[i];
      }
    }
  }

  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> image(claimed_);
    std::mt19937 random(11);
    for (uint64_t i = 0; i < claimed_; ++i) {
      if (wraps_ || i < store_.size()) {
        image[i] = store_[i % store_.size()];
      } else {
        image[i] = dropped_byte_.value_or(static_cast<uint8_t>(random()));
      }
    }
    return image;
  }

 private:
  uint64_t claimed_;
  bool wraps_;
  std::optional<uint8_t> dropped_byte_;
  std::vector<uint8_t> store_;
};

// padfill's pads as a fresh file system lays them out: pad N from
// data_start + (N - 1) * pitch, until the claimed size, the last cut short
// there; with `folder_every`, another cluster of the folder (512 bytes)
// after every so many pads, as FAT32's folders grow. The pads' count.
uint64_t WriteFill(DriveImage& drive, uint64_t claimed, uint64_t data_start,
                   uint64_t pad_size, uint64_t pitch,
                   uint64_t folder_every = 0) {
  uint64_t number = 1;
  for (uint64_t at = data_start; at < claimed; at += pitch, ++number) {
    const auto bytes = std::min(pad_size, claimed - at);
    drive.Write(at, Pad(FillPadSeed(kFirstSeed, number), bytes));
    if (folder_every != 0 && number % folder_every == 0) at += 512;
  }
  return number - 1;
}

std::vector<PadStart> StartsIn(std::vector<uint8_t> image) {
  MemoryByteSource source(std::move(image));
  std::vector<PadStart> starts;
  EXPECT_TRUE(FindPadStarts(source, {}, starts).ok());
  return starts;
}

TEST(FillPadDistanceTest, CountsThePadsFromOneSeedToAnother) {
  const uint32_t firsts[] = {1, 2, kFillSeedRange, kFirstSeed};
  const std::pair<uint64_t, uint64_t> numbers[] = {
      {1, 1}, {1, 2}, {2, 1}, {7, 3000}, {3000, 7}, {1, 1000000}};
  for (const uint32_t first : firsts) {
    for (const auto& [from, to] : numbers) {
      EXPECT_EQ(
          FillPadDistance(FillPadSeed(first, from), FillPadSeed(first, to)),
          static_cast<int64_t>(to) - static_cast<int64_t>(from))
          << "first seed " << first << ", pads " << from << " and " << to;
    }
  }
}

TEST(FindPadStartsTest, FindsEachPadWhereItBeginsWithAllItsBytes) {
  // Pads that are no multiple of a cluster, each followed by bytes no pad
  // holds, and crossing the edges of the reads (4 MiB).
  const uint64_t pad_size = 1024 * kKiB + 100, pitch = 1028 * kKiB;
  const uint64_t claimed = 9 * pitch + 8 * kKiB + 5000;
  DriveImage drive(claimed, claimed, false);
  std::vector<uint8_t> image = drive.Read();
  std::fill(image.begin() + 16 * kKiB, image.end(), 0xFF);
  std::vector<PadStart> expected;
  for (uint64_t number = 1, at = 8 * kKiB; at < claimed;
       ++number, at += pitch) {
    const auto bytes = std::min(pad_size, claimed - at);
    const uint32_t seed = FillPadSeed(kFirstSeed, number);
    const std::vector<uint8_t> pad = Pad(seed, bytes);
    std::copy(pad.begin(), pad.end(), image.begin() + at);
    expected.push_back({.offset = at, .seed = seed, .length = bytes});
  }
  EXPECT_EQ(StartsIn(image), expected);
}

TEST(FindPadStartsTest, APadGoingOnPastDamageOrFromItsInsideStartsNothing) {
  const uint32_t seed = FillPadSeed(kFirstSeed, 5);
  std::vector<uint8_t> image(256 * kKiB, 0xFF);
  const std::vector<uint8_t> pad = Pad(seed, 64 * kKiB);
  std::copy(pad.begin(), pad.end(), image.begin() + 4 * kKiB);
  // A sector zeroed and one of bytes no pad holds, 2 KiB in and further.
  std::fill_n(image.begin() + 6 * kKiB, 512, 0);
  std::fill_n(image.begin() + 20 * kKiB + 512, 1024, 0xFF);
  // The pad's bytes from its 1000th on, alone at 128 KiB: where they begin
  // is a start, of the pad whose first state is that byte's.
  std::copy(pad.begin() + 1000, pad.end(), image.begin() + 128 * kKiB);
  const std::vector<PadStart> expected = {
      {.offset = 4 * kKiB, .seed = seed, .length = 2 * kKiB},
      {.offset = 128 * kKiB,
       .seed = StateAtOffset(PadOrigin(seed), 1000),
       .length = 64 * kKiB - 1000},
  };
  EXPECT_EQ(StartsIn(image), expected);
}

TEST(FindPadStartsTest, FindsNoPadInZerosOrGarbage) {
  std::vector<uint8_t> image(1024 * kKiB, 0);
  EXPECT_TRUE(StartsIn(image).empty());
  std::mt19937 random(3);
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
  EXPECT_TRUE(StartsIn(image).empty());
}

// A drive filled and read back, and what its layout must say.
struct DriveCase {
  const char* name;
  uint64_t claimed;
  uint64_t real;
  bool wraps;
  std::optional<uint8_t> dropped_byte;  // garbage when nothing
  uint64_t pad_size;
  uint64_t pitch;
  uint64_t folder_every;  // pads between clusters of the folder, or 0
  std::optional<uint64_t> wraps_at;
  uint64_t capacity;
  int exit_code;
};

class FindFillLayoutTest : public testing::TestWithParam<DriveCase> {};

TEST_P(FindFillLayoutTest, NamesWhereTheDriveWrapsOrEnds) {
  const DriveCase& drive_case = GetParam();
  DriveImage drive(drive_case.claimed, drive_case.real, drive_case.wraps,
                   drive_case.dropped_byte);
  const uint64_t pads =
      WriteFill(drive, drive_case.claimed, 16 * kKiB, drive_case.pad_size,
                drive_case.pitch, drive_case.folder_every);
  const std::vector<PadStart> starts = StartsIn(drive.Read());
  // Whether the pads' size is given or found from them.
  for (const auto pad_size :
       {std::optional<uint64_t>(), std::optional(drive_case.pad_size)}) {
    SCOPED_TRACE(pad_size ? "size given" : "size found");
    const RawFillLayout layout =
        FindFillLayout(starts, drive_case.claimed, pad_size);
    ASSERT_FALSE(layout.starts.empty());
    EXPECT_EQ(layout.other_starts + layout.starts.size(), starts.size());
    EXPECT_EQ(layout.pad_size, drive_case.pad_size);
    EXPECT_EQ(layout.pad_pitch, drive_case.pitch);
    EXPECT_EQ(layout.wraps_at, drive_case.wraps_at);
    EXPECT_EQ(layout.capacity(), drive_case.capacity);
    EXPECT_EQ(RawFillExitCode(layout), drive_case.exit_code);
    // Every pad found is one the fill wrote, numbered from the lowest.
    for (const FillPadStart& pad : layout.starts) {
      EXPECT_EQ(FillPadDistance(layout.lowest_seed, pad.start.seed),
                static_cast<int64_t>(pad.number));
    }
    EXPECT_LE(layout.highest_number, pads - 1);
    if (!drive_case.wraps) {
      EXPECT_EQ(layout.lowest_seed, FillPadSeed(kFirstSeed, 1));
    }
  }
}

constexpr uint64_t kMiB = 1024 * kKiB;
INSTANTIATE_TEST_SUITE_P(
    Drives, FindFillLayoutTest,
    testing::Values(
        DriveCase{"honest", 2 * kMiB, 2 * kMiB, false, 0, 64 * kKiB, 64 * kKiB,
                  0, std::nullopt, 2 * kMiB, kAllIntact},
        DriveCase{"honest_pads_short_of_a_cluster", 2 * kMiB, 2 * kMiB, false,
                  0, 60000, 60 * kKiB, 0, std::nullopt, 2 * kMiB, kAllIntact},
        DriveCase{"honest_folder_between_pads", 2 * kMiB, 2 * kMiB, false, 0,
                  64 * kKiB, 64 * kKiB, 4, std::nullopt, 2 * kMiB, kAllIntact},
        DriveCase{"wraps_four_times", 2 * kMiB, kMiB / 2, true, 0, 64 * kKiB,
                  64 * kKiB, 0, kMiB / 2, kMiB / 2, kSomeNotIntact},
        DriveCase{"wraps_folder_between_pads", 2 * kMiB, kMiB / 2, true, 0,
                  64 * kKiB, 64 * kKiB, 3, kMiB / 2, kMiB / 2, kSomeNotIntact},
        DriveCase{"wraps_holding_three_quarters", 2 * kMiB, 3 * kMiB / 2, true,
                  0, 64 * kKiB, 64 * kKiB, 0, 3 * kMiB / 2, 3 * kMiB / 2,
                  kSomeNotIntact},
        DriveCase{"wraps_within_a_pad", 2 * kMiB, 700 * kKiB, true, 0, 60000,
                  60 * kKiB, 0, 700 * kKiB, 700 * kKiB, kSomeNotIntact},
        DriveCase{"drops_writes_read_as_zeros", 2 * kMiB, 700 * kKiB, false, 0,
                  64 * kKiB, 64 * kKiB, 0, std::nullopt, 700 * kKiB,
                  kSomeNotIntact},
        DriveCase{"drops_writes_read_as_garbage", 2 * kMiB, 700 * kKiB, false,
                  std::nullopt, 64 * kKiB, 64 * kKiB, 0, std::nullopt,
                  700 * kKiB, kSomeNotIntact},
        DriveCase{"drops_writes_folder_between_pads", 2 * kMiB, 700 * kKiB,
                  false, 0, 64 * kKiB, 64 * kKiB, 2, std::nullopt, 700 * kKiB,
                  kSomeNotIntact}),
    [](const testing::TestParamInfo<DriveCase>& info) {
      return std::string(info.param.name);
    });

TEST(FindFillLayoutTest, LeavesOutPadsTooFarFromTheFillsToBeItsOwn) {
  // Over the middle of two of the fill's pads on the wrapping drive: mkpad's
  // pad of a seed of its own, and the fill's pad 1000, more pads past the
  // others than the drive could hold. Each, and the rest of the pad it
  // overwrote part of, is a start of no pad of the fill, in each of the
  // four copies read; so is the end of pad 24 at the start of the store.
  DriveImage drive(2 * kMiB, kMiB / 2, true);
  WriteFill(drive, 2 * kMiB, 16 * kKiB, 64 * kKiB, 64 * kKiB);
  drive.Write((16 + 64 + 32) * kKiB, Pad(0x12345678, 4 * kKiB));
  drive.Write((16 + 3 * 64 + 32) * kKiB,
              Pad(FillPadSeed(kFirstSeed, 1000), 4 * kKiB));
  const RawFillLayout layout =
      FindFillLayout(StartsIn(drive.Read()), 2 * kMiB, std::nullopt);
  EXPECT_EQ(layout.other_starts, 4u * 5);
  EXPECT_EQ(layout.pads_found, 8u);
  EXPECT_EQ(layout.lowest_seed, FillPadSeed(kFirstSeed, 25));
  EXPECT_EQ(layout.pad_size, 64 * kKiB);
  EXPECT_EQ(layout.wraps_at, kMiB / 2);
}

TEST(FindFillLayoutTest, CountsThePadsMissingBetweenThoseFound) {
  DriveImage drive(kMiB, kMiB, false);
  WriteFill(drive, kMiB, 16 * kKiB, 64 * kKiB, 64 * kKiB);
  std::vector<uint8_t> image = drive.Read();
  // Pads 3 and 4 zeroed.
  std::fill_n(image.begin() + (16 + 2 * 64) * kKiB, 2 * 64 * kKiB, 0);
  const RawFillLayout layout =
      FindFillLayout(StartsIn(image), kMiB, std::nullopt);
  EXPECT_EQ(layout.pads_missing(), 2u);
  EXPECT_FALSE(layout.wraps_at);
  EXPECT_EQ(RawFillExitCode(layout), kSomeNotIntact);
}

TEST(FindFillLayoutTest, EndsTheFillWhereItsBytesEndNotWhereChanceTakesThem) {
  // The bytes after the last pad happen to be what it would hold there:
  // after a whole pad, and after 296 KiB, where the drive's store ends.
  const struct {
    uint64_t written;
    uint64_t fill_end;
  } cases[] = {{16 * kKiB + 5 * 64 * kKiB + 2, 16 * kKiB + 5 * 64 * kKiB},
               {296 * kKiB + 3, 296 * kKiB}};
  for (const auto& [written, fill_end] : cases) {
    DriveImage drive(kMiB, kMiB, false);
    WriteFill(drive, written - 2, 16 * kKiB, 64 * kKiB, 64 * kKiB);
    const uint64_t last = (written - 2 - 16 * kKiB - 1) / (64 * kKiB);
    const uint64_t at = 16 * kKiB + last * 64 * kKiB;
    drive.Write(at, Pad(FillPadSeed(kFirstSeed, last + 1), written - at));
    const RawFillLayout layout =
        FindFillLayout(StartsIn(drive.Read()), kMiB, 64 * kKiB);
    EXPECT_EQ(layout.fill_end, fill_end) << written << " bytes written";
    EXPECT_TRUE(layout.ends_early());
  }
}

TEST(FindFillLayoutTest, FindsNoFillWithoutStarts) {
  EXPECT_TRUE(FindFillLayout({}, kMiB, std::nullopt).starts.empty());
}

TEST(RawFillTextTest, SaysWhereTheDriveWraps) {
  DriveImage drive(2 * kMiB, kMiB / 2, true);
  WriteFill(drive, 2 * kMiB, 16 * kKiB, 64 * kKiB, 64 * kKiB);
  const RawFillLayout layout =
      FindFillLayout(StartsIn(drive.Read()), 2 * kMiB, std::nullopt);
  EXPECT_EQ(RawFillVerdict("drive.img", layout),
            "drive.img: a fill's pads, and the drive wraps around after "
            "524288 bytes");
  // The store holds pads 25 to 32, and the end of pad 24 at its start,
  // whose first bytes are those of a pad of no fill: in each of the four
  // copies read.
  EXPECT_EQ(RawFillSummary(layout),
            "pads: 8 of one fill, +0 (seed " +
                SeedText(FillPadSeed(kFirstSeed, 25)) + ") to +7 (seed " +
                SeedText(FillPadSeed(kFirstSeed, 32)) +
                "), 0 missing between them; 36 starts found, 4 of no pad "
                "of the fill\n"
                "pad size: 65536 bytes (0.00 GiB), one every 65536 bytes\n"
                "capacity: 524288 bytes (0.00 GiB) of 2097152 bytes (0.00 "
                "GiB) read: the drive wraps around, offset x holding what "
                "was written at x mod 524288\n");
  const std::string lines = RawFillStartLines(layout);
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            "  16384 65536 pad +0 (seed " +
                SeedText(FillPadSeed(kFirstSeed, 25)) + ")\n");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 32);
}

}  // namespace
}  // namespace mkpad
