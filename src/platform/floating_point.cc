#include "platform/floating_point.h"

namespace mkpad::platform {

namespace {

#if defined(__i386__) || defined(__x86_64__)

constexpr unsigned short kProcessControlWord = 0x133F;
// All six SSE exceptions masked, their flags clear, rounding to nearest,
// denormals kept: the state a thread starts with.
constexpr uint32_t kSseMaskedNearest = 0x1F80;

// Every x86-64 processor has SSE; a 32-bit build may meet one without it,
// where LDMXCSR would fault.
bool HasSse() {
#if defined(__x86_64__) || defined(__SSE__)
  return true;
#else
  static const bool has_sse = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse") != 0;
  }();
  return has_sse;
#endif
}

uint32_t ReadMxcsr() {
  uint32_t mxcsr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  return mxcsr;
}

void LoadMxcsr(uint32_t mxcsr) {
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

#endif

}  // namespace

#if defined(__i386__) || defined(__x86_64__)

void LoadProcessFloatingPointSetting() {
  const unsigned short control_word = kProcessControlWord;
  __asm__ volatile("fldcw %0" : : "m"(control_word));
  if (HasSse()) LoadMxcsr(kSseMaskedNearest);
}

void FloatingPointSaveArea::SaveAndReset() {
  // FNSAVE stores the x87 state and then initialises the unit, as FNINIT
  // does: control word 0x037F, status word 0, every register empty.
  __asm__ volatile("fnsave %0" : "=m"(x87_));
  if (HasSse()) {
    mxcsr_ = ReadMxcsr();
    LoadMxcsr(kSseMaskedNearest);
  }
}

void FloatingPointSaveArea::Restore() const {
  __asm__ volatile("frstor %0" : : "m"(x87_));
  if (HasSse()) LoadMxcsr(mxcsr_);
}

unsigned ReadX87ControlWord() {
  unsigned short control_word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control_word));
  return control_word;
}

unsigned ReadSseControlStatus() { return HasSse() ? ReadMxcsr() : 0; }

#else  // no x87

void LoadProcessFloatingPointSetting() { std::fesetround(FE_TONEAREST); }

void FloatingPointSaveArea::SaveAndReset() {
  std::fegetenv(&saved_);
  std::fesetenv(FE_DFL_ENV);
}

void FloatingPointSaveArea::Restore() const { std::fesetenv(&saved_); }

unsigned ReadX87ControlWord() { return 0; }

unsigned ReadSseControlStatus() { return 0; }

#endif

}  // namespace mkpad::platform
