#include "fill/fill_report.h"

#include <gtest/gtest.h>

#include <string>

namespace mkpad {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

FillSummary FullFill() {
  FillSummary summary;
  summary.pad_size = 4 * kMiB;
  summary.pads = 3;
  summary.last_pad_bytes = 1000;
  summary.written = 8 * kMiB + 1000;
  summary.seconds = 2;
  summary.pad_times = {{1, 4 * kMiB, 0.5}, {2, 4 * kMiB, 1.0}};
  summary.free_at_start = 8 * kMiB + 5096;
  summary.free_left = 4096;
  return summary;
}

TEST(FillReportTest, AFullDrive) {
  EXPECT_EQ(FillReportText(FullFill()),
            "fill: full\n"
            "pads: 3, 0001.pad to 0003.pad, the last cut short at 1000 bytes\n"
            "written: 8389608 bytes (0.01 GiB) in 0:00:02 (2.00 s)\n"
            "speed: 4.00 MiB/s average, slowest 4.00 MiB/s (0002.pad), "
            "fastest 8.00 MiB/s (0001.pad)\n"
            "free: 4096 bytes (0.00 GiB) left of 8393704 bytes (0.01 GiB)\n");
}

TEST(FillReportTest, HowAFillEnded) {
  struct Row {
    const char* what;
    void (*change)(FillSummary&);
    std::string first_lines;
  };
  const Row rows[] = {
      {"refused in other words",
       [](FillSummary& s) { s.system_said = "Operation not permitted"; },
       "fill: full (the last write: Operation not permitted)\n"},
      {"stopped in a pad",
       [](FillSummary& s) {
         s.ending = FillEnding::kStopped;
         s.stop_request = "SIGINT";
       },
       "fill: stopped by SIGINT in 0003.pad, which keeps its first 1000 "
       "bytes; the same command resumes it\n"},
      {"stopped between pads",
       [](FillSummary& s) {
         s.ending = FillEnding::kStopped;
         s.stop_request = "Ctrl+Break";
         s.last_pad_bytes = s.pad_size;
       },
       "fill: stopped by Ctrl+Break after 0003.pad; the same command resumes "
       "it\n"
       "pads: 3, 0001.pad to 0003.pad\n"},
      {"stopped before any pad",
       [](FillSummary& s) {
         s.ending = FillEnding::kStopped;
         s.stop_request = "SIGTERM";
         s.pads = 0;
       },
       "fill: stopped by SIGTERM before the first pad\npads: 0\n"},
      {"not full",
       [](FillSummary& s) {
         s.ending = FillEnding::kNotFull;
         s.failure = "0003.pad: Input/output error";
       },
       "fill: not full: 0003.pad: Input/output error\n"},
      {"resumed",
       [](FillSummary& s) {
         s.resumed = true;
         s.resumed_after = 1;
       },
       "fill: full\npads: 3, 0001.pad to 0003.pad, the last cut short at 1000 "
       "bytes; resumed after 0001.pad\n"},
      {"resumed with no whole pad",
       [](FillSummary& s) {
         s.resumed = true;
         s.pads = 1;
       },
       "fill: full\npads: 1, 0001.pad, the last cut short at 1000 bytes; "
       "resumed after none\n"},
      {"already full",
       [](FillSummary& s) { s.ending = FillEnding::kAlreadyFull; },
       "fill: full already: nothing written\n"},
  };
  for (const Row& row : rows) {
    FillSummary summary = FullFill();
    row.change(summary);
    EXPECT_TRUE(FillReportText(summary).starts_with(row.first_lines))
        << row.what << ":\n"
        << FillReportText(summary);
  }
}

TEST(FillReportTest, NoWholePadAndNoFreeSpaceTold) {
  FillSummary summary = FullFill();
  summary.pad_times.clear();
  summary.free_known = false;
  const std::string text = FillReportText(summary);
  EXPECT_NE(text.find("\nspeed: 4.00 MiB/s average\n"), std::string::npos)
      << text;
  EXPECT_TRUE(
      text.ends_with("\nfree: unknown: the file system does not tell\n"))
      << text;
}

}  // namespace
}  // namespace mkpad
