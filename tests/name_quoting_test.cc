#include "check/name_quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace mkpad {
namespace {

TEST(QuotedNameTest, QuotesOnlyWhatCouldBreakALine) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      // Left alone: spaces, backslashes of Windows paths, UTF-8, shell signs.
      {"pad.txt", "pad.txt"},
      {"my pad $HOME.txt", "my pad $HOME.txt"},
      {"C:\\pads\\pad.txt", "C:\\pads\\pad.txt"},
      {"p\xC3\xA4"
       "d.txt",
       "p\xC3\xA4"
       "d.txt"},
      {"", ""},
      // Control bytes, alone, in runs, first and last.
      {"a\nb", "'a'$'\\n''b'"},
      {"\n", "$'\\n'"},
      {"x\r\n", "'x'$'\\r\\n'"},
      {"\033[31mred", "$'\\033''[31mred'"},
      {std::string("\x01\x7F\a\b\t\v\f", 7), "$'\\001\\177\\a\\b\\t\\v\\f'"},
      // A single quote alone: quoted, so that no plain name looks quoted.
      {"it's", "'it'\\''s'"},
      {"'a'$'\\n''b'", "\\''a'\\''$'\\''\\n'\\'\\''b'\\'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedName(c.name), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace mkpad
