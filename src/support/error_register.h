// Failures are recorded, never thrown: an operation that fails hands its
// error number to RecordError and returns normally. Each routine activation
// that wants its own record holds an ErrorRegisterScope.
#ifndef MKPAD_SUPPORT_ERROR_REGISTER_H_
#define MKPAD_SUPPORT_ERROR_REGISTER_H_

#include "platform/win32.h"
#include "support/error_numbers.h"

namespace mkpad {

// The register of one routine activation: 0 at entry, then the last number
// recorded while it was the innermost. Scopes nest per thread.
// Held by MainRoutine (which alone reads it), MakePadContent and tests; written
// through RecordError by CopyCommandTail, MakePadContent, OpenOutputChannel,
// WriteChannel, CloseChannel, DecimalText, TrimLeadingSpaces, JoinTexts,
// WriteStandardOutput and WriteLineEnd. Not thread-safe: a scope is its
// thread's.
class ErrorRegisterScope {
 public:
  ErrorRegisterScope();
  ErrorRegisterScope(const ErrorRegisterScope&) = delete;
  ErrorRegisterScope& operator=(const ErrorRegisterScope&) = delete;
  ~ErrorRegisterScope();

  ErrorNumber value() const { return value_; }
  // The Win32 code behind the last number, 0 when it did not come from one.
  win::DWORD system_error() const { return system_error_; }
  void Clear() {
    value_ = 0;
    system_error_ = 0;
  }

 private:
  friend void RecordError(ErrorNumber, win::DWORD);

  ErrorNumber value_ = 0;
  win::DWORD system_error_ = 0;
  ErrorRegisterScope* outer_;
};

// Records `number` (0 counts as 51) in the innermost register. A number of
// 241 or above ends the process at once with exit code 255.
void RecordError(ErrorNumber number, win::DWORD system_error = 0);

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_ERROR_REGISTER_H_
