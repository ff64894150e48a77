#include "fill/fill_report.h"

#include <algorithm>
#include <cstdio>

#include "fill/fill_plan.h"
#include "fill/fill_progress.h"

namespace mkpad {
namespace {

constexpr double kMiB = 1 << 20;
constexpr double kGiB = 1 << 30;

std::string Bytes(uint64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu bytes (%.2f GiB)",
                static_cast<unsigned long long>(bytes),
                static_cast<double>(bytes) / kGiB);
  return text;
}

std::string Speed(uint64_t bytes, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MiB/s",
                seconds > 0 ? static_cast<double>(bytes) / kMiB / seconds : 0);
  return text;
}

std::string FillLine(const FillSummary& summary) {
  const auto name = [&](uint64_t number) {
    return PadFileName(number, summary.name_digits);
  };
  switch (summary.ending) {
    case FillEnding::kFull:
      return summary.system_said.empty()
                 ? "full"
                 : "full (the last write: " + summary.system_said + ")";
    case FillEnding::kAlreadyFull:
      return "full already: nothing written";
    case FillEnding::kStopped: {
      std::string line = "stopped by " + summary.stop_request;
      if (summary.pads == 0) return line + " before the first pad";
      if (summary.last_pad_bytes == summary.pad_size) {
        line += " after " + name(summary.pads);
      } else {
        line += " in " + name(summary.pads) + ", which keeps its first " +
                std::to_string(summary.last_pad_bytes) + " bytes";
      }
      return line + "; the same command resumes it";
    }
    case FillEnding::kNotFull:
      return "not full: " + summary.failure;
  }
  return "";
}

std::string PadsLine(const FillSummary& summary) {
  if (summary.pads == 0) return "0";
  std::string line =
      std::to_string(summary.pads) + ", " + PadFileName(1, summary.name_digits);
  if (summary.pads > 1) {
    line += " to " + PadFileName(summary.pads, summary.name_digits);
  }
  if (summary.last_pad_bytes != summary.pad_size) {
    line += ", the last cut short at " +
            std::to_string(summary.last_pad_bytes) + " bytes";
  }
  if (summary.resumed) {
    line += "; resumed after " +
            (summary.resumed_after == 0
                 ? std::string("none")
                 : PadFileName(summary.resumed_after, summary.name_digits));
  }
  return line;
}

std::string SpeedLine(const FillSummary& summary) {
  std::string line = Speed(summary.written, summary.seconds) + " average";
  if (summary.pad_times.empty()) return line;
  const auto speed_of = [](const PadTime& pad) {
    return pad.seconds > 0 ? static_cast<double>(pad.bytes) / pad.seconds
                           : 1e300;
  };
  const auto [slowest, fastest] =
      std::minmax_element(summary.pad_times.begin(), summary.pad_times.end(),
                          [&](const PadTime& a, const PadTime& b) {
                            return speed_of(a) < speed_of(b);
                          });
  const auto pad_speed = [&](const PadTime& pad) {
    return Speed(pad.bytes, pad.seconds) + " (" +
           PadFileName(pad.number, summary.name_digits) + ")";
  };
  return line + ", slowest " + pad_speed(*slowest) + ", fastest " +
         pad_speed(*fastest);
}

}  // namespace

std::string FillReportText(const FillSummary& summary) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", summary.seconds);
  return "fill: " + FillLine(summary) + "\n" + "pads: " + PadsLine(summary) +
         "\n" + "written: " + Bytes(summary.written) + " in " +
         ClockTime(summary.seconds) + " (" + seconds + ")\n" +
         "speed: " + SpeedLine(summary) + "\n" + "free: " +
         (summary.free_known ? Bytes(summary.free_left) + " left of " +
                                   Bytes(summary.free_at_start)
                             : "unknown: the file system does not tell") +
         "\n";
}

}  // namespace mkpad
