/*
 * Keeps a per-thread chain of registers linked through outer_, so an error lands in the innermost
 * one and the enclosing one takes over when that scope ends.
 */
#include "support/error_register.h"

#include "support/process.h"

namespace mkpad {

namespace {
// Set by ErrorRegisterScope's constructor and destructor; read by RecordError.
thread_local ErrorRegisterScope* innermost_register = nullptr;
}  // namespace

ErrorRegisterScope::ErrorRegisterScope() : outer_(innermost_register) {
  innermost_register = this;
}

ErrorRegisterScope::~ErrorRegisterScope() { innermost_register = outer_; }

void RecordError(ErrorNumber number, win::DWORD system_error) {
  if (number == 0) number = kInternalFailure;
  // With no scope on this thread the number is dropped, though a fatal one still ends the process.
  if (innermost_register != nullptr) {
    innermost_register->value_ = number;
    innermost_register->system_error_ = system_error;
  }
  if (number >= kFirstFatalError) EndProcessOnFatalError(number, system_error);
}

}  // namespace mkpad
