// Which pads a check of a filled folder expects: the record's, whatever the
// folder lists, and those found by name when there is no record.
#include "check/fill_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fill/fill_plan.h"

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

}  // namespace
}  // namespace mkpad
