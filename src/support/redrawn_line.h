// One line on a terminal, rewritten in place as a long job goes on: the
// timing and the drawing that padcheck's and padfill's progress lines share.
#ifndef MKPAD_SUPPORT_REDRAWN_LINE_H_
#define MKPAD_SUPPORT_REDRAWN_LINE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace mkpad {

// "0:04:05" for 245 seconds, "12:00:00" for half a day.
std::string ClockTime(double seconds);

// Not thread-safe: one thread tells it how far the job has come.
class RedrawnLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Draws on `out`, a terminal; nothing before `quiet` has passed.
  RedrawnLine(std::ostream& out, Clock clock, std::chrono::milliseconds quiet);
  // Clears the line, if one was shown.
  ~RedrawnLine();
  RedrawnLine(const RedrawnLine&) = delete;
  RedrawnLine& operator=(const RedrawnLine&) = delete;

  // The seconds since the start when the line is due to be drawn again
  // (first after the quiet time, then at most every kRedrawTime); empty
  // when it is not.
  std::optional<double> Due();
  // Shows `line`, which takes `columns` columns, blanking what is left of
  // a longer line before it, up to `room` columns.
  void Show(std::string line, size_t columns, size_t room);

  static constexpr std::chrono::milliseconds kRedrawTime{250};

 private:
  std::ostream& out_;
  Clock clock_;
  std::chrono::milliseconds quiet_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_;
  size_t width_ = 0;  // of the line on show, in columns; 0 when none is
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_REDRAWN_LINE_H_
