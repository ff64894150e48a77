#include "platform/floating_point.h"

namespace mkpad::platform {

namespace {
constexpr unsigned short kProcessControlWord = 0x133F;
constexpr unsigned kSseMaskedNearest = 0x1F80;
}  // namespace

void LoadProcessFloatingPointSetting() {
#if defined(__i386__) || defined(__x86_64__)
  const unsigned short control_word = kProcessControlWord;
  __asm__ volatile("fldcw %0" : : "m"(control_word));
#if defined(__SSE__)
  const unsigned mxcsr = kSseMaskedNearest;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
#else
  std::fesetround(FE_TONEAREST);
#endif
}

unsigned ReadX87ControlWord() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned short control_word = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control_word));
  return control_word;
#else
  return 0;
#endif
}

}  // namespace mkpad::platform
