/*
 * Drives a ProgressLine with a hand-set clock and a string stream, so the elapsed times and the
 * exact bytes written are both fixed. Each update moves the clock first, which the lambda reads by
 * reference. The line's scope ends before the last check so that its destructor has run.
 */
#include "check/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace mkpad {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLineTest, ShowsLateRewritesInPlaceAndClears) {
  const auto start = std::chrono::steady_clock::time_point{};
  auto now = start;
  std::ostringstream err;
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  {
    ProgressLine line(err, "pad.txt", [&] { return now; });
    now = start + milliseconds(900);
    line.Update(300 * kMiB, 1024 * kMiB);
    EXPECT_EQ(err.str(), "") << "a check shorter than a second shows nothing";

    now = start + milliseconds(2000);
    line.Update(512 * kMiB, 1024 * kMiB);
    // 512 MiB in 2 s is 256 MiB/s, and the other 512 MiB at that rate take 2 s more.
    const std::string first =
        "\rpadcheck: pad.txt: 512 of 1024 MiB, 256.0 MiB/s, 2 s left";
    EXPECT_EQ(err.str(), first);

    now = start + milliseconds(2100);
    line.Update(600 * kMiB, 1024 * kMiB);
    EXPECT_EQ(err.str(), first) << "redrawn too soon";

    // A stream's size is unknown: no time left. The shorter line covers the
    // longer one before it.
    now = start + milliseconds(4000);
    line.Update(800 * kMiB, UINT64_MAX);
    std::string second = "\rpadcheck: pad.txt: 800 MiB, 200.0 MiB/s";
    second.append(first.size() - second.size(), ' ');
    EXPECT_EQ(err.str(), first + second);
  }
  // Measured without the leading carriage return, which takes up no column.
  const size_t width =
      std::string("padcheck: pad.txt: 512 of 1024 MiB, 256.0 MiB/s, 2 s left")
          .size();
  EXPECT_TRUE(err.str().ends_with("\r" + std::string(width, ' ') + "\r"))
      << "cleared at the end";
}

TEST(ProgressLineTest, NothingShownNothingCleared) {
  std::ostringstream err;
  { ProgressLine line(err, "pad.txt"); }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace mkpad
