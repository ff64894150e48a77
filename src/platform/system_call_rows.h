// One row per system call the program makes. Everything that lists the calls
// is made from these rows: the Windows declarations (win32.h), the
// system-call table and its defaults (support/system_calls.h), the fault
// runner's failures and the classes of the fault loop (tests/fault/), and the
// functions the Windows build is checked to import (tests/wine/).
//
// X(NAME, DLL, FAILS, FAILURE VALUE, WHY)
//   NAME           the Win32 function
//   DLL            the DLL it comes from on Windows, without ".dll"
//   FAILS          kFails: it fails by returning FAILURE VALUE and setting the
//                  last error, and the fault runner fails it that way;
//                  kFailsOwnWay: its failure is more than that, and the fault
//                  runner has a failure of its own for it;
//                  kNeverFails: it has no failure the program could see
//   FAILURE VALUE  what it returns when it fails; empty when it never fails
//                  or has no one value
//   WHY            why it can fail, or why it cannot
//
// This file holds the rows alone and includes nothing, so that a build step
// can read them with the preprocessor.
#ifndef MKPAD_PLATFORM_SYSTEM_CALL_ROWS_H_
#define MKPAD_PLATFORM_SYSTEM_CALL_ROWS_H_

// clang-format off
#define MKPAD_SYSTEM_CALLS(X)                                                   \
  X(GetStdHandle, kernel32, kFails, INVALID_HANDLE_VALUE,                      \
    "a standard handle may be missing")                                        \
  X(CreateFileA, kernel32, kFails, INVALID_HANDLE_VALUE,                       \
    "opening pad.txt or the console can be refused")                           \
  X(GetConsoleMode, kernel32, kFails, FALSE,                                   \
    "a handle may be no console")                                              \
  X(SetConsoleMode, kernel32, kFails, FALSE,                                   \
    "a handle may be no console")                                              \
  X(SetConsoleCtrlHandler, kernel32, kFails, FALSE,                            \
    "the handler may not be taken")                                            \
  X(GetConsoleCursorInfo, kernel32, kFails, FALSE,                             \
    "a handle may be no console")                                              \
  X(SetConsoleCursorInfo, kernel32, kFails, FALSE,                             \
    "a handle may be no console")                                              \
  X(GetVersionExA, kernel32, kFails, FALSE,                                    \
    "the record may be refused")                                               \
  X(GetStartupInfoA, kernel32, kNeverFails, ,                                  \
    "returns nothing, so no failure can be seen")                              \
  X(GetCommandLineA, kernel32, kNeverFails, ,                                  \
    "has no failure value")                                                    \
  X(GetModuleHandleA, kernel32, kFails, HMODULE{nullptr},                      \
    "the module may not be found")                                             \
  X(TlsAlloc, kernel32, kFails, TLS_OUT_OF_INDEXES,                            \
    "thread-local storage may run out")                                        \
  X(TlsGetValue, kernel32, kFails, LPVOID{nullptr},                            \
    "the slot may be bad")                                                     \
  X(TlsSetValue, kernel32, kFails, FALSE,                                      \
    "the slot may be bad")                                                     \
  X(TlsFree, kernel32, kFails, FALSE,                                          \
    "the slot may be bad")                                                     \
  X(GlobalAlloc, kernel32, kFails, HGLOBAL{nullptr},                           \
    "memory may run out")                                                      \
  X(GlobalFree, kernel32, kFailsOwnWay, ,                                      \
    "a failed free returns the block, still allocated")                        \
  X(CloseHandle, kernel32, kFails, FALSE,                                      \
    "closing may fail, and for pad.txt lose what was written")                 \
  X(ExitProcess, kernel32, kNeverFails, ,                                      \
    "does not return, so cannot fail")                                         \
  X(SetErrorMode, kernel32, kNeverFails, ,                                     \
    "has no failure value")                                                    \
  X(SetLastError, kernel32, kNeverFails, ,                                     \
    "the guard's own plumbing, with no failure of its own to report")          \
  X(GetLastError, kernel32, kNeverFails, ,                                     \
    "the guard's own plumbing, with no failure of its own to report")          \
  X(GetFileType, kernel32, kFails, FILE_TYPE_UNKNOWN,                          \
    "the handle may be bad")                                                   \
  X(SetFilePointer, kernel32, kFails, INVALID_SET_FILE_POINTER,                \
    "the file may not be positioned")                                          \
  X(SetEndOfFile, kernel32, kFails, FALSE,                                     \
    "emptying or cutting pad.txt may fail")                                    \
  X(WriteFile, kernel32, kFailsOwnWay, FALSE,                                  \
    "a write may fail having written nothing, or be cut short")                \
  X(GetTickCount, kernel32, kNeverFails, ,                                     \
    "has no failure value; the fault runner fixes it to know the content")     \
  X(CoInitialize, ole32, kFails, E_FAIL,                                       \
    "the library may not start")                                               \
  X(CoUninitialize, ole32, kNeverFails, ,                                      \
    "returns nothing, so no failure can be seen")                              \
  X(SysAllocStringByteLen, oleaut32, kFails, BSTR{nullptr},                    \
    "memory may run out")                                                      \
  X(SysFreeString, oleaut32, kNeverFails, ,                                    \
    "returns nothing, so no failure can be seen")
// clang-format on

#endif  // MKPAD_PLATFORM_SYSTEM_CALL_ROWS_H_
