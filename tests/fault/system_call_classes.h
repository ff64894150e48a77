// Whether the fault loop fails each entry of the system-call table, and why.
// Every entry is named here exactly once (fault_loop_test checks it against
// MKPAD_SYSTEM_CALLS), and fault_runner's failure values must agree with
// `failable`, so a call added to the table cannot escape the loop unseen.
#ifndef MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_
#define MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_

#include <optional>
#include <string_view>

#include "support/system_calls.h"

namespace mkpad::testing {

struct SystemCallClass {
  std::string_view name;
  bool failable;
  // How a failure shows, or why the call never fails.
  std::string_view reason;
};

inline constexpr SystemCallClass kSystemCallClasses[] = {
    {"GetStdHandle", true, "returns INVALID_HANDLE_VALUE"},
    {"CreateFileA", true, "returns INVALID_HANDLE_VALUE"},
    {"GetConsoleMode", true, "returns FALSE"},
    {"SetConsoleMode", true, "returns FALSE"},
    {"SetConsoleCtrlHandler", true, "returns FALSE"},
    {"GetConsoleCursorInfo", true, "returns FALSE"},
    {"SetConsoleCursorInfo", true, "returns FALSE"},
    {"GetVersionExA", true, "returns FALSE"},
    {"GetStartupInfoA", false, "returns nothing, so no failure can be seen"},
    {"GetCommandLineA", false, "has no failure value"},
    {"GetModuleHandleA", true, "returns a null module"},
    {"TlsAlloc", true, "returns TLS_OUT_OF_INDEXES"},
    {"TlsGetValue", true, "returns null"},
    {"TlsSetValue", true, "returns FALSE"},
    {"TlsFree", true, "returns FALSE"},
    {"GlobalAlloc", true, "returns null"},
    {"GlobalFree", true, "returns the block, still allocated"},
    {"CloseHandle", true, "returns FALSE"},
    {"ExitProcess", false, "does not return, so cannot fail"},
    {"SetErrorMode", false, "has no failure value"},
    {"SetLastError", false,
     "the guard's own plumbing, with no failure of its own to report"},
    {"GetLastError", false,
     "the guard's own plumbing, with no failure of its own to report"},
    {"GetFileType", true, "returns FILE_TYPE_UNKNOWN"},
    {"SetFilePointer", true, "returns INVALID_SET_FILE_POINTER"},
    {"SetEndOfFile", true, "returns FALSE"},
    {"WriteFile", true, "returns FALSE having written nothing, or is short"},
    {"GetTickCount", false,
     "has no failure value; the runner fixes it so that the content is known"},
    {"CoInitialize", true, "returns E_FAIL"},
    {"CoUninitialize", false, "returns nothing, so no failure can be seen"},
    {"SysAllocStringByteLen", true, "returns null"},
    {"SysFreeString", false, "returns nothing, so no failure can be seen"},
};

// The entries of the system-call table, by name, in its order.
inline constexpr std::string_view kSystemCallNames[] = {
#define MKPAD_ENTRY_NAME_STRING(name) #name,
    MKPAD_SYSTEM_CALLS(MKPAD_ENTRY_NAME_STRING)
#undef MKPAD_ENTRY_NAME_STRING
};

// Whether the class of `name` calls it failable; empty when it has no class.
// A value, not a pointer into the table: under AddressSanitizer GCC cannot
// compare the addresses of globals in a constant expression.
constexpr std::optional<bool> FailableByClass(std::string_view name) {
  for (const SystemCallClass& entry : kSystemCallClasses) {
    if (entry.name == name) return entry.failable;
  }
  return std::nullopt;
}

}  // namespace mkpad::testing

#endif  // MKPAD_TESTS_FAULT_SYSTEM_CALL_CLASSES_H_
