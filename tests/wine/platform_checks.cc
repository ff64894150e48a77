// Checks of the Windows builds that only the real API can answer: the
// floating-point state around a guarded call (x87 and SSE), and what the
// guard reports for real system calls. Prints one line per check and
// "N passed, M failed"; the exit code is 1 when any check failed.
#include <cstdio>
#include <string>

#include "platform/floating_point.h"
#include "platform/win32.h"
#include "support/guard.h"

#if !defined(_WIN32)
#error "platform_checks is a Windows program"
#endif

namespace mkpad {
namespace {

using platform::ReadSseControlStatus;
using platform::ReadX87ControlWord;

// The control word bits that mean something: bit 6 is reserved and reads
// back as 1 whatever was loaded, so 0x133F reads back as 0x137F.
constexpr unsigned kControlWordBits = 0x1F3F;

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  ++(ok ? passed : failed);
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%04X", value);
  return text;
}

void LoadControlWord(unsigned short control_word) {
  __asm__ volatile("fldcw %0" : : "m"(control_word));
}

void LoadMxcsr(unsigned mxcsr) {
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

unsigned ReadX87StatusWord() {
  unsigned short status = 0;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status;
}

// What the guarded function found, and what it leaves behind.
struct Careless {
  unsigned control_word_seen = 0;
  unsigned mxcsr_seen = 0;
} careless;

// Stands for a system function that changes the floating-point state and
// does not put it back: exception flags raised on the x87, rounding upwards
// and a 24-bit significand, and on the SSE unit rounding upwards,
// flush-to-zero and every flag set. Exceptions stay masked, so nothing traps.
BOOL WINAPI CarelessCall(DWORD leave_error) {
  careless.control_word_seen = ReadX87ControlWord();
  careless.mxcsr_seen = ReadSseControlStatus();
  volatile long double one = 1.0L;
  volatile long double three = 3.0L;
  volatile long double third = one / three;  // inexact
  (void)third;
  LoadControlWord(0x087F);
  LoadMxcsr(0x1F80 | 0x4000 | 0x8000 | 0x003F);
  SetLastError(leave_error);
  return TRUE;
}

void FloatingPointAroundGuardedCalls() {
  // Control word and MXCSR a caller may have: the process setting, rounding
  // toward zero on both units, and 53-bit precision with flush-to-zero.
  const struct {
    unsigned short control_word;
    unsigned mxcsr;
  } kCallerStates[] = {{0x133F, 0x1F80}, {0x0C7F, 0x7F80}, {0x027F, 0x9FC0}};
  for (const auto& state : kCallerStates) {
    LoadControlWord(state.control_word);
    LoadMxcsr(state.mxcsr);
    __asm__ volatile("fnclex");
    const unsigned control_word_before = ReadX87ControlWord();
    const unsigned status_before = ReadX87StatusWord();
    const auto guarded = GuardedSystemCall(CarelessCall, DWORD{0});
    const unsigned control_word = ReadX87ControlWord();
    const unsigned mxcsr = ReadSseControlStatus();
    const unsigned status = ReadX87StatusWord();
    const std::string caller =
        " (caller " + Hex(state.control_word) + "/" + Hex(state.mxcsr) + ")";
    Check(guarded.result == TRUE && !guarded.failed,
          "careless call ran and cleared no error" + caller);
    Check((careless.control_word_seen & kControlWordBits) == 0x033F,
          "callee starts from the initial x87 control word 0x037F, saw " +
              Hex(careless.control_word_seen) + caller);
    Check(careless.mxcsr_seen == 0x1F80,
          "callee starts from MXCSR 0x1F80, saw " + Hex(careless.mxcsr_seen) +
              caller);
    Check(control_word == control_word_before,
          "x87 control word restored, got " + Hex(control_word) + caller);
    Check(mxcsr == state.mxcsr, "MXCSR restored, got " + Hex(mxcsr) + caller);
    Check(status == status_before,
          "x87 status word restored, got " + Hex(status) + caller);
  }
}

void ProcessSettingLoads() {
  LoadControlWord(0x0C7F);
  LoadMxcsr(0x7F80 | 0x003F);
  platform::LoadProcessFloatingPointSetting();
  Check((ReadX87ControlWord() & kControlWordBits) == 0x133F,
        "process setting loads x87 control word 0x133F, got " +
            Hex(ReadX87ControlWord()));
  Check(
      ReadSseControlStatus() == 0x1F80,
      "process setting loads MXCSR 0x1F80, got " + Hex(ReadSseControlStatus()));
}

void GuardAroundRealCalls() {
  const UINT mode_before = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  DWORD written = 0;
  const auto wrote = GuardedSystemCall(WriteFile, INVALID_HANDLE_VALUE, "x",
                                       DWORD{1}, &written, nullptr);
  Check(wrote.result == FALSE && wrote.failed && wrote.system_error == 6 &&
            wrote.error == 51,
        "WriteFile on an invalid handle: error 51 from system error 6, got " +
            std::to_string(wrote.error) + " from " +
            std::to_string(wrote.system_error));
  Check(SetErrorMode(mode_before) == SEM_NOGPFAULTERRORBOX,
        "the caller's error mode is back after the guarded call");

  // OPEN_ALWAYS on an existing file gives a handle and leaves
  // ERROR_ALREADY_EXISTS: the guard flags it and the caller goes by the
  // handle.
  const char* const kName = "platform_checks.tmp";
  for (const bool exists : {false, true}) {
    const auto created = GuardedSystemCall(
        CreateFileA, kName, DWORD{GENERIC_WRITE}, DWORD{0},
        static_cast<SECURITY_ATTRIBUTES*>(nullptr), DWORD{OPEN_ALWAYS},
        DWORD{FILE_ATTRIBUTE_NORMAL}, HANDLE{nullptr});
    const bool opened = created.result != INVALID_HANDLE_VALUE;
    if (opened) CloseHandle(created.result);
    Check(opened && created.failed == exists &&
              created.system_error == (exists ? 183u : 0u) &&
              created.error == (exists ? 75 : 0),
          std::string("CreateFileA OPEN_ALWAYS on ") +
              (exists ? "an existing" : "a new") +
              " file: handle, system error " +
              std::to_string(created.system_error));
  }
  DeleteFileA(kName);
}

}  // namespace
}  // namespace mkpad

int main() {
  mkpad::FloatingPointAroundGuardedCalls();
  mkpad::ProcessSettingLoads();
  mkpad::GuardAroundRealCalls();
  std::printf("%d passed, %d failed\n", mkpad::passed, mkpad::failed);
  return mkpad::failed == 0 ? 0 : 1;
}
