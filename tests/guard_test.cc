/*
 * Checks how Windows error codes turn into the program's error numbers and words, and what a
 * guarded system call promises its caller. The mapping tests sweep every 16-bit code and a few far
 * larger ones, then pin exact lines for chosen pairs. The guard tests pass ObservingCall as the
 * system function: it notes the state it finds in the shared observed record, then leaves a
 * changed rounding mode and last error behind. Each test compares what held during the call with
 * what holds after it. The record is not reset between tests, so it is read only after a guarded
 * call of the test's own.
 */
#include "support/guard.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <set>
#include <string_view>

#include "support/diagnostics.h"
#include "tests/scripted_system.h"

namespace mkpad {
namespace {

using namespace win;

// Codes far past the named ones too: everything unnamed must land somewhere
// harmless.
constexpr DWORD kHighCodes[] = {0x10000, 0x7FFFFFFF, 0x80070005, 0xFFFFFFFF};

TEST(MapSystemErrorTest, OnlyCodesSevenNineAndTenAreFatal) {
  // Checks both directions at once: the three codes must map to kFirstFatalError or above and any
  // other code below it, so a code wrongly made fatal fails as surely as one wrongly made
  // harmless.
  auto expect_fatal_only_for_memory_codes = [](DWORD code) {
    const bool fatal = MapSystemError(code) >= kFirstFatalError;
    EXPECT_EQ(fatal, code == ERROR_ARENA_TRASHED ||
                         code == ERROR_INVALID_BLOCK ||
                         code == ERROR_BAD_ENVIRONMENT)
        << "code " << code;
  };
  // The counter must be wider than 16 bits: a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (DWORD code = 0; code <= 0xFFFF; ++code) {
    expect_fatal_only_for_memory_codes(code);
  }
  for (DWORD code : kHighCodes) expect_fatal_only_for_memory_codes(code);
}

TEST(MapSystemErrorTest, EveryCodeGivesANumberWithWords) {
  // Success maps to 0, which is no error, so the sweep for words starts at 1.
  EXPECT_EQ(MapSystemError(ERROR_SUCCESS), 0);
  auto expect_words = [](DWORD code) {
    EXPECT_FALSE(ErrorNumberWords(MapSystemError(code)).empty())
        << "code " << code << " gives " << int{MapSystemError(code)};
  };
  for (DWORD code = 1; code <= 0xFFFF; ++code) expect_words(code);
  for (DWORD code : kHighCodes) expect_words(code);
}

// The failure lines users meet, from the system code up: the number the code
// maps to, and the words shown for the pair.
TEST(MapSystemErrorTest, LinesUsersSee) {
  // Several codes share a number, so the number alone does not settle the words: 5, 19 and 32 all
  // map to 70, yet each has its own text.
  const struct {
    DWORD code;
    const char* text;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, "file not found (error 53, system error 2)"},
      {ERROR_PATH_NOT_FOUND, "path not found (error 76, system error 3)"},
      {ERROR_TOO_MANY_OPEN_FILES,
       "too many open files (error 67, system error 4)"},
      {ERROR_ACCESS_DENIED, "access denied (error 70, system error 5)"},
      {ERROR_INVALID_HANDLE,
       "invalid handle (closed or missing) (error 51, system error 6)"},
      {ERROR_ARENA_TRASHED,
       "system memory failure (error 241, system error 7)"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory (error 7, system error 8)"},
      {ERROR_WRITE_PROTECT,
       "the medium is write-protected (error 70, system error 19)"},
      {ERROR_NOT_READY, "drive not ready (error 71, system error 21)"},
      {ERROR_WRITE_FAULT, "disk media failure (error 72, system error 29)"},
      {ERROR_SHARING_VIOLATION,
       "the file is in use by another process (error 70, system error 32)"},
      {ERROR_HANDLE_EOF, "end of file (error 62, system error 38)"},
      {ERROR_HANDLE_DISK_FULL, "disk full (error 61, system error 39)"},
      {40, "path or file access failure (error 75, system error 40)"},
      {ERROR_INVALID_PARAMETER, "invalid argument (error 5, system error 87)"},
      {ERROR_BROKEN_PIPE,
       "broken pipe (the reader has gone) (error 75, system error 109)"},
      {ERROR_DISK_FULL, "disk full (error 61, system error 112)"},
      {ERROR_NO_DATA,
       "broken pipe (the reader has gone) (error 75, system error 232)"},
      {ERROR_ALREADY_EXISTS,
       "path or file access failure (error 75, system error 183)"},
      {ERROR_FILE_TOO_LARGE, "file too large (error 75, system error 223)"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DescribeError(MapSystemError(c.code), c.code), c.text);
  }
}

// Words for the system code win over those for the number; without a code,
// or with one that has no words of its own, the number's words are shown.
TEST(DescribeErrorTest, WhichWordsWin) {
  // A zero system_error also drops the second half of the brackets: 70 with 0 ends in "(error
  // 70)", while 72 with ERROR_CRC still shows system error 23 although its words come from the
  // number.
  const struct {
    ErrorNumber number;
    DWORD system_error;
    const char* text;
  } kCases[] = {
      {70, ERROR_LOCK_VIOLATION,
       "part of the file is locked by another process (error 70, system "
       "error 33)"},
      {70, 0, "access denied (error 70)"},
      {61, 0, "disk full (error 61)"},
      {57, 0, "device input/output failure (error 57)"},
      {242, 0, "channel list damaged (error 242)"},
      {72, ERROR_CRC, "disk media failure (error 72, system error 23)"},
      {75, ERROR_IO_DEVICE, "input/output error (error 75, system error 1117)"},
      {99, 0, "error (error 99)"},  // a number the program never records
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DescribeError(c.number, c.system_error), c.text);
  }
}

// insert().second is false when the set already holds the value, so a number or a text used twice
// fails at its second row.
TEST(ErrorNumbersTest, EachNamedOnceWithWordsOfItsOwn) {
  std::set<ErrorNumber> numbers;
  std::set<std::string_view> words;
  for (const NamedError& named : kNamedErrors) {
    EXPECT_NE(named.number, 0);
    EXPECT_FALSE(named.words.empty()) << int{named.number};
    EXPECT_TRUE(numbers.insert(named.number).second) << int{named.number};
    EXPECT_TRUE(words.insert(named.words).second) << named.words;
  }
}

// What a guarded function saw while it ran.
struct Observed {
  // The starting values differ from what the tests expect during a call, so a guard that never ran
  // the function could not pass.
  UINT error_mode = 0;
  DWORD last_error_on_entry = 1;
  bool lock_held = false;
  int rounding = -1;
};
Observed observed;

int MKPAD_WINAPI ObservingCall(int result, DWORD leave_error) {
  // SetErrorMode returns the mode it replaces, so the mode is read by setting 0 and is put back at
  // once.
  observed.error_mode = Sys().SetErrorMode(0);
  Sys().SetErrorMode(observed.error_mode);
  observed.last_error_on_entry = Sys().GetLastError();
  observed.lock_held = GuardLock().held();
  observed.rounding = std::fegetround();
  std::fesetround(FE_UPWARD);  // a careless system function
  // Comes after the other system calls, so that none of them can overwrite the code the guard is
  // to find.
  Sys().SetLastError(leave_error);
  return result;
}

TEST(GuardedSystemCallTest, FlagFollowsLastErrorNotResult) {
  const struct {
    int result;
    DWORD error;
    bool failed;
    ErrorNumber number;
  } kCases[] = {{1, 0, false, 0},
                {0, 0, false, 0},    // a failing result without an error code
                {1, 183, true, 75},  // success that leaves a code behind
                {0, 5, true, 70}};
  for (const auto& c : kCases) {
    // Plants a stale code that must be gone on entry. The row's own outcome could not show a
    // missing clear, because ObservingCall sets the last error again before it returns.
    Sys().SetLastError(99);
    const auto guarded = GuardedSystemCall(ObservingCall, c.result, c.error);
    EXPECT_EQ(guarded.result, c.result);
    EXPECT_EQ(guarded.failed, c.failed);
    EXPECT_EQ(guarded.error, c.number);
    EXPECT_EQ(guarded.system_error, c.failed ? c.error : 0u);
    EXPECT_EQ(observed.last_error_on_entry, 0u) << "cleared before the call";
  }
}

TEST(GuardedSystemCallTest, CallRunsLockedWithoutErrorBoxes) {
  const UINT before = Sys().SetErrorMode(0x4);
  GuardedSystemCall(ObservingCall, 1, DWORD{0});
  EXPECT_EQ(observed.error_mode, 0x8001u);
  EXPECT_TRUE(observed.lock_held);
  EXPECT_FALSE(GuardLock().held());
  // Does two jobs: the return value shows the mode the guard left, and the argument puts back the
  // mode from before the test.
  EXPECT_EQ(Sys().SetErrorMode(before), 0x4u) << "previous mode restored";
}

TEST(GuardedSystemCallTest, CallerFloatingPointStateIsKept) {
  const int before = std::fegetround();
  // Neither the default nor the FE_UPWARD that ObservingCall leaves, so finding it again
  // afterwards proves that the caller's own mode was restored.
  std::fesetround(FE_TOWARDZERO);
  GuardedSystemCall(ObservingCall, 1, DWORD{0});
  EXPECT_EQ(observed.rounding, FE_TONEAREST) << "the call runs with defaults";
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(before);
}

}  // namespace
}  // namespace mkpad
