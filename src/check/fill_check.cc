#include "check/fill_check.h"

#include <algorithm>
#include <map>

#include "fill/fill_plan.h"

namespace mkpad {
namespace {

// "12 pads", "1 pad".
std::string Pads(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " pad" : " pads");
}

// The record's pads, and any the folder holds past its count: a record
// written as a run began counts none of the pads that run wrote.
void PlanFromRecord(const FillRecord& record,
                    const std::map<uint64_t, const FolderEntry*>& found,
                    const std::string& folder, FillCheckPlan& plan) {
  const uint64_t highest = found.empty() ? 0 : found.rbegin()->first;
  const uint64_t pads = std::max(record.pads, highest);
  // A record left as "filling" may lag behind the pads: the last one found
  // may be longer, or cut where the recorded one was whole.
  const bool stale = record.state == FillState::kFilling;
  for (uint64_t number = 1; number <= pads; ++number) {
    ExpectedPad pad{.number = number,
                    .name = PadFileName(number, record.name_digits),
                    .seed = FillPadSeed(record.first_seed, number),
                    .size = record.pad_size,
                    .nominal_bytes = record.pad_size,
                    .listed = found.contains(number)};
    if (number == pads) {
      if (stale || number != record.pads) {
        pad.size.reset();
      } else {
        pad.size = record.last_pad_bytes;
        pad.nominal_bytes = record.last_pad_bytes;
      }
    }
    plan.pads.push_back(std::move(pad));
  }
  if (stale) {
    plan.notes.push_back(
        folder + ": " + kFillRecordName +
        " says the fill is still going (state: filling), as a run leaves it "
        "that did not end: " +
        (pads == 0 ? std::string("any pads it wrote are not known")
                   : "pads past " + PadFileName(pads, record.name_digits) +
                         " are not known"));
  }
}

// The pads found by name, in the order their numbers give; the numbers
// between them that no file has are pads the drive lost.
void PlanFromNames(const std::map<uint64_t, const FolderEntry*>& found,
                   const std::string& folder, const std::string& trouble,
                   FillCheckPlan& plan) {
  uint64_t largest = 0;
  for (const auto& [number, entry] : found) {
    largest = std::max(largest, entry->size);
  }
  const uint64_t highest = found.rbegin()->first;
  const int digits = static_cast<int>(found.rbegin()->second->name.size()) - 4;
  for (uint64_t number = 1; number <= highest; ++number) {
    const auto there = found.find(number);
    plan.pads.push_back(
        {.number = number,
         .name = there != found.end() ? there->second->name
                                      : PadFileName(number, digits),
         .seed = std::nullopt,
         // Every pad but the last is whole.
         .size = number < highest ? std::optional(largest) : std::nullopt,
         .nominal_bytes = largest,
         .listed = there != found.end()});
  }
  plan.notes.push_back(folder + ": " + trouble + ": checking the " +
                       Pads(highest) +
                       " named in order, each without the seed the record "
                       "gives, and all but the last of the largest size found");
}

}  // namespace

FillCheckPlan PlanFillCheck(const std::optional<FillRecord>& record,
                            const std::string& record_trouble,
                            const std::vector<FolderEntry>& entries,
                            const std::string& folder) {
  FillCheckPlan plan;
  plan.record = record;
  std::map<uint64_t, const FolderEntry*> found;
  for (const FolderEntry& entry : entries) {
    if (!entry.regular || !LooksLikePadName(entry.name)) continue;
    const int digits =
        record ? record->name_digits : static_cast<int>(entry.name.size()) - 4;
    const auto number = PadNumberOf(entry.name, digits);
    if (number) found.emplace(*number, &entry);
  }
  if (record) {
    PlanFromRecord(*record, found, folder, plan);
  } else if (!found.empty()) {
    PlanFromNames(found, folder, record_trouble, plan);
  }
  return plan;
}

bool ReadFillCheckPlan(const std::filesystem::path& folder,
                       const std::string& shown, FillCheckPlan& plan,
                       std::string& why) {
  std::vector<FolderEntry> entries;
  SystemFailure failure;
  if (!ListFolder(folder, entries, failure)) {
    why = failure.why;
    return false;
  }
  std::optional<FillRecord> record;
  std::string trouble;
  const bool listed = std::any_of(
      entries.begin(), entries.end(),
      [](const FolderEntry& entry) { return entry.name == kFillRecordName; });
  if (!listed) {
    trouble = std::string("no ") + kFillRecordName;
  } else {
    std::string reason;
    const auto text = ReadFillRecordText(folder / kFillRecordName, reason);
    if (text) record = ParseFillRecord(*text, reason);
    if (!record) trouble = std::string(kFillRecordName) + ": " + reason;
  }
  plan = PlanFillCheck(record, trouble, entries, shown);
  if (!plan.pads.empty()) return true;
  why = record ? std::string(
                     "the fill's record counts no pad, and the "
                     "folder holds none")
               : trouble + ", and no pad (such as 0001.pad) in the folder";
  return false;
}

}  // namespace mkpad
