// Which pads a check of a filled folder expects, in the order written: the
// fill's record names every pad with its seed and size, so that a pad whose
// directory entry the drive lost is still counted (as lost); without a
// record, the pads found by name stand in for it, each with the seed of its
// place in the fill whose first seed most of their first bytes name.
#ifndef MKPAD_CHECK_FILL_CHECK_H_
#define MKPAD_CHECK_FILL_CHECK_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
  // The folder's listing failed part way: the drive could not read its
  // own directory, which is damage even when every pad reads intact.
  bool listing_failed = false;
};

// What listing a folder gave: the entries read, and why it stopped short
// of the end (empty when it listed them all).
struct FolderListing {
  std::vector<FolderEntry> entries;
  std::string trouble;
};

// The seed of a fill's pad that the first bytes of the pad file `name`
// name, or nothing (they cannot be read, or are damage).
using StartSeed = std::function<std::optional<uint32_t>(const std::string&)>;

// The fill's first seed that the most pads' seeds (by pad number) agree on,
// the earlier pad's on a tie, and how many agree of how many there are.
struct InferredFirstSeed {
  uint32_t first_seed = 0;
  uint64_t agreeing = 0;
  uint64_t naming = 0;
};
std::optional<InferredFirstSeed> InferFirstSeed(
    const std::map<uint64_t, uint32_t>& seeds);

// The pads to check, from the record (none when it is missing or does not
// parse, `record_trouble` saying why) and the folder's entries; `folder` is
// the folder as the notes name it. Without a record, each pad's seed is
// inferred from the seeds `start_seed` gives, when it is given and any
// pad's first bytes name one. No pad at all: an empty plan.
FillCheckPlan PlanFillCheck(const std::optional<FillRecord>& record,
                            const std::string& record_trouble,
                            const std::vector<FolderEntry>& entries,
                            const std::string& folder,
                            const StartSeed& start_seed = nullptr);

// The seed that the first bytes of the file at `path` name as a fill's pad.
std::optional<uint32_t> ReadStartSeed(const std::filesystem::path& path);

// The plan for `folder` as `listing` found it, its record read from it
// when the listing names one or stopped before it could have, else the
// seeds inferred from its pads' first bytes (ReadStartSeed); false with
// why when there is neither a record nor a pad.
bool PlanListedFillCheck(const std::filesystem::path& folder,
                         const std::string& shown, const FolderListing& listing,
                         FillCheckPlan& plan, std::string& why);

// Lists `folder` and plans its check as PlanListedFillCheck does. A listing
// that fails part way (a drive whose directory reads back damaged) still
// gives a plan, with a note, from the entries read and the record.
bool ReadFillCheckPlan(const std::filesystem::path& folder,
                       const std::string& shown, FillCheckPlan& plan,
                       std::string& why);

}  // namespace mkpad

#endif  // MKPAD_CHECK_FILL_CHECK_H_
