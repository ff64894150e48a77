// The record of a fill (padfill.lst): what a later run needs to resume the
// fill and a check needs to know every pad the fill wrote, with its seed
// and size, even when the drive has lost some pads' directory entries.
// Written before the first pad, so that its entry comes first, and written
// over in place at the end of each run: its lines keep their length, so the
// rewrite needs no space on a full drive.
#ifndef MKPAD_FILL_FILL_RECORD_H_
#define MKPAD_FILL_FILL_RECORD_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mkpad {

inline constexpr int kFillRecordVersion = 1;

enum class FillState {
  kFilling,  // a run is writing pads, or ended without saying how
  kStopped,  // stopped on request; a later run resumes it
  kFull,     // the drive is full: the expected end
  kFailed,   // a write failed with space left
};

// "filling", "stopped", "full" or "failed".
std::string_view FillStateName(FillState state);

struct FillRecord {
  uint64_t pad_size = 0;
  uint32_t first_seed = 0;
  int name_digits = 4;
  uint64_t free_at_start = 0;  // when the fill began
  FillState state = FillState::kFilling;
  // Pads that hold bytes, and the last one's length: pad_size unless it
  // was cut short.
  uint64_t pads = 0;
  uint64_t last_pad_bytes = 0;

  bool operator==(const FillRecord&) const = default;
};

// The record's text: one "key: value" line each, ended by LF.
std::string FormatFillRecord(const FillRecord& record);

// The record that `text` holds, or nothing with the reason in `why`.
std::optional<FillRecord> ParseFillRecord(std::string_view text,
                                          std::string& why);

// The text of the record at `path`, up to a little more than any record
// holds; nothing with the system's reason in `why`.
std::optional<std::string> ReadFillRecordText(const std::filesystem::path& path,
                                              std::string& why);

}  // namespace mkpad

#endif  // MKPAD_FILL_FILL_RECORD_H_
