#include "fill/fill_record.h"

#include <gtest/gtest.h>

#include <string>

namespace mkpad {
namespace {

FillRecord SomeRecord() {
  FillRecord record;
  record.pad_size = 4194304;
  record.first_seed = 0x2234EF02;
  record.name_digits = 4;
  record.free_at_start = 67108864;
  record.state = FillState::kStopped;
  record.pads = 5;
  record.last_pad_bytes = 3670016;
  return record;
}

TEST(FillRecordTest, TextAsDocumented) {
  EXPECT_EQ(FormatFillRecord(SomeRecord()),
            "padfill record 1\n"
            "pad size: 4194304\n"
            "first seed: 0x2234EF02\n"
            "seed step: 0x61C88647\n"
            "name digits: 4\n"
            "free at start: 67108864\n"
            "state: stopped\n"
            "pads: 000000000005\n"
            "last pad bytes: 000003670016\n");
}

TEST(FillRecordTest, ReadsBackWhatItWrote) {
  for (const FillState state : {FillState::kFilling, FillState::kStopped,
                                FillState::kFull, FillState::kFailed}) {
    FillRecord record = SomeRecord();
    record.state = state;
    std::string why;
    EXPECT_EQ(ParseFillRecord(FormatFillRecord(record), why), record)
        << FillStateName(state) << ": " << why;
  }
  FillRecord empty = SomeRecord();
  empty.pads = 0;
  empty.last_pad_bytes = 0;
  std::string why;
  EXPECT_EQ(ParseFillRecord(FormatFillRecord(empty), why), empty) << why;
}

TEST(FillRecordTest, KeepsItsLengthAsTheFillGoesOn) {
  // Written over in place on a full drive: never longer than at the start.
  FillRecord start = SomeRecord();
  start.state = FillState::kFilling;
  start.pads = 0;
  start.last_pad_bytes = 0;
  const size_t length = FormatFillRecord(start).size();
  for (const FillState state :
       {FillState::kStopped, FillState::kFull, FillState::kFailed}) {
    FillRecord end = start;
    end.state = state;
    end.pads = 999999999999;
    end.last_pad_bytes = end.pad_size;
    EXPECT_EQ(FormatFillRecord(end).size(), length) << FillStateName(state);
  }
}

TEST(FillRecordTest, RefusesWhatIsNotARecord) {
  const std::string good = FormatFillRecord(SomeRecord());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Row {
    std::string text;
    const char* why;
  };
  const Row rows[] = {
      {"", "not a record of padfill"},
      {"hello\n", "not a record of padfill"},
      {replaced("record 1", "record x"), "not a record of padfill"},
      {replaced("record 1", "record 2"),
       "a record of another version of padfill"},
      {replaced("4194304", "4095"), "no pad size from 4096 to 2147483647"},
      {replaced("4194304", "2147483648"),
       "no pad size from 4096 to 2147483647"},
      {replaced("0x2234EF02", "0x00000000"),
       "no first seed from 0x00000001 to 0x7FFFFFFE"},
      {replaced("0x2234EF02", "0x7FFFFFFF"),
       "no first seed from 0x00000001 to 0x7FFFFFFE"},
      {replaced("0x2234EF02", "2234EF02"),
       "no first seed from 0x00000001 to 0x7FFFFFFE"},
      {replaced("0x61C88647", "0x00000001"),
       "a seed step this padfill does not know"},
      {replaced("digits: 4", "digits: 3"), "no name digits from 4 to 19"},
      {replaced("free at start: 67108864", "free at start: -1"),
       "no free space at the start"},
      {replaced("stopped", "paused"), "no state of a fill"},
      {replaced("000003670016", "000004194305"), "no count of pads written"},
      {replaced("pads: 000000000005", "pads: 000000000000"),
       "no count of pads written"},
      {good.substr(0, good.size() - 1), "no count of pads written"},
      {good + "more\n", "more than a record of padfill"},
      {replaced("pad size: ", "pad size:"),
       "no pad size from 4096 to 2147483647"},
  };
  for (const Row& row : rows) {
    std::string why;
    EXPECT_FALSE(ParseFillRecord(row.text, why)) << row.text;
    EXPECT_EQ(why, row.why) << row.text;
  }
}

}  // namespace
}  // namespace mkpad
