// The fill's lines of the summary: what the pads hold, what is lost and of
// which kind, where the first damage lies in the order written, the read
// speeds and the map line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/summary.h"

namespace mkpad {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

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
  report.error = why;
  return report;
}

// The value of the line that begins "KEY: ".
std::string Line(const std::string& text, const std::string& key) {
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
    EXPECT_EQ(Line(text, "data ok"), row.data_ok);
    EXPECT_EQ(Line(text, "data lost"), row.data_lost);
    EXPECT_EQ(Line(text, "capacity"),
              std::string(row.capacity) + "; file system: size not told");
    EXPECT_EQ(Line(text, "map"), row.map);
  }
}

TEST(FillSummaryTest, TheFileSystemsSizeAndTheFreeSpaceAtTheStart) {
  FillSummary summary;
  summary.Add("0001.pad", Report(PadStatus::kIntact, kMiB), kMiB, false, 1);
  EXPECT_EQ(Line(summary.Text({.free_at_start = 3 * kMiB, .total = 4 * kMiB}),
                 "capacity"),
            "1048576 bytes (0.00 GiB) before the first damage, of 1048576 "
            "bytes (0.00 GiB) written; file system: 4194304 bytes (0.00 GiB), "
            "3145728 bytes (0.00 GiB) free at the start");
  EXPECT_EQ(
      Line(summary.Text({.free_at_start = 0, .total = 4 * kMiB}), "capacity"),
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
  EXPECT_EQ(Line(summary.Text({}), "read speed"),
            "3.00 MiB/s average, slowest 2.00 MiB/s (0001.pad), fastest 8.00 "
            "MiB/s (0003.pad)");
  FillSummary none;
  none.Add("0001.pad", Lost("No such file or directory"), kMiB, true, 0.001);
  EXPECT_EQ(Line(none.Text({}), "read speed"), "none: no pad could be read");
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
