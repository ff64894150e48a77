// The process's floating-point setting and the save area that keeps a
// caller's floating-point state away from the system functions it calls.
#ifndef MKPAD_PLATFORM_FLOATING_POINT_H_
#define MKPAD_PLATFORM_FLOATING_POINT_H_

#include <cfenv>

namespace mkpad::platform {

// Loads the process setting: every exception masked, 64-bit significand
// (x87 control word 0x133F), rounding to nearest with ties to even; the SSE
// unit, where there is one, likewise masked and rounding to nearest.
void LoadProcessFloatingPointSetting();

// Saves the complete floating-point environment and leaves the default one
// in force until Restore. The x87 register stack is empty across any call,
// so the environment (control, status and tag words, MXCSR) is the whole
// state a callee can change.
class FloatingPointSaveArea {
 public:
  void SaveAndReset() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  void Restore() const { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_{};
};

// The x87 control word now in force; 0 where there is no x87 unit.
unsigned ReadX87ControlWord();

}  // namespace mkpad::platform

#endif  // MKPAD_PLATFORM_FLOATING_POINT_H_
