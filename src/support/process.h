// Process start-up and shutdown: the standard handles, the console, the
// control handler, the command tail and the main thread's block, then one
// call of MainRoutine, whose result becomes the exit code.
#ifndef MKPAD_SUPPORT_PROCESS_H_
#define MKPAD_SUPPORT_PROCESS_H_

#include <cstdint>

#include "platform/win32.h"
#include "support/error_register.h"

namespace mkpad {

inline constexpr win::DWORD kAllBitsSet = 0xFFFFFFFFu;

struct StandardHandles {
  win::HANDLE ErrorHandle = nullptr;
  win::HANDLE InputHandle = nullptr;
  win::HANDLE OutputHandle = nullptr;
  win::HANDLE ConsoleOutputHandle = nullptr;
  win::HANDLE ConsoleInputHandle = nullptr;
  win::DWORD OutputIsConsole = 0;
  win::DWORD InputIsConsole = 0;
  win::CONSOLE_CURSOR_INFO Cursor{};
};

struct ProcessRecord {
  // Found at start-up and kept for the life of the process; CopyCommandTail
  // reads it here, as MainRoutine leaves its own tail argument unused.
  const char* CommandTail = "";
  int32_t ShowValue = 0;
  win::HINSTANCE InstanceHandle = nullptr;
  win::DWORD TlsIndex = 0;
  void* MainThreadBlock = nullptr;
  win::OSVERSIONINFOA VersionRecord{};
};

StandardHandles& Handles();
ProcessRecord& Process();

// The signature start-up calls; the run flow provides it.
using MainRoutineFunction = int32_t (*)(win::HINSTANCE instance,
                                        win::HINSTANCE previous,
                                        const char* command_tail,
                                        int32_t show_value);

// Finds the command tail in the command line; the size reader provides it.
using FindCommandTailFunction = const char* (*)(const char* command_line);

// Runs the whole process and ends it; never returns.
[[noreturn]] void ProcessEntry(FindCommandTailFunction find_command_tail,
                               MainRoutineFunction main_routine);

// The console's part of start-up and shutdown, apart for tests.
void ConsoleSetup();
void RestoreConsoleModes();

// The end of the process after a fatal error number: a line on standard
// error, the console put back, exit code 255.
[[noreturn]] void EndProcessOnFatalError(ErrorNumber number,
                                         win::DWORD system_error);

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_PROCESS_H_
