#include "support/guard.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "tests/scripted_system.h"

namespace mkpad {
namespace {

using namespace win;

TEST(MapSystemErrorTest, TableForCodesBelowForty) {
  constexpr ErrorNumber kExpected[40] = {
      0,  75, 53, 76, 67, 70, 51, 241, 7,  241, 241, 51, 51, 51,
      7,  68, 75, 74, 53, 70, 68, 71,  51, 72,  51,  72, 72, 72,
      72, 72, 72, 72, 70, 70, 72, 72,  70, 75,  62,  61};
  for (DWORD code = 0; code < 40; ++code) {
    EXPECT_EQ(MapSystemError(code), kExpected[code]) << "code " << code;
  }
}

TEST(MapSystemErrorTest, RulesForCodesFromForty) {
  const struct {
    DWORD code;
    ErrorNumber number;
  } kCases[] = {{40, 75}, {87, 5},   {112, 61}, {183, 75},
                {32, 70}, {109, 75}, {232, 75}, {0xFFFFFFFFu, 75}};
  for (const auto& c : kCases) {
    EXPECT_EQ(MapSystemError(c.code), c.number) << "code " << c.code;
  }
}

TEST(MapSystemErrorTest, OnlyCodesSevenNineAndTenAreFatal) {
  for (DWORD code = 0; code < 300; ++code) {
    const bool fatal = MapSystemError(code) >= kFirstFatalError;
    EXPECT_EQ(fatal, code == 7 || code == 9 || code == 10) << "code " << code;
  }
}

// What a guarded function saw while it ran.
struct Observed {
  UINT error_mode = 0;
  DWORD last_error_on_entry = 1;
  bool lock_held = false;
  int rounding = -1;
};
Observed observed;

int MKPAD_WINAPI ObservingCall(int result, DWORD leave_error) {
  observed.error_mode = Sys().SetErrorMode(0);
  Sys().SetErrorMode(observed.error_mode);
  observed.last_error_on_entry = Sys().GetLastError();
  observed.lock_held = GuardLock().held();
  observed.rounding = std::fegetround();
  std::fesetround(FE_UPWARD);  // a careless system function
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
  EXPECT_EQ(Sys().SetErrorMode(before), 0x4u) << "previous mode restored";
}

TEST(GuardedSystemCallTest, CallerFloatingPointStateIsKept) {
  const int before = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  GuardedSystemCall(ObservingCall, 1, DWORD{0});
  EXPECT_EQ(observed.rounding, FE_TONEAREST) << "the call runs with defaults";
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(before);
}

}  // namespace
}  // namespace mkpad
