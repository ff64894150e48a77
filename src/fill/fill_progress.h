// The progress line of a fill, on a terminal: one line, rewritten in place,
// that fits the terminal's width.
#ifndef MKPAD_FILL_FILL_PROGRESS_H_
#define MKPAD_FILL_FILL_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "support/redrawn_line.h"

namespace mkpad {

struct FillProgress {
  uint64_t pads = 0;           // whole pads in the fill so far
  uint64_t written = 0;        // bytes written by this run
  uint64_t free_at_start = 0;  // of this run; 0 when the system tells none
  double seconds = 0;          // since this run began
};

// The longest of the line's forms that has fewer than `columns` characters
// (so that the cursor never wraps); empty when none does.
//   padfill: 12 pads, 11.52 of 14.89 GiB (77%), 181.3 MiB/s, 0:00:19 left
std::string FillProgressText(const FillProgress& progress, size_t columns);

class FillProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Draws on `out`, a terminal of `columns` columns, for a run that may
  // write `free_at_start` bytes.
  FillProgressLine(std::ostream& out, size_t columns, uint64_t free_at_start,
                   Clock clock = std::chrono::steady_clock::now);

  // Redrawn at most every kRedrawTime, and first after kQuietTime.
  void Update(uint64_t pads, uint64_t written);

  static constexpr std::chrono::milliseconds kQuietTime{500};
  static constexpr std::chrono::milliseconds kRedrawTime =
      RedrawnLine::kRedrawTime;

 private:
  size_t columns_;
  uint64_t free_at_start_;
  RedrawnLine line_;  // cleared when this ends
};

}  // namespace mkpad

#endif  // MKPAD_FILL_FILL_PROGRESS_H_
