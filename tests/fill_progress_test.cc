#include "fill/fill_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace mkpad {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(FillProgressTest, ClockTime) {
  EXPECT_EQ(ClockTime(0), "0:00:00");
  EXPECT_EQ(ClockTime(59.4), "0:00:59");
  EXPECT_EQ(ClockTime(59.6), "0:01:00");
  EXPECT_EQ(ClockTime(245), "0:04:05");
  EXPECT_EQ(ClockTime(12 * 3600), "12:00:00");
  EXPECT_EQ(ClockTime(-3), "0:00:00");
}

TEST(FillProgressTest, TheLongestFormThatFits) {
  // 12 pads, 768 MiB of 1 GiB at 256 MiB/s: 1 s left.
  const FillProgress gib{12, 768 * kMiB, kGiB, 3.0};
  struct Row {
    size_t columns;
    const char* line;
  };
  // Each form shows where it is shorter than the columns, not as long.
  const Row rows[] = {
      {200,
       "padfill: 12 pads, 0.75 of 1.00 GiB (75%), 256.0 MiB/s, 0:00:01 left"},
      {68,
       "padfill: 12 pads, 0.75 of 1.00 GiB (75%), 256.0 MiB/s, 0:00:01 left"},
      {67, "12 pads, 0.75 of 1.00 GiB (75%), 256.0 MiB/s, 0:00:01 left"},
      {59, "12 pads, 0.75 of 1.00 GiB (75%), 256.0 MiB/s, 0:00:01 left"},
      {58, "12 pads, 75%, 256 MiB/s, 0:00:01 left"},
      {38, "12 pads, 75%, 256 MiB/s, 0:00:01 left"},
      {37, "75% 256 MiB/s 0:00:01"},
      {22, "75% 256 MiB/s 0:00:01"},
      {21, "75%"},
      {4, "75%"},
      {3, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FillProgressText(gib, row.columns), row.line) << row.columns;
  }
}

TEST(FillProgressTest, SmallDrivesUnknownSpaceAndTheStart) {
  EXPECT_EQ(FillProgressText({1, 3 * kMiB, 8 * kMiB, 1.0}, 100),
            "padfill: 1 pad, 3.0 of 8.0 MiB (37%), 3.0 MiB/s, 0:00:02 left");
  EXPECT_EQ(FillProgressText({0, 0, 8 * kMiB, 0}, 100),
            "padfill: 0 pads, 0.0 of 8.0 MiB (0%), 0.0 MiB/s, -:--:-- left");
  // More written than was free (a resumed pad's old space): 100% at most.
  EXPECT_EQ(FillProgressText({9, 9 * kMiB, 8 * kMiB, 1.0}, 100),
            "padfill: 9 pads, 9.0 of 8.0 MiB (100%), 9.0 MiB/s, 0:00:00 left");
  EXPECT_EQ(FillProgressText({4, 48 * kMiB, 0, 2.0}, 100),
            "padfill: 4 pads, 48.0 MiB, 24.0 MiB/s");
  EXPECT_EQ(FillProgressText({4, 48 * kMiB, 0, 2.0}, 20), "48.0 MiB 24 MiB/s");
}

TEST(FillProgressTest, LineWaitsRedrawsInPlaceAndClears) {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::time_point{};
  auto now = start;
  std::ostringstream err;
  {
    FillProgressLine line(err, 80, 8 * kMiB, [&] { return now; });
    now = start + milliseconds(400);
    line.Update(0, kMiB);
    EXPECT_EQ(err.str(), "") << "too soon to show";
    now = start + milliseconds(1000);
    line.Update(2, 4 * kMiB);
    const std::string first =
        "\rpadfill: 2 pads, 4.0 of 8.0 MiB (50%), 4.0 MiB/s, 0:00:01 left";
    EXPECT_EQ(err.str(), first);
    now = start + milliseconds(1100);
    line.Update(2, 5 * kMiB);
    EXPECT_EQ(err.str(), first) << "redrawn too soon";
    now = start + milliseconds(2000);
    line.Update(8, 8 * kMiB);
    const std::string second =
        "\rpadfill: 8 pads, 8.0 of 8.0 MiB (100%), 4.0 MiB/s, 0:00:00 left";
    EXPECT_EQ(err.str(), first + second);
  }
  const size_t width =
      std::string(
          "padfill: 8 pads, 8.0 of 8.0 MiB (100%), 4.0 MiB/s, 0:00:00 left")
          .size();
  EXPECT_TRUE(err.str().ends_with("\r" + std::string(width, ' ') + "\r"));
}

TEST(FillProgressTest, NothingShownNothingCleared) {
  std::ostringstream err;
  { FillProgressLine line(err, 80, kMiB); }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace mkpad
