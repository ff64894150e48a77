#include "support/redrawn_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace mkpad {

std::string ClockTime(double seconds) {
  const auto whole = static_cast<uint64_t>(std::max(seconds, 0.0) + 0.5);
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                static_cast<unsigned long long>(whole / 3600),
                static_cast<unsigned long long>(whole / 60 % 60),
                static_cast<unsigned long long>(whole % 60));
  return text;
}

RedrawnLine::RedrawnLine(std::ostream& out, Clock clock,
                         std::chrono::milliseconds quiet)
    : out_(out), clock_(std::move(clock)), quiet_(quiet), start_(clock_()) {}

RedrawnLine::~RedrawnLine() {
  if (width_ == 0) return;
  out_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
}

std::optional<double> RedrawnLine::Due() {
  const auto now = clock_();
  if (now - start_ < quiet_) return std::nullopt;
  if (width_ != 0 && now - drawn_ < kRedrawTime) return std::nullopt;
  drawn_ = now;
  return std::chrono::duration<double>(now - start_).count();
}

void RedrawnLine::Show(std::string line, size_t columns, size_t room) {
  // Pads over the end of a longer line shown before.
  if (columns < width_) line.append(std::min(width_, room) - columns, ' ');
  width_ = std::max(columns, std::min(width_, room));
  out_ << '\r' << line << std::flush;
}

}  // namespace mkpad
