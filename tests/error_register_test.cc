/*
 * Checks through nested ErrorRegisterScope objects that RecordError changes what the innermost
 * live scope reads, and that fatal numbers end the process instead.
 */
#include "support/error_register.h"

#include <gtest/gtest.h>

#include "pad/pad_content.h"
#include "support/process.h"

namespace mkpad {
namespace {

TEST(ErrorRegisterTest, RecordsTheLastNumberAndZeroAsInternalFailure) {
  ErrorRegisterScope errors;
  EXPECT_EQ(errors.value(), 0);
  // A fresh scope reads 0, so a recorded 0 must turn nonzero or the failure would look like none.
  RecordError(0);
  EXPECT_EQ(errors.value(), kInternalFailure);
  RecordError(240);
  EXPECT_EQ(errors.value(), 240) << "240 is recorded and the run goes on";
  RecordError(61, 112);
  EXPECT_EQ(errors.value(), 61);
  EXPECT_EQ(errors.system_error(), 112u);
}

TEST(ErrorRegisterTest, InnerScopeKeepsItsFailuresToItself) {
  ErrorRegisterScope outer;
  RecordError(52);
  {
    ErrorRegisterScope inner;
    EXPECT_EQ(inner.value(), 0);
    RecordError(7);
    EXPECT_EQ(inner.value(), 7);
  }
  // The 7 went with the inner scope; the earlier 52 is readable again.
  EXPECT_EQ(outer.value(), 52);
  RecordError(70);
  EXPECT_EQ(outer.value(), 70);
}

TEST(ErrorRegisterTest, ContentFailureStaysInsideMakePadContent) {
  ErrorRegisterScope errors;
  const PadContent content = MakePadContent(-5);
  EXPECT_TRUE(content.empty());
  // The caller's register stays 0, so only the empty content tells of the bad size.
  EXPECT_EQ(errors.value(), 0);
}

TEST(ErrorRegisterDeathTest, FatalNumbersEndTheProcessWith255) {
  for (const ErrorNumber number : {241, 242, 255}) {
    // The statement runs in a child process, so the loop outlives each exit.
    EXPECT_EXIT(
        {
          Handles().ErrorHandle = win::GetStdHandle(win::STD_ERROR_HANDLE);
          ErrorRegisterScope errors;
          RecordError(number);
        },
        ::testing::ExitedWithCode(255), "mkpad: fatal error")
        << "number " << int{number};
  }
}

}  // namespace
}  // namespace mkpad
