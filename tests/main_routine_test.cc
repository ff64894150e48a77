/*
 * Runs the whole of MainRoutine against a scripted system and judges it by what can be seen from
 * outside: the exit code, the bytes in the file, and the text on standard output and standard
 * error. Tests of a single run go through the fixture's Run. The tables of failures build a
 * ScriptedSystem for each row instead, so that no scripted failure, call or byte carries over to
 * the next. Together they hold the run to a rule: a failure gives exit code 1, one message and no
 * success line.
 */
#include "run/main_routine.h"

#include <gtest/gtest.h>

#include <string>

#include "pad/pad_generator.h"
#include "pad/pad_seed.h"
#include "support/process.h"
#include "tests/scripted_system.h"

namespace mkpad {
namespace {

using namespace win;

// The string gets its full length first, because GeneratePadReference fills the span laid over it
// and cannot make it grow.
std::string PadBytes(uint32_t seed, size_t count) {
  std::string bytes(count, '\0');
  GeneratePadReference(seed, {reinterpret_cast<uint8_t*>(bytes.data()), count});
  return bytes;
}

// GoogleTest makes a new fixture object for each test, so every test starts with a fresh script.
class MainRoutineTest : public ::testing::Test {
 protected:
  // Sets the tail in the process record as well as passing it, so that the two places agree.
  int32_t Run(const char* tail) {
    Process().CommandTail = tail;
    return MainRoutine(nullptr, nullptr, tail, 10);
  }
  ::mkpad::testing::SystemScript& script() { return system_.script(); }

  ::mkpad::testing::ScriptedSystem system_;
};

TEST_F(MainRoutineTest, SizeGivenWritesThatManyBytesAndReportsThem) {
  EXPECT_EQ(Run("1000"), 0);
  // The test sets no tick count, so 0x12345678 is the one a fresh script supplies.
  EXPECT_EQ(script().file_bytes, PadBytes(SeedFromTickCount(0x12345678), 1000));
  EXPECT_EQ(script().output_bytes, "User specified 1000 bytes written\r\n");
  EXPECT_EQ(script().error_bytes, "");
}

TEST_F(MainRoutineTest, NoUsableSizeWritesTheDefault) {
  // No tail, zero, no digits, and 2^32, which is one more than 32 bits can hold.
  for (const char* tail : {"", "0", "abc", "4294967296"}) {
    // The four runs share the fixture's script, so it is emptied to keep one run from being judged
    // by what the last one left.
    script() = {};
    EXPECT_EQ(Run(tail), 0) << tail;
    EXPECT_EQ(script().file_bytes.size(), 1048576u) << tail;
    EXPECT_EQ(script().output_bytes,
              "No command line size specified, default 1 meg written\r\n");
  }
}

// The line shown depends on whether a usable size was given, not on its value: the same 1048576
// bytes are reported differently when they are asked for.
TEST_F(MainRoutineTest, DefaultSizeGivenExplicitlyUsesTheSizeLine) {
  EXPECT_EQ(Run("1048576"), 0);
  EXPECT_EQ(script().output_bytes, "User specified 1048576 bytes written\r\n");
}

// A tick count of 0 gives the seed 0xFFFFFFFF, not 0, and PadSeed still holds that seed when the
// run is over.
TEST_F(MainRoutineTest, SeedComesFromTheTickCount) {
  script().tick_count = 0;
  EXPECT_EQ(Run("8"), 0);
  EXPECT_EQ(script().file_bytes, PadBytes(0xFFFFFFFFu, 8));
  EXPECT_EQ(PadSeed, 0xFFFFFFFFu);
}

// A negative size is read as a size, unlike "abc", and is refused only when the content is made.
// That comes before the file is opened, since opening would already empty an existing pad.
TEST_F(MainRoutineTest, ContentThatCannotBeMadeLeavesTheFileUntouched) {
  EXPECT_EQ(Run("-5"), 1);
  EXPECT_TRUE(script().calls.empty()) << "no file call";
  EXPECT_EQ(script().output_bytes, "");
  EXPECT_EQ(script().error_bytes,
            std::string("mkpad: cannot make a pad of -5 bytes: the size is "
                        "negative") +
                std::string(kNativeLineEnd));
}

TEST_F(MainRoutineTest, FailuresGiveExitOneAndNoSuccessLine) {
  struct Case {
    const char* name;
    ::mkpad::testing::ScriptedStep step;
    ::mkpad::testing::ScriptedCall call;
    const char* message;
  };
  // In the short write the call succeeds without a system code but takes only 10 of 100 bytes, so
  // the message ends at error 61.
  const Case kCases[] = {
      {"open",
       &::mkpad::testing::SystemScript::create_file,
       {ERROR_SHARING_VIOLATION, false, {}},
       "mkpad: cannot open pad.txt: the file is in use by another process "
       "(error 70, system error 32)"},
      {"write",
       &::mkpad::testing::SystemScript::write_file,
       {ERROR_DISK_FULL, false, {}},
       "mkpad: cannot write pad.txt: disk full (error 61, system error 112)"},
      {"short write",
       &::mkpad::testing::SystemScript::write_file,
       {0, true, 10},
       "mkpad: cannot write pad.txt: disk full (error 61)"},
      {"close",
       &::mkpad::testing::SystemScript::close_handle,
       {ERROR_INVALID_HANDLE, false, {}},
       "mkpad: cannot close pad.txt: invalid handle (closed or missing) "
       "(error 51, system error 6)"},
      {"report",
       &::mkpad::testing::SystemScript::write_output,
       {ERROR_NO_DATA, false, {}},
       "mkpad: cannot write the report to standard output: broken pipe (the "
       "reader has gone) (error 75, system error 232)"},
  };
  for (const Case& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    // The step is a pointer to a member of the script, so this one statement can fail whichever
    // call the row names.
    system.script().*c.step = c.call;
    Process().CommandTail = "100";
    EXPECT_EQ(MainRoutine(nullptr, nullptr, "100", 10), 1) << c.name;
    EXPECT_EQ(system.script().error_bytes,
              std::string(c.message) + std::string(kNativeLineEnd))
        << c.name;
    // This holds for the close row too, where all the bytes have been taken: success is reported
    // only after the close has worked.
    EXPECT_EQ(system.script().output_bytes.find("written"), std::string::npos)
        << c.name << ": no success line";
  }
}

// Fails the Nth byte-string allocation, counting from 1.
int allocation_to_fail = 0;
int allocations = 0;
// Fails one allocation and lets later ones through, so a run that overlooked the failure would
// carry on and show it. The rest go to DefaultSystemCalls, because Sys() holds this very function
// during the test and calling it there would recurse without end.
BSTR MKPAD_WINAPI FailNthAllocation(LPCSTR source, UINT length) {
  if (++allocations == allocation_to_fail) return nullptr;
  return DefaultSystemCalls().SysAllocStringByteLen(source, length);
}

TEST_F(MainRoutineTest, NoMemoryForAStringEndsTheRunWithoutAWrongLine) {
  // The run allocates the tail copy, the content, then the report's texts:
  // " 100", "100", "User specified 100", the whole line.
  const struct {
    int allocation;
    const char* message;
    // Failures 1 and 2 come before anything is written; from 3 on the file is complete and only
    // the report is lost.
    size_t bytes_in_file;
  } kCases[] = {
      {1, "mkpad: cannot read the size: out of memory (error 7)", 0},
      {2, "mkpad: cannot make a pad of 100 bytes: out of memory (error 7)", 0},
      {3,
       "mkpad: cannot write the report to standard output: out of memory "
       "(error 7)",
       100},
      {4,
       "mkpad: cannot write the report to standard output: out of memory "
       "(error 7)",
       100},
      {5,
       "mkpad: cannot write the report to standard output: out of memory "
       "(error 7)",
       100},
      {6,
       "mkpad: cannot write the report to standard output: out of memory "
       "(error 7)",
       100},
  };
  for (const auto& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    Sys().SysAllocStringByteLen = FailNthAllocation;
    allocation_to_fail = c.allocation;
    // Without this the count would run on from the row before, and the wrong allocation, or none,
    // would fail.
    allocations = 0;
    Process().CommandTail = "100";
    EXPECT_EQ(MainRoutine(nullptr, nullptr, "100", 10), 1) << c.allocation;
    EXPECT_EQ(system.script().error_bytes,
              std::string(c.message) + std::string(kNativeLineEnd))
        << c.allocation;
    // Neither the default size nor a line with a part missing.
    EXPECT_EQ(system.script().output_bytes, "") << c.allocation;
    EXPECT_EQ(system.script().file_bytes.size(), c.bytes_in_file)
        << c.allocation;
  }
}

TEST_F(MainRoutineTest, FailedWriteStillClosesAndCutsTheFile) {
  script().write_file = {0, true, 10};
  EXPECT_EQ(Run("100"), 1);
  EXPECT_EQ(script().calls.back(), "CloseHandle");
  // Counted from the end of the log, because closing comes last: the file is cut where the 10
  // bytes stop, and then the handle is released.
  EXPECT_EQ(script().calls[script().calls.size() - 2], "SetEndOfFile");
  EXPECT_EQ(script().file_bytes.size(), 10u);
}

}  // namespace
}  // namespace mkpad
