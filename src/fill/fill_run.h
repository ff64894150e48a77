// One run of padfill: plans the fill (free space, names, seeds) or takes up
// the one in the folder, writes pads one after another until the drive is
// full or a stop is asked for, and reports.
#ifndef MKPAD_FILL_FILL_RUN_H_
#define MKPAD_FILL_FILL_RUN_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace mkpad {

// Exit codes.
inline constexpr int kFillFull = 0;     // the drive is full: the expected end
inline constexpr int kFillNotFull = 1;  // a call failed with space left
inline constexpr int kFillTrouble = 2;  // usage, folder, record, report
inline constexpr int kFillStopped = 3;  // stopped on request; resumable

struct FillOptions {
  std::filesystem::path folder = ".";
  std::optional<uint64_t> pad_size;  // the default, or the fill's own
  // The progress line goes to the terminal of this many columns; none
  // without one.
  std::optional<size_t> progress_columns;
  uint32_t tick_count = 0;  // picks a new fill's first seed
};

int RunFill(const FillOptions& options, std::ostream& out, std::ostream& err);

// Writes `text` to standard output (`out`) and returns `exit_code`; when it
// cannot, says why on `err` and returns kFillTrouble.
int PrintReport(std::ostream& out, std::ostream& err, const std::string& text,
                int exit_code);

}  // namespace mkpad

#endif  // MKPAD_FILL_FILL_RUN_H_
