#include "check/fill_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "check/verdict_numbers.h"
#include "check/window_recovery.h"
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
// between them that no file has are pads the drive lost. Each has the seed
// of its place in the fill that `inferred` names, when it names one.
void PlanFromNames(const std::map<uint64_t, const FolderEntry*>& found,
                   const std::string& folder, const std::string& trouble,
                   const std::optional<InferredFirstSeed>& inferred,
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
         .seed = inferred
                     ? std::optional(FillPadSeed(inferred->first_seed, number))
                     : std::nullopt,
         // Every pad but the last is whole.
         .size = number < highest ? std::optional(largest) : std::nullopt,
         .nominal_bytes = largest,
         .listed = there != found.end()});
  }
  const std::string seeds =
      inferred ? "each with the seed of its place in the fill, whose first "
                 "seed " +
                     SeedText(inferred->first_seed) + " is inferred from " +
                     std::to_string(inferred->agreeing) + " of the " +
                     Pads(inferred->naming) + " whose first bytes name a seed"
               : std::string("each without the seed the record gives");
  plan.notes.push_back(folder + ": " + trouble + ": checking the " +
                       Pads(highest) + " named in order, " + seeds +
                       ", and all but the last of the largest size found");
}

}  // namespace

FillCheckPlan PlanFillCheck(const std::optional<FillRecord>& record,
                            const std::string& record_trouble,
                            const std::vector<FolderEntry>& entries,
                            const std::string& folder,
                            const StartSeed& start_seed) {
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
    std::map<uint64_t, uint32_t> seeds;
    for (const auto& [number, entry] : found) {
      if (!start_seed) break;
      if (const auto seed = start_seed(entry->name))
        seeds.emplace(number, *seed);
    }
    PlanFromNames(found, folder, record_trouble, InferFirstSeed(seeds), plan);
  }
  return plan;
}

std::optional<InferredFirstSeed> InferFirstSeed(
    const std::map<uint64_t, uint32_t>& seeds) {
  // Each first seed's votes, and the pad that gave it its first.
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> votes;
  for (const auto& [number, seed] : seeds) {
    auto& [count, earliest] =
        votes.try_emplace(FirstFillSeedOf(seed, number), 0, number)
            .first->second;
    ++count;
  }
  std::optional<InferredFirstSeed> best;
  uint64_t best_earliest = 0;
  for (const auto& [first, vote] : votes) {
    const auto& [count, earliest] = vote;
    if (!best || count > best->agreeing ||
        (count == best->agreeing && earliest < best_earliest)) {
      best = InferredFirstSeed{
          .first_seed = first, .agreeing = count, .naming = seeds.size()};
      best_earliest = earliest;
    }
  }
  return best;
}

std::optional<uint32_t> ReadStartSeed(const std::filesystem::path& path) {
  std::unique_ptr<FileByteSource> source;
  std::array<uint8_t, kIdentifyingBytes> start{};
  if (!FileByteSource::Open(path, source).ok() ||
      source->size() < start.size() || !source->ReadAt(0, start).ok()) {
    return std::nullopt;
  }
  const std::optional<uint32_t> origin = RecoverWindowState(start);
  if (!origin || *origin == 0) return std::nullopt;
  // A fill's seeds lie in 1 to kFillSeedRange, where no two name one pad.
  for (const uint32_t seed : SeedsWithOrigin(*origin)) {
    if (seed >= 1 && seed <= kFillSeedRange) return seed;
  }
  return std::nullopt;
}

bool PlanListedFillCheck(const std::filesystem::path& folder,
                         const std::string& shown, const FolderListing& listing,
                         FillCheckPlan& plan, std::string& why) {
  const bool complete = listing.trouble.empty();
  std::optional<FillRecord> record;
  std::string trouble;
  const bool listed = std::any_of(
      listing.entries.begin(), listing.entries.end(),
      [](const FolderEntry& entry) { return entry.name == kFillRecordName; });
  if (!listed && complete) {
    trouble = std::string("no ") + kFillRecordName;
  } else {
    std::string reason;
    const auto text = ReadFillRecordText(folder / kFillRecordName, reason);
    if (text) record = ParseFillRecord(*text, reason);
    if (!record) trouble = std::string(kFillRecordName) + ": " + reason;
  }
  plan = PlanFillCheck(record, trouble, listing.entries, shown,
                       [&folder](const std::string& name) {
                         return ReadStartSeed(folder / name);
                       });
  if (!complete) {
    plan.listing_failed = true;
    const size_t count = listing.entries.size();
    plan.notes.insert(plan.notes.begin(),
                      shown + ": " + listing.trouble + " after listing " +
                          std::to_string(count) +
                          (count == 1 ? " entry" : " entries") +
                          ": the pads not listed are looked for by name");
  }
  if (!plan.pads.empty()) return true;
  if (!complete) {
    why = listing.trouble;
  } else {
    why = record ? std::string(
                       "the fill's record counts no pad, and the "
                       "folder holds none")
                 : trouble + ", and no pad (such as 0001.pad) in the folder";
  }
  return false;
}

bool ReadFillCheckPlan(const std::filesystem::path& folder,
                       const std::string& shown, FillCheckPlan& plan,
                       std::string& why) {
  FolderListing listing;
  SystemFailure failure;
  if (!ListFolder(folder, listing.entries, failure)) {
    listing.trouble = failure.why;
  }
  return PlanListedFillCheck(folder, shown, listing, plan, why);
}

}  // namespace mkpad
