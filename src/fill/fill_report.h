// The report at the end of a fill, on standard output: one "key: value"
// line each, the same keys on every run so that scripts can read them.
#ifndef MKPAD_FILL_FILL_REPORT_H_
#define MKPAD_FILL_FILL_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace mkpad {

enum class FillEnding {
  kFull,         // the drive took no more: the expected end
  kAlreadyFull,  // a resumed fill whose drive was full already
  kStopped,      // stopped on request
  kNotFull,      // a call failed with more than a cluster left
};

// One whole pad this run wrote.
struct PadTime {
  uint64_t number = 0;
  uint64_t bytes = 0;
  double seconds = 0;
};

struct FillSummary {
  FillEnding ending = FillEnding::kFull;
  int name_digits = 4;
  uint64_t pad_size = 0;
  uint64_t resumed_after = 0;  // whole pads found at the start of the run
  bool resumed = false;
  uint64_t pads = 0;            // in the fill, that hold bytes
  uint64_t last_pad_bytes = 0;  // of the last of them
  uint64_t written = 0;         // by this run
  double seconds = 0;           // of this run
  std::vector<PadTime> pad_times;
  uint64_t free_at_start = 0;  // of this run
  uint64_t free_left = 0;
  bool free_known = true;    // false where the file system tells no free space
  std::string stop_request;  // for kStopped: "SIGINT", "Ctrl+C", ...
  std::string failure;       // for kNotFull: "0033.pad: why"
  std::string system_said;   // for kFull: the words of the call that failed
};

// The report's lines, each ended by LF:
//   fill: full
//   pads: 15, 0001.pad to 0015.pad, the last cut short at 123456789 bytes
//   written: 15123456789 bytes (14.08 GiB) in 0:01:23 (83.21 s)
//   speed: 173.35 MiB/s average, slowest 150.20 MiB/s (0007.pad), fastest ...
//   free: 4096 bytes (0.00 GiB) left of 15123460885 bytes (14.08 GiB)
std::string FillReportText(const FillSummary& summary);

}  // namespace mkpad

#endif  // MKPAD_FILL_FILL_REPORT_H_
