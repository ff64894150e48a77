// One line on a terminal that tells how far a long check has come.
#ifndef MKPAD_CHECK_PROGRESS_LINE_H_
#define MKPAD_CHECK_PROGRESS_LINE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "support/redrawn_line.h"

namespace mkpad {

// Not thread-safe: the scan tells it how far it has come on the calling
// thread alone.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The terminal's width in columns, asked at each redraw; 0 when unknown.
  using Columns = std::function<size_t()>;

  // Writes to `out` (a terminal) about the file shown as `name`.
  ProgressLine(std::ostream& out, std::string name,
               Clock clock = std::chrono::steady_clock::now,
               Columns columns = {});

  // `done` bytes of `total` checked (total is UINT64_MAX when unknown). The
  // line shows only once the check has run kQuietTime, and is rewritten at
  // most every kRedrawTime. It stays narrower than the terminal, the name
  // cut in its middle where it must be.
  void Update(uint64_t done, uint64_t total);

  static constexpr std::chrono::milliseconds kQuietTime{1000};
  static constexpr std::chrono::milliseconds kRedrawTime =
      RedrawnLine::kRedrawTime;
  // Taken for a terminal whose width is unknown.
  static constexpr size_t kDefaultColumns = 80;

 private:
  std::string name_;
  Columns columns_;
  RedrawnLine line_;  // cleared when this ends
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_PROGRESS_LINE_H_
