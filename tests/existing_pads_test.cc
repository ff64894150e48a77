#include "fill/existing_pads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace mkpad {
namespace {

constexpr uint64_t kSize = 8192;

FillRecord Record(uint64_t pads) {
  FillRecord record;
  record.pad_size = kSize;
  record.first_seed = 0x1234;
  record.name_digits = 4;
  record.pads = pads;
  record.last_pad_bytes = pads == 0 ? 0 : kSize;
  return record;
}

TEST(ExistingPadsTest, WhereAResumeStartsOrWhyItIsRefused) {
  const std::optional<uint64_t> kDir;  // not a regular file
  struct Row {
    const char* what;
    uint64_t recorded;
    std::vector<ListedFile> listing;
    std::set<uint64_t> foreign;  // pads whose first bytes are another seed's
    uint64_t whole;
    bool cut_last;
    std::string fault;
  };
  const Row rows[] = {
      {"no pads yet",
       0,
       {{"padfill.lst", 100}, {"notes.txt", 5}},
       {},
       0,
       false,
       ""},
      {"whole pads",
       2,
       {{"0002.pad", kSize}, {"0001.pad", kSize}},
       {},
       2,
       false,
       ""},
      {"the last cut",
       3,
       {{"0001.pad", kSize}, {"0002.pad", kSize}, {"0003.pad", 100}},
       {},
       2,
       true,
       ""},
      {"the last empty",
       1,
       {{"0001.pad", kSize}, {"0002.pad", 0}},
       {},
       1,
       true,
       ""},
      {"more than recorded, after a run that ended unsaid",
       1,
       {{"0001.pad", kSize}, {"0002.pad", kSize}},
       {},
       2,
       false,
       ""},
      {"a gap",
       3,
       {{"0001.pad", kSize}, {"0003.pad", kSize}},
       {},
       0,
       false,
       "0003.pad: there, but 0002.pad is not"},
      {"no first pad",
       0,
       {{"0002.pad", kSize}},
       {},
       0,
       false,
       "0002.pad: there, but 0001.pad is not"},
      {"cut before the last",
       3,
       {{"0001.pad", 5}, {"0002.pad", kSize}},
       {},
       0,
       false,
       "0001.pad: cut short at 5 bytes, before 0002.pad"},
      {"longer than a pad",
       1,
       {{"0001.pad", kSize + 1}},
       {},
       0,
       false,
       "0001.pad: 8193 bytes, more than a pad of 8192"},
      {"a folder",
       1,
       {{"0001.pad", kDir}},
       {},
       0,
       false,
       "0001.pad: not a file"},
      {"another seed's bytes",
       2,
       {{"0001.pad", kSize}, {"0002.pad", kSize}},
       {2},
       0,
       false,
       "0002.pad: does not start with the bytes of seed 0x61C8987B"},
      {"another fill's names",
       1,
       {{"0001.pad", kSize}, {"00002.pad", kSize}},
       {},
       0,
       false,
       "00002.pad: not a name of this fill's pads"},
      {"recorded pads lost",
       3,
       {{"0001.pad", kSize}},
       {},
       1,
       false,
       "0002.pad: missing, though padfill.lst counts 3 pads"},
      {"every pad lost",
       2,
       {},
       {},
       0,
       false,
       "0001.pad: missing, though padfill.lst counts 2 pads"},
  };
  for (const Row& row : rows) {
    std::set<uint64_t> asked;
    const ExistingPads found = CheckExistingPads(
        Record(row.recorded), row.listing, [&](uint64_t number, uint64_t size) {
          EXPECT_GT(size, 0u) << row.what << ": an empty pad has no bytes";
          asked.insert(number);
          return row.foreign.count(number) == 0;
        });
    EXPECT_EQ(found.fault, row.fault) << row.what;
    if (!row.fault.empty()) continue;
    EXPECT_EQ(found.whole, row.whole) << row.what;
    EXPECT_EQ(found.cut_last, row.cut_last) << row.what;
    for (const ListedFile& file : row.listing) {
      if (file.name.ends_with(".pad") && file.size != 0) {
        EXPECT_EQ(asked.count(std::stoull(file.name)), 1u)
            << row.what << ": " << file.name << " unchecked";
      }
    }
  }
}

}  // namespace
}  // namespace mkpad
