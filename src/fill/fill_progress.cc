#include "fill/fill_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mkpad {
namespace {

constexpr double kMiB = 1 << 20;
constexpr double kGiB = 1 << 30;

std::string Format(const char* format, auto... values) {
  char text[200];
  const int length = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, static_cast<size_t>(std::clamp(length, 0, 199)));
}

}  // namespace

std::string FillProgressText(const FillProgress& progress, size_t columns) {
  const double written = static_cast<double>(progress.written);
  const double total = static_cast<double>(progress.free_at_start);
  const int percent =
      total > 0
          ? static_cast<int>(std::min(100.0, std::floor(written * 100 / total)))
          : 100;
  const double speed = progress.seconds > 0 ? written / progress.seconds : 0;
  const std::string left =
      speed > 0 ? ClockTime(std::max(total - written, 0.0) / speed) : "-:--:--";
  const bool in_gib = total >= kGiB;
  const double unit = in_gib ? kGiB : kMiB;
  const std::string amounts =
      Format(in_gib ? "%.2f of %.2f GiB (%d%%)" : "%.1f of %.1f MiB (%d%%)",
             written / unit, total / unit, percent);
  const std::string pads =
      Format("%llu pad%s", static_cast<unsigned long long>(progress.pads),
             progress.pads == 1 ? "" : "s");
  if (total == 0) {
    // The file system tells no free space: no share, no time left.
    const std::string amount = Format("%.1f MiB", written / kMiB);
    for (const std::string& form :
         {Format("padfill: %s, %s, %.1f MiB/s", pads.c_str(), amount.c_str(),
                 speed / kMiB),
          Format("%s, %s, %.1f MiB/s", pads.c_str(), amount.c_str(),
                 speed / kMiB),
          Format("%s %.0f MiB/s", amount.c_str(), speed / kMiB), amount}) {
      if (form.size() < columns) return form;
    }
    return "";
  }
  const std::vector<std::string> forms = {
      Format("padfill: %s, %s, %.1f MiB/s, %s left", pads.c_str(),
             amounts.c_str(), speed / kMiB, left.c_str()),
      Format("%s, %s, %.1f MiB/s, %s left", pads.c_str(), amounts.c_str(),
             speed / kMiB, left.c_str()),
      Format("%s, %d%%, %.0f MiB/s, %s left", pads.c_str(), percent,
             speed / kMiB, left.c_str()),
      Format("%d%% %.0f MiB/s %s", percent, speed / kMiB, left.c_str()),
      Format("%d%%", percent),
  };
  for (const std::string& form : forms) {
    if (form.size() < columns) return form;
  }
  return "";
}

FillProgressLine::FillProgressLine(std::ostream& out, size_t columns,
                                   uint64_t free_at_start, Clock clock)
    : columns_(columns),
      free_at_start_(free_at_start),
      line_(out, std::move(clock), kQuietTime) {}

void FillProgressLine::Update(uint64_t pads, uint64_t written) {
  const std::optional<double> seconds = line_.Due();
  if (!seconds) return;
  std::string line =
      FillProgressText({pads, written, free_at_start_, *seconds}, columns_);
  const size_t width = line.size();
  line_.Show(std::move(line), width, columns_ == 0 ? 0 : columns_ - 1);
}

}  // namespace mkpad
