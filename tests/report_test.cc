/*
 * Checks how numbers become report text and how that text reaches standard output. DecimalText and
 * TrimLeadingSpaces are compared against tables of inputs; the output tests run against a scripted
 * system that collects the written bytes and the size of each write. Failures show up as a number
 * in an error register, which the tests read after the calls.
 */
#include "support/report.h"

#include <gtest/gtest.h>

#include "support/error_register.h"
#include "tests/scripted_system.h"

namespace mkpad {
namespace {

using namespace win;

TEST(DecimalTextTest, SignPositionThenDigits) {
  const struct {
    int64_t value;
    const char* text;
  } kCases[] = {{0, " 0"},
                {1, " 1"},
                {1000000, " 1000000"},
                {1048576, " 1048576"},
                {2147483647, " 2147483647"},
                {-5, "-5"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(DecimalText(c.value).view(), c.text);
  }
}

// The tab case stays whole: its space comes after the tab, so it is not part of a leading run of
// spaces.
TEST(TrimLeadingSpacesTest, RemovesOnlyTheLeadingRunOfSpaces) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {{" 12", "12"},  {"   7 ", "7 "}, {"\t 3", "\t 3"},
                {"abc", "abc"}, {"   ", ""},     {"", ""}};
  for (const auto& c : kCases) {
    EXPECT_EQ(TrimLeadingSpaces(c.in).view(), c.out) << '"' << c.in << '"';
  }
}

class ReportOutputTest : public ::testing::Test {
 protected:
  ::mkpad::testing::SystemScript& script() { return system_.script(); }
  ::mkpad::testing::ScriptedSystem system_;
  ErrorRegisterScope errors_;
};

// The count is the design's, not an accident: standard output is unbuffered,
// and a report line is exactly these two writes, the text and then CR LF.
TEST_F(ReportOutputTest, TextAndLineEndGoOutInTwoWrites) {
  WriteStandardOutput("User specified 1 bytes written");
  WriteLineEnd();
  EXPECT_EQ(errors_.value(), 0);
  EXPECT_EQ(script().output_bytes, "User specified 1 bytes written\r\n");
  EXPECT_EQ(script().output_write_sizes, (std::vector<DWORD>{30, 2}));
}

TEST_F(ReportOutputTest, EmptyTextMakesNoCall) {
  WriteStandardOutput("");
  EXPECT_TRUE(script().calls.empty());
  EXPECT_EQ(errors_.value(), 0);
}

TEST_F(ReportOutputTest, FailedAndShortWritesAreRecorded) {
  const struct {
    ::mkpad::testing::ScriptedCall call;
    ErrorNumber error;
  } kCases[] = {{{ERROR_INVALID_HANDLE, false, {}}, 51},
                {{ERROR_NO_DATA, false, {}}, 75},
                {{ERROR_DISK_FULL, false, {}}, 61},
                {{0, true, 3}, 61}};
  for (const auto& c : kCases) {
    // The last two cases both expect 61, so without this a short write that recorded nothing would
    // pass on the value left by the case before.
    errors_.Clear();
    script().write_output = c.call;
    // In the last case the write succeeds but takes only 3 of these 5 bytes, and is expected to
    // record 61, like a full disk.
    WriteStandardOutput("hello");
    EXPECT_EQ(errors_.value(), c.error);
  }
}

TEST_F(ReportOutputTest, LineEndIsWrittenAfterAFailedText) {
  script().write_output = {ERROR_DISK_FULL, false, {}};
  WriteStandardOutput("text");
  script().write_output = {};
  WriteLineEnd();
  EXPECT_EQ(script().output_bytes, "\r\n");
  EXPECT_EQ(errors_.value(), 61) << "the failure stays recorded";
}

}  // namespace
}  // namespace mkpad
