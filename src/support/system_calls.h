// Every system call the program makes goes through this table, so that tests
// can replace an entry to make a call fail with a chosen last-error code,
// return a short count or report another kind of file, and then restore it.
#ifndef MKPAD_SUPPORT_SYSTEM_CALLS_H_
#define MKPAD_SUPPORT_SYSTEM_CALLS_H_

#include "platform/system_call_rows.h"
#include "platform/win32.h"

namespace mkpad {

// How a row of platform/system_call_rows.h fails (its FAILS column).
enum class SystemCallFailure { kFails, kFailsOwnWay, kNeverFails };

// One entry for each row of platform/system_call_rows.h.
struct SystemCalls {
#define MKPAD_DECLARE_ENTRY(name, ...) decltype(&win::name) name;
  MKPAD_SYSTEM_CALLS(MKPAD_DECLARE_ENTRY)
#undef MKPAD_DECLARE_ENTRY
};

// The real calls.
const SystemCalls& DefaultSystemCalls();

// The calls in force; tests may change entries.
SystemCalls& Sys();

// Restores the table as it was when the scope began. Not thread-safe, nor is
// the table: tests change it while no other thread calls through it.
class ScopedSystemCalls {
 public:
  ScopedSystemCalls() : saved_(Sys()) {}
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;
  ~ScopedSystemCalls() { Sys() = saved_; }

 private:
  SystemCalls saved_;
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_SYSTEM_CALLS_H_
