// Which pads a check of a filled folder expects: the record's, whatever the
// folder lists, and those found by name when there is no record.
#include "check/fill_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fill/fill_plan.h"
#include "scratch_dir.h"

namespace mkpad {
namespace {

constexpr uint64_t kPadSize = 1 << 20;

FillRecord Record(FillState state, uint64_t pads, uint64_t last) {
  FillRecord record;
  record.pad_size = kPadSize;
  record.first_seed = 0x2234EF02;
  record.name_digits = 4;
  record.state = state;
  record.pads = pads;
  record.last_pad_bytes = last;
  return record;
}

FolderEntry File(const std::string& name, uint64_t size) {
  return {.name = name, .regular = true, .size = size};
}

// "NAME SIZE listed" for each pad, SIZE "?" when the check is given none.
std::vector<std::string> Described(const FillCheckPlan& plan) {
  std::vector<std::string> pads;
  for (const ExpectedPad& pad : plan.pads) {
    pads.push_back(pad.name + " " +
                   (pad.size ? std::to_string(*pad.size) : "?") +
                   (pad.listed ? " listed" : " missing"));
  }
  return pads;
}

TEST(FillCheckTest, TheRecordNamesEveryPadWithItsSeedAndSize) {
  const std::vector<FolderEntry> entries = {
      File("padfill.lst", 180),
      File("0001.pad", kPadSize),
      File("0003.pad", 4096),
      File("notes.txt", 10),
      {.name = "0002.pad", .regular = false, .size = 0}};
  const FillCheckPlan plan =
      PlanFillCheck(Record(FillState::kFull, 4, 5000), "", entries, "t");
  EXPECT_EQ(Described(plan),
            (std::vector<std::string>{
                "0001.pad 1048576 listed", "0002.pad 1048576 missing",
                "0003.pad 1048576 listed", "0004.pad 5000 missing"}));
  ASSERT_EQ(plan.pads.size(), 4u);
  for (const ExpectedPad& pad : plan.pads) {
    EXPECT_EQ(pad.seed, FillPadSeed(0x2234EF02, pad.number));
  }
  EXPECT_EQ(plan.pads[3].nominal_bytes, 5000u);
  EXPECT_TRUE(plan.notes.empty());
}

// A record written as a run began counts none of that run's pads: those
// the folder holds past its count are checked too, the last of any length.
TEST(FillCheckTest, AStaleRecordLeavesTheLastPadsLengthOpen) {
  const std::vector<FolderEntry> entries = {File("0001.pad", kPadSize),
                                            File("0002.pad", kPadSize),
                                            File("0003.pad", 700)};
  const FillCheckPlan stale =
      PlanFillCheck(Record(FillState::kFilling, 2, 4096), "", entries, "t");
  EXPECT_EQ(Described(stale),
            (std::vector<std::string>{"0001.pad 1048576 listed",
                                      "0002.pad 1048576 listed",
                                      "0003.pad ? listed"}));
  ASSERT_EQ(stale.notes.size(), 1u);
  EXPECT_EQ(stale.notes[0],
            "t: padfill.lst says the fill is still going (state: filling), "
            "as a run leaves it that did not end: pads past 0003.pad are not "
            "known");
  // Stopped, then resumed by a run that ended without its record: the pad
  // recorded as cut was written again whole.
  const FillCheckPlan behind =
      PlanFillCheck(Record(FillState::kStopped, 2, 4096), "", entries, "t");
  EXPECT_EQ(Described(behind),
            (std::vector<std::string>{"0001.pad 1048576 listed",
                                      "0002.pad 1048576 listed",
                                      "0003.pad ? listed"}));
  EXPECT_TRUE(behind.notes.empty());
  const FillCheckPlan none = PlanFillCheck(Record(FillState::kFilling, 0, 0),
                                           "", {File("padfill.lst", 1)}, "t");
  EXPECT_TRUE(none.pads.empty());
}

TEST(FillCheckTest, WithoutARecordThePadsFoundByName) {
  const std::vector<FolderEntry> entries = {
      File("00004.pad", 300), File("00001.pad", kPadSize),
      File("00002.pad", 2000), File("x.pad", 5), File("001.pad", 5)};
  const FillCheckPlan plan =
      PlanFillCheck(std::nullopt, "no padfill.lst", entries, "t");
  EXPECT_EQ(Described(plan),
            (std::vector<std::string>{
                "00001.pad 1048576 listed", "00002.pad 1048576 listed",
                "00003.pad 1048576 missing", "00004.pad ? listed"}));
  for (const ExpectedPad& pad : plan.pads) EXPECT_FALSE(pad.seed);
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0],
            "t: no padfill.lst: checking the 4 pads named in order, each "
            "without the seed the record gives, and all but the last of the "
            "largest size found");
  EXPECT_TRUE(
      PlanFillCheck(std::nullopt, "no padfill.lst", {File("a.txt", 1)}, "t")
          .pads.empty());
}

// The first seed most pads' seeds agree on, the earlier pad's on a tie; a
// pad whose bytes are another's (a drive that wraps) is out-voted.
TEST(FillCheckTest, TheFirstSeedIsTheOneMostPadsAgreeOn) {
  constexpr uint32_t kFirst = 0x468BE7FF, kOther = 77;
  const auto seeds_of = [](uint32_t first, std::vector<uint64_t> numbers) {
    std::map<uint64_t, uint32_t> seeds;
    for (const uint64_t number : numbers) {
      seeds[number] = FillPadSeed(first, number);
    }
    return seeds;
  };
  struct Case {
    const char* name;
    std::map<uint64_t, uint32_t> seeds;
    std::optional<uint32_t> first;
    uint64_t agreeing;
  };
  std::map<uint64_t, uint32_t> wrapped = seeds_of(kFirst, {1, 2, 3, 5, 6});
  wrapped[5] = FillPadSeed(kFirst, 1);  // pad 1's bytes
  wrapped[6] = FillPadSeed(kFirst, 2);
  std::map<uint64_t, uint32_t> tie = seeds_of(kOther, {3, 4});
  tie.merge(seeds_of(kFirst, {1, 2}));
  const Case cases[] = {
      {"all agree", seeds_of(kFirst, {1, 2, 3, 4}), kFirst, 4},
      {"two hold others' bytes", wrapped, kFirst, 3},
      {"a tie", tie, kFirst, 2},
      {"one pad", seeds_of(kOther, {9}), kOther, 1},
      {"none", {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto inferred = InferFirstSeed(c.seeds);
    ASSERT_EQ(inferred.has_value(), c.first.has_value());
    if (!inferred) continue;
    EXPECT_EQ(inferred->first_seed, *c.first);
    EXPECT_EQ(inferred->agreeing, c.agreeing);
    EXPECT_EQ(inferred->naming, c.seeds.size());
  }
}

// Without the record, each pad found, or missing between them, is checked
// with the seed of its place, and the note says whence it came.
TEST(FillCheckTest, WithoutARecordEachPadHasTheSeedOfItsPlace) {
  constexpr uint32_t kFirst = 0x0BADCAFE;
  const std::vector<FolderEntry> entries = {File("0001.pad", kPadSize),
                                            File("0002.pad", kPadSize),
                                            File("0004.pad", 300)};
  const FillCheckPlan plan =
      PlanFillCheck(std::nullopt, "no padfill.lst", entries, "t",
                    [](const std::string& name) -> std::optional<uint32_t> {
                      if (name == "0002.pad")
                        return std::nullopt;  // its start is lost
                      return FillPadSeed(kFirst, *PadNumberOf(name, 4));
                    });
  ASSERT_EQ(plan.pads.size(), 4u);
  for (const ExpectedPad& pad : plan.pads) {
    EXPECT_EQ(pad.seed, FillPadSeed(kFirst, pad.number)) << pad.name;
  }
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0],
            "t: no padfill.lst: checking the 4 pads named in order, each with "
            "the seed of its place in the fill, whose first seed 0x0BADCAFE "
            "is inferred from 2 of the 2 pads whose first bytes name a seed, "
            "and all but the last of the largest size found");
}

// A drive whose directory reads back damaged fails the listing part way,
// before it reaches the later pads or even the record: the record, read by
// its name, still names every pad, and the check is not given up.
TEST(FillCheckTest, AListingThatFailsPartWayStillChecksEveryPad) {
  fixtures::ScratchDir folder;
  std::ofstream(folder / "padfill.lst", std::ios::binary)
      << FormatFillRecord(Record(FillState::kFull, 4, 5000));
  const FolderListing broken{
      .entries = {File("0001.pad", kPadSize), File("0002.pad", kPadSize)},
      .trouble = "Input/output error"};
  FillCheckPlan plan;
  std::string why;
  ASSERT_TRUE(PlanListedFillCheck(folder.path(), "t", broken, plan, why));
  EXPECT_EQ(Described(plan),
            (std::vector<std::string>{
                "0001.pad 1048576 listed", "0002.pad 1048576 listed",
                "0003.pad 1048576 missing", "0004.pad 5000 missing"}));
  ASSERT_TRUE(plan.record);
  EXPECT_TRUE(plan.listing_failed);
  EXPECT_EQ(plan.notes,
            (std::vector<std::string>{
                "t: Input/output error after listing 2 entries: the pads not "
                "listed are looked for by name"}));

  // The same listing whole, without the record: the record is not looked
  // for, the pads found stand in for it, and nothing failed.
  const FolderListing whole{.entries = broken.entries, .trouble = ""};
  ASSERT_TRUE(PlanListedFillCheck(folder.path(), "t", whole, plan, why));
  EXPECT_FALSE(plan.record);
  EXPECT_FALSE(plan.listing_failed);
  EXPECT_EQ(plan.pads.size(), 2u);

  // No record to be had, and the listing gave no pad: its failure is why.
  fixtures::ScratchDir empty;
  const FolderListing nothing{.entries = {}, .trouble = "Input/output error"};
  EXPECT_FALSE(PlanListedFillCheck(empty.path(), "t", nothing, plan, why));
  EXPECT_EQ(why, "Input/output error");
}

}  // namespace
}  // namespace mkpad
