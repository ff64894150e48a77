#include "check/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace mkpad {
namespace {

// The columns `text` takes: one per character of UTF-8 (names are shown
// with control characters quoted, so none moves the cursor).
size_t ColumnsOf(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The byte at which the character that takes column `column` of `text`
// begins (text.size() past the last).
size_t ByteOfColumn(const std::string& text, size_t column) {
  size_t at = 0;
  for (; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (column-- == 0) break;
  }
  return at;
}

// `name` in at most `columns` columns: its start and end around "...".
std::string CutInTheMiddle(const std::string& name, size_t columns) {
  constexpr std::string_view kCut = "...";
  if (ColumnsOf(name) <= columns) return name;
  if (columns <= kCut.size()) return std::string(kCut.substr(0, columns));
  const size_t kept = columns - kCut.size();
  const size_t tail_columns = kept / 2;
  const size_t head_end = ByteOfColumn(name, kept - tail_columns);
  const size_t tail_start = ByteOfColumn(name, ColumnsOf(name) - tail_columns);
  return name.substr(0, head_end) + std::string(kCut) + name.substr(tail_start);
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& out, std::string name, Clock clock,
                           Columns columns)
    : name_(std::move(name)),
      columns_(std::move(columns)),
      line_(out, std::move(clock), kQuietTime) {}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  const std::optional<double> due = line_.Due();
  if (!due) return;
  const double seconds = *due;
  if (total != UINT64_MAX) done = std::min(done, total);
  const double mib = static_cast<double>(done) / (1 << 20);
  const double speed = mib / seconds;
  // In full, and shorter for a narrow terminal.
  char full[160];
  char brief[160];
  if (total == UINT64_MAX) {
    std::snprintf(full, sizeof full, "%.0f MiB, %.1f MiB/s", mib, speed);
    std::snprintf(brief, sizeof brief, "%s", full);
  } else {
    const double total_mib = static_cast<double>(total) / (1 << 20);
    const double left = speed > 0 ? (total_mib - mib) / speed : 0;
    const auto percent = static_cast<unsigned>(
        total == 0 ? 100 : static_cast<double>(done) * 100 / total);
    const std::string clock = ClockTime(left);
    std::snprintf(full, sizeof full,
                  "%.0f of %.0f MiB (%u%%), %.1f MiB/s, %s left", mib,
                  total_mib, percent, speed, clock.c_str());
    std::snprintf(brief, sizeof brief, "%u%%, %.1f MiB/s, %s left", percent,
                  speed, clock.c_str());
  }
  // One column short of the terminal's width, so that the cursor never
  // wraps to a line of its own.
  size_t columns = columns_ ? columns_() : 0;
  if (columns == 0) columns = kDefaultColumns;
  const size_t room = columns - 1;
  // The first form with room for a name worth showing; else the brief
  // counts alone, as far as they fit.
  constexpr size_t kLeastName = 5;
  std::string line;
  for (const auto& [prefix, counts] :
       {std::pair<std::string, std::string>{"padcheck: ", full},
        std::pair<std::string, std::string>{"", brief}}) {
    const size_t around = prefix.size() + 2 + counts.size();
    if (around + kLeastName <= room) {
      line = prefix + CutInTheMiddle(name_, room - around) + ": " + counts;
      break;
    }
  }
  if (line.empty()) line = std::string(brief).substr(0, room);
  const size_t width = ColumnsOf(line);
  line_.Show(std::move(line), width, room);
}

}  // namespace mkpad
