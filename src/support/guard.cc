#include "support/guard.h"

#include <array>

namespace mkpad {

namespace {

// Error numbers for Win32 codes 0 to 39.
constexpr std::array<ErrorNumber, 40> kErrorNumberBySystemCode = {
    0,   75, 53, 76, 67, 70, 51, 241, 7,  241,  // 0-9
    241, 51, 51, 51, 7,  68, 75, 74,  53, 70,   // 10-19
    68,  71, 51, 72, 51, 72, 72, 72,  72, 72,   // 20-29
    72,  72, 70, 70, 72, 72, 70, 75,  62, 61,   // 30-39
};

}  // namespace

ErrorNumber MapSystemError(win::DWORD code) {
  if (code < kErrorNumberBySystemCode.size()) {
    return kErrorNumberBySystemCode[code];
  }
  if (code == 112) return kDiskFull;
  if (code == 87) return kInvalidArgument;
  return 75;
}

SpinLock& GuardLock() {
  static SpinLock lock;
  return lock;
}

}  // namespace mkpad
