// The summary block over many files: its counts, its first damage and its
// exact text, which scripts read; and the lines a check of a filled folder
// adds: what the pads hold, what is lost, the capacity, the speeds, the map.
#include "check/summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mkpad {
namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// Sets only the verdict and the size. Counts such as the differing bytes stay at their defaults,
// so what the summary says of a zero-filled file must come from its size.
PadReport Report(PadStatus status, uint64_t size) {
  PadReport report;
  report.status = status;
  report.size = size;
  return report;
}

// A damaged pad whose map holds `kinds` bytes of each kind, of which
// `matching` happen to equal the pad's.
PadReport Damaged(uint64_t size, uint64_t first,
                  std::array<uint64_t, kDamageKindCount> kinds,
                  uint64_t matching = 0) {
  PadReport report = Report(PadStatus::kDamaged, size);
  report.first_difference = first;
  report.map.bytes_of_kind = kinds;
  for (uint64_t bytes : kinds) report.differing_bytes += bytes;
  report.differing_bytes -= matching;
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
  // Each pass steps just past the next newline. `index` must lie within the block: after the last
  // newline find gives npos, and npos + 1 is 0, which starts again at the top.
  for (size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(CheckSummaryTest, EveryVerdictCountedInItsPlace) {
  CheckSummary summary;
  summary.Add("0001/pad.txt", Report(PadStatus::kIntact, 4 * kGiB));
  summary.Add("0002/pad.txt", Damaged(kGiB, 1000, {1, 2, 3, 4, 5, 6}));
  summary.Add("0003/pad.txt", Lost("Input/output error"));
  // Its whole size counts as zeros that differ: 3000 here and 21 from the damaged file make the
  // 3021 below, and the zeros come to 3000 + 1.
  summary.Add("0004/pad.txt", Report(PadStatus::kZeroFilled, 3000));
  summary.Add("0005/pad.txt", Lost("No such file or directory"));
  summary.Add("0006/pad.txt", Report(PadStatus::kNotPad, 500));
  summary.Add("0007/pad.txt", Lost("Input/output error"));
  summary.Add("0008/pad.txt", Report(PadStatus::kEmpty, 0));
  summary.Add("0009/pad.txt", Report(PadStatus::kTooShort, 11));
  summary.Add("-", Report(PadStatus::kUnidentified, 67108864));
  summary.Add("0011/pad.txt", Report(PadStatus::kIntact, 100));
  // Pads that are not intact still count as checked, and so do files that are not pads: 500 +
  // 67108864 + 0 + 11 = 67109375 of the bytes. First damage lies at 4 GiB + 1000, and the speed
  // drops its half byte: 5435821595 / 2 is 2717910797.5.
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
  // Pins the singular "1 file" beside "1 bytes" and "0 files", and that a lost line with nothing
  // lost ends after its count.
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
  // The 101/100 case divides first, giving 1084479218, 24 bytes under 1.01 GiB, where rounding to
  // nearest would show 1.01. UINT64_MAX catches arithmetic in double, which would turn it into
  // 2^64 and show 17179869184.00, and a 64-bit multiplication by 100, which would overflow.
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
    // Index 3 is the intact line, after the empty line, summary and checked.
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
    // Index 8 is the speed line, the last of the block. 3 GiB in 1.5 s is 2 GiB/s, shown as
    // 2048.00 MiB/s.
    EXPECT_EQ(Line(summary.Text(c.seconds), 8), c.line);
  }
}

// The fill's lines, after the block when a filled folder is checked.

// The value of the line that begins "KEY: ".
std::string Value(const std::string& text, const std::string& key) {
  const size_t start = text.find(key + ": ");
  if (start == std::string::npos) return "(no " + key + ")";
  const size_t value = start + key.size() + 2;
  return text.substr(value, text.find('\n', value) - value);
}

// A pad of a row: its verdict, and what it should hold.
struct PadRow {
  PadStatus status;
  uint64_t size;
  uint64_t expected;
  uint64_t first = 0;  // a damaged pad's first difference, its map's kinds
  std::array<uint64_t, kDamageKindCount> kinds = {};
  uint64_t matching = 0;  // bytes of the map's ranges that equal the pad's
  bool missing = false;   // not listed (lost pads only)
};

PadReport ReportOf(const PadRow& pad) {
  if (pad.status == PadStatus::kDamaged) {
    return Damaged(pad.size, pad.first, pad.kinds, pad.matching);
  }
  if (pad.status == PadStatus::kUnreadable) {
    return Lost(pad.missing ? "No such file or directory"
                            : "Input/output error");
  }
  return Report(pad.status, pad.size);
}

constexpr PadStatus kIntact = PadStatus::kIntact;
constexpr PadStatus kDamaged = PadStatus::kDamaged;
constexpr PadStatus kLost = PadStatus::kUnreadable;

// Each row: the pads of a fill in the order written, and the lines that
// follow.
struct FillCase {
  const char* name;
  std::vector<PadRow> pads;
  const char* data_ok;
  const char* data_lost;
  const char* capacity;  // up to "written"
  const char* map;
};

TEST(FillSummaryTest, WhatTheFillHoldsAndWhereItsDamageBegins) {
  const std::vector<FillCase> cases = {
      {"every pad whole, the last cut short by the full drive",
       {{kIntact, 4 * kMiB, 4 * kMiB},
        {kIntact, 4 * kMiB, 4 * kMiB},
        {kIntact, 1000, 1000}},
       "8389608 bytes (0.00 GiB)",
       "0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 flipped, "
       "0 other, 0 unreadable, 0 missing (0 pads missing, 0 cut short)",
       "8389608 bytes (0.00 GiB) before the first damage, of 8389608 bytes "
       "(0.00 GiB) written",
       "..."},
      // A drive that drops the writes past its size: the pad across it
      // keeps its start, those after it read back as zeros, and the last
      // ones lost their directory entries.
      {"writes dropped past the real size",
       {{kIntact, 4 * kMiB, 4 * kMiB},
        {kDamaged, 4 * kMiB, 4 * kMiB, 3 * kMiB, {kMiB}},
        {PadStatus::kZeroFilled, 4 * kMiB, 4 * kMiB},
        {.status = kLost, .size = 0, .expected = 4 * kMiB, .missing = true},
        {.status = kLost, .size = 0, .expected = 4096, .missing = true}},
       "7340032 bytes (0.00 GiB)",
       "9441280 bytes (0.00 GiB), 5242880 zeros, 0 ones, 0 shifted, 0 foreign, "
       "0 flipped, 0 other, 0 unreadable, 4198400 missing (2 pads missing, 0 "
       "cut short)",
       "7340032 bytes (0.00 GiB) before the first damage, of 16781312 bytes "
       "(0.01 GiB) written",
       ".XX--"},
      // The bytes of a range that happen to equal the pad's are still lost:
      // data ok and lost add up to what was written.
      {"another pad's bytes, and a pad cut short",
       {{kDamaged, kMiB, kMiB, 0, {0, 0, 0, kMiB}, 4096},
        {kIntact, 1000, kMiB},
        {kIntact, 5000, 5000}},
       "6000 bytes (0.00 GiB)",
       "2096152 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 1048576 "
       "foreign, 0 flipped, 0 other, 0 unreadable, 1047576 missing (0 pads "
       "missing, 1 cut short)",
       "0 bytes (0.00 GiB) before the first damage, of 2102152 bytes (0.00 "
       "GiB) written",
       "XX."},
      // A cut pad's first damage is where its bytes end.
      {"cut short after its intact bytes",
       {{kIntact, kMiB, kMiB}, {kDamaged, 1000, kMiB, 1000}, {kLost, 0, kMiB}},
       "1049576 bytes (0.00 GiB)",
       "2096152 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, 0 "
       "flipped, 0 other, 1048576 unreadable, 1047576 missing (0 pads "
       "missing, 1 cut short)",
       "1049576 bytes (0.00 GiB) before the first damage, of 3145728 bytes "
       "(0.00 GiB) written",
       ".X-"},
      {"ones, flipped bits, and files no pad explains",
       {{kDamaged, kMiB, kMiB, 10, {0, 100, 0, 0, 20, 3, 512}},
        {PadStatus::kNotPad, kMiB, kMiB},
        {PadStatus::kEmpty, 0, kMiB}},
       "1047941 bytes (0.00 GiB)",
       "2097787 bytes (0.00 GiB), 0 zeros, 100 ones, 0 shifted, 0 foreign, "
       "20 flipped, 1048579 other, 512 unreadable, 1048576 missing (0 pads "
       "missing, 1 cut short)",
       "10 bytes (0.00 GiB) before the first damage, of 3145728 bytes (0.00 "
       "GiB) written",
       "XXX"},
  };
  for (const FillCase& row : cases) {
    SCOPED_TRACE(row.name);
    FillSummary summary;
    int number = 0;
    for (const PadRow& pad : row.pads) {
      summary.Add("000" + std::to_string(++number) + ".pad", ReportOf(pad),
                  pad.expected, pad.missing, 0.5);
    }
    const std::string text = summary.Text({});
    EXPECT_EQ(Value(text, "data ok"), row.data_ok);
    EXPECT_EQ(Value(text, "data lost"), row.data_lost);
    EXPECT_EQ(Value(text, "capacity"),
              std::string(row.capacity) + "; file system: size not told");
    EXPECT_EQ(Value(text, "map"), row.map);
  }
}

TEST(FillSummaryTest, TheFileSystemsSizeAndTheFreeSpaceAtTheStart) {
  FillSummary summary;
  summary.Add("0001.pad", Report(PadStatus::kIntact, kMiB), kMiB, false, 1);
  EXPECT_EQ(Value(summary.Text({.free_at_start = 3 * kMiB, .total = 4 * kMiB}),
                  "capacity"),
            "1048576 bytes (0.00 GiB) before the first damage, of 1048576 "
            "bytes (0.00 GiB) written; file system: 4194304 bytes (0.00 GiB), "
            "3145728 bytes (0.00 GiB) free at the start");
  EXPECT_EQ(
      Value(summary.Text({.free_at_start = 0, .total = 4 * kMiB}), "capacity"),
      "1048576 bytes (0.00 GiB) before the first damage, of 1048576 "
      "bytes (0.00 GiB) written; file system: 4194304 bytes (0.00 GiB)");
}

// The slowest and fastest are among the pads read whole: the last one, cut
// short, takes as long to open as any other and would always be slowest.
// The average is over the pads read.
TEST(FillSummaryTest, ReadSpeedsOfTheWholePads) {
  FillSummary summary;
  summary.Add("0001.pad", Report(PadStatus::kIntact, 4 * kMiB), 4 * kMiB, false,
              2.0);
  summary.Add("0002.pad", Lost("Input/output error"), 4 * kMiB, false, 9.0);
  summary.Add("0003.pad", Damaged(4 * kMiB, 0, {4 * kMiB}), 4 * kMiB, false,
              0.5);
  summary.Add("0004.pad", Report(PadStatus::kIntact, 4 * kMiB), 4 * kMiB, false,
              1.0);
  summary.Add("0005.pad", Report(PadStatus::kIntact, 100), 100, false, 0.5);
  EXPECT_EQ(Value(summary.Text({}), "read speed"),
            "3.00 MiB/s average, slowest 2.00 MiB/s (0001.pad), fastest 8.00 "
            "MiB/s (0003.pad)");
  FillSummary none;
  none.Add("0001.pad", Lost("No such file or directory"), kMiB, true, 0.001);
  EXPECT_EQ(Value(none.Text({}), "read speed"), "none: no pad could be read");
}

TEST(FillSummaryTest, LinesInTheirOrder) {
  FillSummary summary;
  summary.Add("0001.pad", Report(PadStatus::kIntact, 4096), 4096, false, 0);
  EXPECT_EQ(summary.Text({}),
            "data ok: 4096 bytes (0.00 GiB)\n"
            "data lost: 0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 "
            "foreign, 0 flipped, 0 other, 0 unreadable, 0 missing (0 pads "
            "missing, 0 cut short)\n"
            "capacity: 4096 bytes (0.00 GiB) before the first damage, of 4096 "
            "bytes (0.00 GiB) written; file system: size not told\n"
            "read speed: 0.00 MiB/s average, slowest 0.00 MiB/s (0001.pad), "
            "fastest 0.00 MiB/s (0001.pad)\n"
            "map: .\n");
}

// Marks from a pattern: '.' intact, 'X' damaged, '-' lost.
std::vector<PadMark> Marks(const std::string& pattern) {
  std::vector<PadMark> marks;
  for (const char c : pattern) {
    marks.push_back(c == '.'   ? PadMark::kIntact
                    : c == '-' ? PadMark::kLost
                               : PadMark::kDamaged);
  }
  return marks;
}

TEST(FillSummaryTest, MapLineOnePerPadOrPerSixtyFourth) {
  const std::string sixty_four = std::string(40, '.') + std::string(24, '-');
  struct Row {
    std::string pads;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {".", "."},
      {".X-", ".X-"},
      {sixty_four, sixty_four},
      // 128 pads: two a character; a pair of an intact and a lost one is
      // damage at the boundary.
      {std::string(81, '.') + std::string(47, '-'),
       std::string(40, '.') + "X" + std::string(23, '-')},
      {std::string(128, '.'), std::string(64, '.')},
      // One damaged pad among 1000 marks the character that holds it.
      {std::string(500, '.') + "X" + std::string(499, '.'),
       std::string(32, '.') + "X" + std::string(31, '.')},
      // 65 pads: one character stands for two of them.
      {std::string(64, '.') + "-", std::string(63, '.') + "X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pads);
    const std::vector<PadMark> marks = Marks(row.pads);
    EXPECT_EQ(FillMapLine(marks), row.line);
  }
}

}  // namespace
}  // namespace mkpad
