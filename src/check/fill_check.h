// Which pads a check of a filled folder expects, in the order written: the
// fill's record names every pad with its seed and size, so that a pad whose
// directory entry the drive lost is still counted (as lost); without a
// record, the pads found by name stand in for it.
#ifndef MKPAD_CHECK_FILL_CHECK_H_
#define MKPAD_CHECK_FILL_CHECK_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fill/fill_record.h"
#include "platform/fill_files.h"

namespace mkpad {

// One pad the fill wrote, as the check expects it.
struct ExpectedPad {
  uint64_t number = 0;  // 1 for the first
  std::string name;     // "0001.pad"
  // What it should hold, where the record tells: given to the check.
  std::optional<uint32_t> seed;
  std::optional<uint64_t> size;
  // The bytes it counts for when it cannot be read: its size, or else the
  // fill's pad size.
  uint64_t nominal_bytes = 0;
  bool listed = false;  // the folder lists it
};

struct FillCheckPlan {
  std::optional<FillRecord> record;
  std::vector<ExpectedPad> pads;
  // What the check should say before it begins, without "padcheck: ".
  std::vector<std::string> notes;
};

// The pads to check, from the record (none when it is missing or does not
// parse, `record_trouble` saying why) and the folder's entries; `folder` is
// the folder as the notes name it. No pad at all: an empty plan.
FillCheckPlan PlanFillCheck(const std::optional<FillRecord>& record,
                            const std::string& record_trouble,
                            const std::vector<FolderEntry>& entries,
                            const std::string& folder);

// Lists `folder` and reads its record into `plan`; false with why when the
// folder cannot be listed or holds neither a record nor a pad.
bool ReadFillCheckPlan(const std::filesystem::path& folder,
                       const std::string& shown, FillCheckPlan& plan,
                       std::string& why);

}  // namespace mkpad

#endif  // MKPAD_CHECK_FILL_CHECK_H_
