#include "check/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

namespace mkpad {
namespace {

using std::chrono::milliseconds;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// The lines drawn so far, each after its carriage return.
std::vector<std::string> Drawn(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = text.find('\r'); at != std::string::npos;) {
    const size_t next = text.find('\r', at + 1);
    lines.push_back(text.substr(
        at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return lines;
}

TEST(ProgressLineTest, ShowsLateRewritesInPlaceAndClears) {
  const auto start = std::chrono::steady_clock::time_point{};
  auto now = start;
  std::ostringstream err;
  const std::string first =
      "\rpadcheck: pad.txt: 512 of 1024 MiB (50%), 256.0 MiB/s, 0:00:02 left";
  {
    ProgressLine line(err, "pad.txt", [&] { return now; });
    now = start + milliseconds(900);
    line.Update(300 * kMiB, 1024 * kMiB);
    EXPECT_EQ(err.str(), "") << "a check shorter than a second shows nothing";

    now = start + milliseconds(2000);
    line.Update(512 * kMiB, 1024 * kMiB);
    EXPECT_EQ(err.str(), first);

    now = start + milliseconds(2100);
    line.Update(600 * kMiB, 1024 * kMiB);
    EXPECT_EQ(err.str(), first) << "redrawn too soon";

    // A stream's size is unknown: no share, no time left. The shorter line
    // covers the longer one before it.
    now = start + milliseconds(4000);
    line.Update(800 * kMiB, UINT64_MAX);
    std::string second = "\rpadcheck: pad.txt: 800 MiB, 200.0 MiB/s";
    second.append(first.size() - second.size(), ' ');
    EXPECT_EQ(err.str(), first + second);
  }
  std::string cleared(first.size() + 1, ' ');
  cleared.front() = '\r';
  cleared.back() = '\r';
  EXPECT_TRUE(err.str().ends_with(cleared)) << "cleared at the end";
}

// The time left as hours, minutes and seconds; the share of the total
// rounded down, never past 100%.
TEST(ProgressLineTest, TellsTheShareAndTheTimeLeft) {
  struct Case {
    uint64_t done;
    uint64_t total;
    const char* counts;
  };
  // Each after 10 s.
  const Case cases[] = {
      {10 * kMiB, 20 * kMiB, "10 of 20 MiB (50%), 1.0 MiB/s, 0:00:10 left"},
      {1 * kMiB, 3600 * kMiB, "1 of 3600 MiB (0%), 0.1 MiB/s, 9:59:50 left"},
      {1 * kMiB, 40000 * kMiB,
       "1 of 40000 MiB (0%), 0.1 MiB/s, 111:06:30 left"},
      {2999 * kMiB, 3000 * kMiB,
       "2999 of 3000 MiB (99%), 299.9 MiB/s, 0:00:00 left"},
      {4000 * kMiB, 3000 * kMiB,
       "3000 of 3000 MiB (100%), 300.0 MiB/s, 0:00:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    const auto start = std::chrono::steady_clock::time_point{};
    auto now = start;
    std::ostringstream err;
    ProgressLine line(
        err, "p", [&] { return now; }, [] { return 200; });
    now = start + milliseconds(10000);
    line.Update(c.done, c.total);
    EXPECT_EQ(err.str(), std::string("\rpadcheck: p: ") + c.counts);
  }
}

// However narrow the terminal, the line stays within it: the name is cut in
// its middle (whole UTF-8 characters), and where no name fits, the counts
// alone are shown as far as they go.
TEST(ProgressLineTest, FitsTheTerminal) {
  const std::string counts =
      ": 512 of 1024 MiB (50%), 256.0 MiB/s, 0:00:02 left";
  struct Case {
    size_t columns;
    std::string name;
    std::string line;
  };
  const std::string brief = ": 50%, 256.0 MiB/s, 0:00:02 left";
  const Case cases[] = {
      {0, "pad.txt", "padcheck: pad.txt" + counts},  // unknown: 80
      {100, "drive/0001/pad.txt", "padcheck: drive/0001/pad.txt" + counts},
      {70, "drive/0001/pad.txt", "padcheck: dri...txt" + counts},
      {70, "\u00e9\u00e9\u00e9\u00e9\u00e9/\u00e9\u00e9\u00e9\u00e9\u00e9",
       "padcheck: \u00e9\u00e9\u00e9...\u00e9\u00e9\u00e9" + counts},
      // Too narrow for the name in full form: the brief one.
      {64, "drive/0001/pad.txt", "drive/0001/pad.txt" + brief},
      {41, "drive/0001/pad.txt", "dri...xt" + brief},
      {30, "drive/0001/pad.txt", brief.substr(2, 29)},
      {1, "pad.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    const auto start = std::chrono::steady_clock::time_point{};
    auto now = start;
    std::ostringstream err;
    {
      ProgressLine line(
          err, c.name, [&] { return now; }, [&] { return c.columns; });
      now = start + milliseconds(2000);
      line.Update(512 * kMiB, 1024 * kMiB);
      EXPECT_EQ(err.str(), "\r" + c.line);
    }
    for (const std::string& drawn : Drawn(err.str())) {
      size_t width = 0;
      for (const char byte : drawn) width += (byte & 0xC0) != 0x80;
      EXPECT_LT(width,
                c.columns == 0 ? ProgressLine::kDefaultColumns : c.columns);
    }
  }
}

TEST(ProgressLineTest, NothingShownNothingCleared) {
  std::ostringstream err;
  { ProgressLine line(err, "pad.txt"); }
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace mkpad
