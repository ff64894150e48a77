// Every file and standard-output call goes through GuardedSystemCall: one
// call at a time, with the system's error boxes off, the caller's
// floating-point state kept out of it, and the last-error code turned into
// an error number.
#ifndef MKPAD_SUPPORT_GUARD_H_
#define MKPAD_SUPPORT_GUARD_H_

#include <mutex>
#include <utility>

#include "platform/floating_point.h"
#include "support/error_register.h"
#include "support/spin_lock.h"
#include "support/system_calls.h"

namespace mkpad {

// The error number for a Win32 last-error code.
ErrorNumber MapSystemError(win::DWORD code);

template <typename Result>
struct GuardedResult {
  Result result;  // the function's own result, unchanged
  // Set when the last-error code was nonzero after the call, whatever the
  // result says; callers decide which of the two they go by.
  bool failed = false;
  ErrorNumber error = 0;
  win::DWORD system_error = 0;
};

// Held across every guarded call; start-up frees it.
SpinLock& GuardLock();

template <typename Function, typename... Args>
auto GuardedSystemCall(Function function, Args&&... args)
    -> GuardedResult<decltype(function(std::forward<Args>(args)...))> {
  using namespace win;
  constexpr UINT kNoErrorBoxes =
      SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  GuardedResult<decltype(function(std::forward<Args>(args)...))> guarded{};
  platform::FloatingPointSaveArea floating_point;
  DWORD code = 0;
  {
    std::lock_guard hold(GuardLock());
    floating_point.SaveAndReset();
    const UINT previous_mode = Sys().SetErrorMode(kNoErrorBoxes);
    Sys().SetLastError(0);
    guarded.result = function(std::forward<Args>(args)...);
    floating_point.Restore();
    code = Sys().GetLastError();
    Sys().SetErrorMode(previous_mode);
  }
  if (code != 0) {
    guarded.failed = true;
    guarded.error = MapSystemError(code);
    guarded.system_error = code;
  }
  return guarded;
}

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_GUARD_H_
