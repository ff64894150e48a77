// The process's floating-point setting and the save area that keeps a
// caller's floating-point state away from the system functions it calls.
#ifndef MKPAD_PLATFORM_FLOATING_POINT_H_
#define MKPAD_PLATFORM_FLOATING_POINT_H_

#include <cfenv>
#include <cstdint>

namespace mkpad::platform {

// Loads the process setting: every exception masked, 64-bit significand
// (x87 control word 0x133F), rounding to nearest with ties to even; the SSE
// unit, where the processor has one, likewise masked and rounding to nearest.
void LoadProcessFloatingPointSetting();

// Saves the complete floating-point state and leaves the unit in its initial
// state until Restore: on x86 the whole x87 state (control, status and tag
// words and the register stack) and, where the processor has SSE, MXCSR.
//
// The x86 paths do not go through <cfenv>: mingw-w64's fegetenv keeps MXCSR
// in padding that its fesetenv then overwrites, so a restore there leaves
// MXCSR as the callee left it, and fesetenv(FE_DFL_ENV) resets only the x87.
class FloatingPointSaveArea {
 public:
  void SaveAndReset();
  void Restore() const;

 private:
#if defined(__i386__) || defined(__x86_64__)
  // The FNSAVE image: 108 bytes in 32-bit protected-mode format, which is
  // also what FNSAVE stores in 64-bit mode.
  struct X87State {
    unsigned char bytes[108];
  };
  X87State x87_{};
  uint32_t mxcsr_ = 0;
#else
  std::fenv_t saved_{};
#endif
};

// The x87 control word now in force, as the processor stores it: bit 6 is
// reserved and reads as 1, so the process setting 0x133F reads 0x137F.
// 0 where there is no x87 unit.
unsigned ReadX87ControlWord();

// MXCSR now in force; 0 where the processor has no SSE unit.
unsigned ReadSseControlStatus();

}  // namespace mkpad::platform

#endif  // MKPAD_PLATFORM_FLOATING_POINT_H_
