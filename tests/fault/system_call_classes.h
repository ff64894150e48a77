// Whether the fault loop fails each entry of the system-call table, and why,
// as the rows of platform/system_call_rows.h say. fault_runner fails exactly
// the failable ones, so a call added to the table cannot escape the loop.
#ifndef MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_
#define MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_

#include <string_view>

#include "support/system_calls.h"

namespace mkpad::testing {

struct SystemCallClass {
  std::string_view name;
  std::string_view dll;
  SystemCallFailure failure;
  // The row's failure value as written; empty when it has none.
  std::string_view failure_value;
  // Why it can fail, or why it cannot.
  std::string_view reason;

  constexpr bool failable() const {
    return failure != SystemCallFailure::kNeverFails;
  }
};

// The rows, in the table's order.
inline constexpr SystemCallClass kSystemCallClasses[] = {
#define MKPAD_ROW_CLASS(name, dll, fails, value, why) \
  {#name, #dll, SystemCallFailure::fails, #value, why},
    MKPAD_SYSTEM_CALLS(MKPAD_ROW_CLASS)
#undef MKPAD_ROW_CLASS
};

}  // namespace mkpad::testing

#endif  // MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_
