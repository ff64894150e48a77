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
      // C1 controls, UTF-8 encoded or as bytes outside any UTF-8 sequence,
      // each byte escaped; other UTF-8 and other stray bytes left alone.
      {"\xC2\x85", "$'\\302\\205'"},
      {"a\xC2\x9B"
       "31mb",
       "'a'$'\\302\\233''31mb'"},
      {"\n\xC2\x80\x7F", "$'\\n\\302\\200\\177'"},
      {"\x9B"
       "31m",
       "$'\\233''31m'"},
      {"\x80", "$'\\200'"},
      {"x\x9F", "'x'$'\\237'"},
      {"\xE2\x80"
       "x",
       "'\xE2'$'\\200''x'"},
      {"\xC2\xC2\x85", "'\xC2'$'\\302\\205'"},
      {"\xC3\xA9\xC3\x80\xC2\xA0\xE2\x80\x94\xF0\x9F\x98\x80",
       "\xC3\xA9\xC3\x80\xC2\xA0\xE2\x80\x94\xF0\x9F\x98\x80"},
      {"\xFF\xA0\xC3\xC0\x80", "'\xFF\xA0\xC3\xC0'$'\\200'"},
      {"\xE0\x80\x80", "'\xE0'$'\\200\\200'"},
      {"\xED\xA0\x80", "'\xED\xA0'$'\\200'"},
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
