#include "fill/fill_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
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

std::string ClockTime(double seconds) {
  const auto whole = static_cast<uint64_t>(std::max(seconds, 0.0) + 0.5);
  return Format("%llu:%02llu:%02llu",
                static_cast<unsigned long long>(whole / 3600),
                static_cast<unsigned long long>(whole / 60 % 60),
                static_cast<unsigned long long>(whole % 60));
}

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
    : out_(out),
      columns_(columns),
      free_at_start_(free_at_start),
      clock_(std::move(clock)),
      start_(clock_()) {}

FillProgressLine::~FillProgressLine() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

void FillProgressLine::Update(uint64_t pads, uint64_t written) {
  const auto now = clock_();
  if (now - start_ < kQuietTime) return;
  if (width_ != 0 && now - drawn_ < kRedrawTime) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line =
      FillProgressText({pads, written, free_at_start_, seconds}, columns_);
  // Covers the end of a longer line shown before.
  if (line.size() < width_) line.append(width_ - line.size(), ' ');
  width_ = std::max(width_, line.size());
  out_ << '\r' << line << std::flush;
}

}  // namespace mkpad
