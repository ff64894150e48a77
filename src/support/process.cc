#include "support/process.h"

#include <cstdlib>

#include "platform/floating_point.h"
#include "support/diagnostics.h"
#include "support/guard.h"
#include "support/output_channel.h"
#include "support/program_globals.h"
#include "support/system_calls.h"

namespace mkpad {

using namespace win;

namespace {

// The console modes found at start-up, put back at every exit so the user's
// terminal keeps echo and line editing.
struct SavedConsoleModes {
  // The flag tells "nothing saved" from a saved mode of 0, which is itself a valid mode.
  bool has_output_mode = false;
  win::DWORD output_mode = 0;
  bool has_input_mode = false;
  win::DWORD input_mode = 0;
};

StandardHandles standard_handles;
ProcessRecord process_record;
SavedConsoleModes saved_console_modes;

constexpr DWORD kOutputMode =
    ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
constexpr DWORD kInputMode = 0;
constexpr DWORD kDefaultCursorSize = 10;
constexpr int32_t kShowDefault = 10;
constexpr UINT kExitFailure = 255;

void ReadStartupInformation() {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = 0;
  Sys().GetStartupInfoA(&startup);
  // Only these three handles are replaced; ConsoleOutputHandle and the two console flags stay as
  // ConsoleSetup left them.
  if (startup.dwFlags & STARTF_USESTDHANDLES) {
    standard_handles.ErrorHandle = startup.hStdError;
    standard_handles.InputHandle = startup.hStdInput;
    standard_handles.OutputHandle = startup.hStdOutput;
  }
  process_record.ShowValue = (startup.dwFlags & STARTF_USESHOWWINDOW)
                                 ? startup.wShowWindow
                                 : kShowDefault;
}

// Leaves a nonzero cursor size in h.Cursor: from the console handle, else from standard output,
// else a visible cursor of 10 percent of the cell, which is also sent to the console. A reported
// size of 0 counts as no answer.
void CursorCheck() {
  StandardHandles& h = standard_handles;
  if (Sys().GetConsoleCursorInfo(h.ConsoleOutputHandle, &h.Cursor) &&
      h.Cursor.dwSize != 0) {
    return;
  }
  if (Sys().GetConsoleCursorInfo(h.OutputHandle, &h.Cursor) &&
      h.Cursor.dwSize != 0) {
    return;
  }
  h.Cursor.dwSize = kDefaultCursorSize;
  h.Cursor.bVisible = TRUE;
  Sys().SetConsoleCursorInfo(h.ConsoleOutputHandle, &h.Cursor);
}

}  // namespace

StandardHandles& Handles() { return standard_handles; }
ProcessRecord& Process() { return process_record; }

namespace {

// TRUE keeps the default handler, which would end the process, from running on Ctrl+C and
// Ctrl+Break. After a close event Windows ends the process even so. Other events go on to the next
// handler.
BOOL MKPAD_WINAPI ConsoleControlHandler(DWORD ctrl_type) {
  switch (ctrl_type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ConsoleSetup() {
  StandardHandles& h = standard_handles;
  h.ErrorHandle = Sys().GetStdHandle(STD_ERROR_HANDLE);
  // Standard error stands for the console until standard output proves to be one, so that
  // redirected output still leaves a console to set up.
  h.ConsoleOutputHandle = h.ErrorHandle;
  h.InputHandle = Sys().GetStdHandle(STD_INPUT_HANDLE);
  h.OutputHandle = Sys().GetStdHandle(STD_OUTPUT_HANDLE);
  h.ConsoleInputHandle =
      Sys().CreateFileA("CONIN$", GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  h.InputIsConsole = 0;
  h.OutputIsConsole = 0;
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, so its result doubles as the test for
  // redirection.
  if (Sys().GetConsoleMode(h.OutputHandle, &mode)) {
    h.ConsoleOutputHandle = h.OutputHandle;
    h.OutputIsConsole = kAllBitsSet;
    saved_console_modes.has_output_mode = true;
    saved_console_modes.output_mode = mode;
  } else if (Sys().GetConsoleMode(h.ConsoleOutputHandle, &mode)) {
    // Kept only so that the mode can be put back at exit.
    saved_console_modes.has_output_mode = true;
    saved_console_modes.output_mode = mode;
  }
  Sys().SetConsoleMode(h.ConsoleOutputHandle, kOutputMode);
  if (Sys().GetConsoleMode(h.InputHandle, &mode)) {
    h.InputIsConsole = kAllBitsSet;
    saved_console_modes.has_input_mode = true;
    saved_console_modes.input_mode = mode;
  }
  Sys().SetConsoleMode(h.InputHandle, kInputMode);
  Sys().SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
  CursorCheck();
}

// Clearing the record at the end makes a second call do nothing, so more than one exit path may
// call this.
void RestoreConsoleModes() {
  SavedConsoleModes& saved = saved_console_modes;
  if (saved.has_input_mode) {
    Sys().SetConsoleMode(standard_handles.InputHandle, saved.input_mode);
  }
  if (saved.has_output_mode) {
    Sys().SetConsoleMode(standard_handles.ConsoleOutputHandle,
                         saved.output_mode);
  }
  saved = {};
}

namespace {

// False when the thread block cannot be had: the process must end with 255.
bool CreateMainThreadBlock() {
  constexpr size_t kThreadBlockSize = 256;
  process_record.TlsIndex = Sys().TlsAlloc();
  if (process_record.TlsIndex == TLS_OUT_OF_INDEXES) return false;
  void* block = Sys().TlsGetValue(process_record.TlsIndex);
  if (block == nullptr) {
    // GPTR gives zeroed memory, so the block starts as 256 zero bytes.
    block = Sys().GlobalAlloc(GPTR, kThreadBlockSize);
    if (block == nullptr) return false;
    Sys().TlsSetValue(process_record.TlsIndex, block);
  }
  process_record.MainThreadBlock = block;
  return true;
}

// Must run before the main routine, which sets PadSeed: a later call would wipe the seed.
void ResetRunTimeState() {
  PadSeed = 0;
  ResetChannelList();
  GuardLock().Reset();
  platform::LoadProcessFloatingPointSetting();
}

void ProcessShutdown() {
  RestoreConsoleModes();
  if (standard_handles.ConsoleInputHandle != nullptr) {
    Sys().CloseHandle(standard_handles.ConsoleInputHandle);
  }
  // The block goes before the slot that points to it, and the slot before its index.
  Sys().GlobalFree(process_record.MainThreadBlock);
  process_record.MainThreadBlock = nullptr;
  Sys().TlsSetValue(process_record.TlsIndex, nullptr);
  Sys().TlsFree(process_record.TlsIndex);
  Sys().CoUninitialize();
}

}  // namespace

void ProcessEntry(FindCommandTailFunction find_command_tail,
                  MainRoutineFunction main_routine) {
  Sys().CoInitialize(nullptr);
  ConsoleSetup();
  // GetVersionExA fails unless the size field is set first.
  process_record.VersionRecord.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  Sys().GetVersionExA(&process_record.VersionRecord);
  ReadStartupInformation();
  process_record.CommandTail = find_command_tail(Sys().GetCommandLineA());
  process_record.InstanceHandle = Sys().GetModuleHandleA(nullptr);
  if (!CreateMainThreadBlock()) {
    // ProcessShutdown works on a thread block, so this path puts the modes back and balances
    // CoInitialize itself.
    RestoreConsoleModes();
    ReportFailure("cannot start", "no thread-local storage or memory for it");
    Sys().CoUninitialize();
    Sys().ExitProcess(kExitFailure);
  }
  ResetRunTimeState();
  const int32_t result =
      main_routine(process_record.InstanceHandle, nullptr,
                   process_record.CommandTail, process_record.ShowValue);
  ProcessShutdown();
  // A negative result wraps: -1 becomes exit code 0xFFFFFFFF.
  Sys().ExitProcess(static_cast<UINT>(result));
  std::abort();  // not reached: ExitProcess does not return
}

void EndProcessOnFatalError(ErrorNumber number, DWORD system_error) {
  ReportFailure("fatal error", number, system_error);
  RestoreConsoleModes();
  Sys().ExitProcess(kExitFailure);
  std::abort();  // not reached: ExitProcess does not return
}

}  // namespace mkpad
