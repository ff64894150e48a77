/*
 * Keeps one progress line on a terminal by returning to its start and overwriting it. Update draws
 * or skips according to the clock, and the destructor blanks whatever was drawn. Both rely on
 * width_, where 0 means nothing has been shown.
 */
#include "check/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace mkpad {

ProgressLine::ProgressLine(std::ostream& out, std::string name, Clock clock)
    : out_(out),
      name_(std::move(name)),
      clock_(std::move(clock)),
      start_(clock_()) {}

ProgressLine::~ProgressLine() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
  const auto now = clock_();
  // Also keeps `seconds` at 1 or more, so the speed below never divides by zero.
  if (now - start_ < kQuietTime) return;
  if (width_ != 0 && now - drawn_ < kRedrawTime) return;
  drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double mib = static_cast<double>(done) / (1 << 20);
  const double speed = mib / seconds;
  char text[160];
  int length = 0;
  if (total == UINT64_MAX) {
    length =
        std::snprintf(text, sizeof text, "padcheck: %s: %.0f MiB, %.1f MiB/s",
                      name_.c_str(), mib, speed);
  } else {
    const double total_mib = static_cast<double>(total) / (1 << 20);
    const double left = speed > 0 ? (total_mib - mib) / speed : 0;
    length =
        std::snprintf(text, sizeof text,
                      "padcheck: %s: %.0f of %.0f MiB, %.1f MiB/s, %.0f s left",
                      name_.c_str(), mib, total_mib, speed, left);
  }
  const auto width = static_cast<size_t>(std::max(length, 0));
  // snprintf returns the length it wanted, negative on failure: 200 is cut to the 159 characters
  // that fit, and a failure gives an empty line.
  std::string line(text, std::min(width, sizeof text - 1));
  // Pads over the end of a longer line shown before.
  if (line.size() < width_) line.append(width_ - line.size(), ' ');
  width_ = std::max(width_, line.size());
  out_ << '\r' << line << std::flush;
}

}  // namespace mkpad
