// The summary block over many files: its counts, its first damage and its
// exact text, which scripts read.
#include "check/summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mkpad {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

PadReport Report(PadStatus status, uint64_t size) {
  PadReport report;
  report.status = status;
  report.size = size;
  return report;
}

PadReport Damaged(uint64_t size, uint64_t first,
                  std::array<uint64_t, kDamageKindCount> kinds) {
  PadReport report = Report(PadStatus::kDamaged, size);
  report.first_difference = first;
  report.map.bytes_of_kind = kinds;
  for (uint64_t bytes : kinds) report.differing_bytes += bytes;
  return report;
}

PadReport Lost(const std::string& why) {
  PadReport report = Report(PadStatus::kUnreadable, 0);
  report.error = CheckStatus::Unreadable(why);
  return report;
}

// Line `index` of the block (0 is the empty line that opens it).
std::string Line(const std::string& text, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(CheckSummaryTest, EveryVerdictCountedInItsPlace) {
  CheckSummary summary;
  summary.Add("0001/pad.txt", Report(PadStatus::kIntact, 4 * kGiB));
  summary.Add("0002/pad.txt", Damaged(kGiB, 1000, {1, 2, 3, 4, 5, 6}));
  summary.Add("0003/pad.txt", Lost("Input/output error"));
  summary.Add("0004/pad.txt", Report(PadStatus::kZeroFilled, 3000));
  summary.Add("0005/pad.txt", Lost("No such file or directory"));
  summary.Add("0006/pad.txt", Report(PadStatus::kNotPad, 500));
  summary.Add("0007/pad.txt", Lost("Input/output error"));
  summary.Add("0008/pad.txt", Report(PadStatus::kEmpty, 0));
  summary.Add("0009/pad.txt", Report(PadStatus::kTooShort, 11));
  summary.Add("-", Report(PadStatus::kUnidentified, 67108864));
  summary.Add("0011/pad.txt", Report(PadStatus::kIntact, 100));
  EXPECT_EQ(summary.Text(2.0),
            "\n"
            "summary: 11 files, 2 intact, 1 damaged, 1 zero-filled, 4 not "
            "pads, 3 lost\n"
            "checked: 5435821595 bytes (5.06 GiB)\n"
            "intact: 4294967396 bytes (4.00 GiB)\n"
            "differ: 3021 bytes (0.00 GiB), 3001 zeros, 2 ones, 3 shifted, "
            "4 foreign, 5 flipped, 6 other\n"
            "not pads: 67109375 bytes (0.06 GiB)\n"
            "lost: 3 files, 2 Input/output error, 1 No such file or "
            "directory\n"
            "first damage: 4294968296 bytes (4.00 GiB) before it, offset 1000 "
            "in 0002/pad.txt\n"
            "speed: 2717910797 bytes/s (2592.00 MiB/s), 5435821595 bytes in "
            "2.00 s\n");
}

TEST(CheckSummaryTest, AllIntact) {
  CheckSummary summary;
  summary.Add("a", Report(PadStatus::kIntact, 1));
  EXPECT_EQ(summary.Text(0.5),
            "\n"
            "summary: 1 file, 1 intact, 0 damaged, 0 zero-filled, 0 not pads, "
            "0 lost\n"
            "checked: 1 bytes (0.00 GiB)\n"
            "intact: 1 bytes (0.00 GiB)\n"
            "differ: 0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, "
            "0 foreign, 0 flipped, 0 other\n"
            "not pads: 0 bytes (0.00 GiB)\n"
            "lost: 0 files\n"
            "first damage: none\n"
            "speed: 2 bytes/s (0.00 MiB/s), 1 bytes in 0.50 s\n");
}

// The bytes before the first damage are those of every file before it plus
// its offset: how much a drive held whole, pads given in the order written.
TEST(CheckSummaryTest, FirstDamageInTheOrderGiven) {
  // A file's verdict, made into a report as the table is read.
  struct File {
    PadStatus status;
    uint64_t size;
    uint64_t first = 0;
  };
  const File intact{PadStatus::kIntact, 1000};
  const File lost{PadStatus::kUnreadable, 0};
  const struct {
    const char* what;
    std::vector<File> files;
    const char* line;
  } kCases[] = {
      {"damage in the first file",
       {{PadStatus::kDamaged, 1000, 0}, intact},
       "first damage: 0 bytes (0.00 GiB) before it, offset 0 in 1"},
      {"a cut pad's damage at its end",
       {intact, intact, {PadStatus::kDamaged, 600, 600}},
       "first damage: 2600 bytes (0.00 GiB) before it, offset 600 in 3"},
      {"later damage does not move it",
       {intact,
        {PadStatus::kDamaged, 1000, 700},
        {PadStatus::kDamaged, 1000, 3}},
       "first damage: 1700 bytes (0.00 GiB) before it, offset 700 in 2"},
      {"a lost file is damage at its start, and adds no bytes",
       {intact, lost, {PadStatus::kDamaged, 1000, 5}},
       "first damage: 1000 bytes (0.00 GiB) before it, offset 0 in 2"},
      {"a file after a lost one",
       {lost, intact, {PadStatus::kDamaged, 1000, 5}},
       "first damage: 0 bytes (0.00 GiB) before it, offset 0 in 1"},
      {"a zero-filled file",
       {intact, {PadStatus::kZeroFilled, 9}},
       "first damage: 1000 bytes (0.00 GiB) before it, offset 0 in 2"},
      {"an empty file",
       {intact, {PadStatus::kEmpty, 0}, intact},
       "first damage: 1000 bytes (0.00 GiB) before it, offset 0 in 2"},
      {"none", {intact, intact}, "first damage: none"},
  };
  for (const auto& c : kCases) {
    CheckSummary summary;
    for (size_t i = 0; i < c.files.size(); ++i) {
      PadReport report = Report(c.files[i].status, c.files[i].size);
      report.first_difference = c.files[i].first;
      if (c.files[i].status == PadStatus::kUnreadable)
        report.error = CheckStatus::Unreadable("gone");
      summary.Add(std::to_string(i + 1), report);
    }
    EXPECT_EQ(Line(summary.Text(1.0), 7), c.line) << c.what;
  }
}

// Rounded down: a drive a byte short of a size never shows as that size.
TEST(CheckSummaryTest, BinaryUnitsRoundedDown) {
  const struct {
    uint64_t bytes;
    const char* line;
  } kCases[] = {
      {kGiB - 1, "intact: 1073741823 bytes (0.99 GiB)"},
      {kGiB, "intact: 1073741824 bytes (1.00 GiB)"},
      {kGiB / 100 * 101, "intact: 1084479218 bytes (1.00 GiB)"},
      {kGiB * 7 / 2, "intact: 3758096384 bytes (3.50 GiB)"},
      {uint64_t{64} * 1000 * 1000 * 1000,
       "intact: 64000000000 bytes (59.60 GiB)"},
      {UINT64_MAX, "intact: 18446744073709551615 bytes (17179869183.99 GiB)"},
  };
  for (const auto& c : kCases) {
    CheckSummary summary;
    summary.Add("pad.txt", Report(PadStatus::kIntact, c.bytes));
    EXPECT_EQ(Line(summary.Text(1.0), 3), c.line);
  }
}

TEST(CheckSummaryTest, SpeedOverTheTimeTaken) {
  const struct {
    uint64_t bytes;
    double seconds;
    const char* line;
  } kCases[] = {
      {3 * kGiB, 1.5,
       "speed: 2147483648 bytes/s (2048.00 MiB/s), 3221225472 bytes in "
       "1.50 s"},
      {10 << 20, 0.25,
       "speed: 41943040 bytes/s (40.00 MiB/s), 10485760 bytes in 0.25 s"},
      // Too short for the clock: no speed rather than a division by zero.
      {1000, 0.0, "speed: 0 bytes/s (0.00 MiB/s), 1000 bytes in 0.00 s"},
  };
  for (const auto& c : kCases) {
    CheckSummary summary;
    summary.Add("pad.txt", Report(PadStatus::kIntact, c.bytes));
    EXPECT_EQ(Line(summary.Text(c.seconds), 8), c.line);
  }
}

}  // namespace
}  // namespace mkpad
