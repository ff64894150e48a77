// Console calls on terminals. The console modes live in this process only:
// the terminal's own settings are never changed, so no run, however it ends
// and however many share the terminal, can leave it without echo or line
// editing. Nothing in the program reads the console, and the keys that input
// mode 0 would turn into plain input (Ctrl+C, Ctrl+\) arrive as signals that
// the control handlers swallow. Control events arrive as signals: SIGINT is
// Ctrl+C, SIGQUIT Ctrl+Break, SIGHUP the console being closed, SIGTERM a
// shutdown.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/posix/stand_in.h"

namespace mkpad::win {

using posix::DescriptorFromHandle;

namespace {

// One console per process, as on Windows; its modes start as a console's
// usual ones.
std::atomic<DWORD> input_mode{ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                              ENABLE_ECHO_INPUT};
std::atomic<DWORD> output_mode{ENABLE_PROCESSED_OUTPUT |
                               ENABLE_WRAP_AT_EOL_OUTPUT};

bool IsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

// A terminal descriptor is console input when it was opened for reading
// only or is standard input; otherwise it stands for a screen buffer.
bool IsConsoleInput(int fd) {
  if (fd == STDIN_FILENO) return true;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

constexpr size_t kMaxHandlers = 8;
std::array<std::atomic<PHANDLER_ROUTINE>, kMaxHandlers> handlers{};
std::atomic<bool> signals_installed{false};

DWORD EventForSignal(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return CTRL_C_EVENT;
    case SIGQUIT:
      return CTRL_BREAK_EVENT;
    case SIGHUP:
      return CTRL_CLOSE_EVENT;
    default:
      return CTRL_SHUTDOWN_EVENT;
  }
}

[[noreturn]] void DieOfSignal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

void OnControlSignal(int signal_number) {
  const int saved_errno = errno;
  const DWORD event = EventForSignal(signal_number);
  // Newest handler first, as Windows calls them.
  for (size_t i = kMaxHandlers; i-- > 0;) {
    const PHANDLER_ROUTINE handler = handlers[i].load();
    if (handler != nullptr && handler(event)) {
      // A handled close event still ends the process once the handler
      // returns; the others are swallowed.
      if (event == CTRL_CLOSE_EVENT) DieOfSignal(signal_number);
      errno = saved_errno;
      return;
    }
  }
  DieOfSignal(signal_number);
}

void InstallSignalHandlers() {
  if (signals_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = OnControlSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

HANDLE GetStdHandle(DWORD std_handle) {
  int fd = -1;
  if (std_handle == STD_INPUT_HANDLE) fd = STDIN_FILENO;
  if (std_handle == STD_OUTPUT_HANDLE) fd = STDOUT_FILENO;
  if (std_handle == STD_ERROR_HANDLE) fd = STDERR_FILENO;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  // A closed standard descriptor is no handle at all.
  if (fcntl(fd, F_GETFD) < 0) return nullptr;
  return posix::HandleFromDescriptor(fd);
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  const int fd = DescriptorFromHandle(console);
  if (!IsTerminal(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *mode = IsConsoleInput(fd) ? input_mode.load() : output_mode.load();
  return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
  const int fd = DescriptorFromHandle(console);
  if (!IsTerminal(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  (IsConsoleInput(fd) ? input_mode : output_mode).store(mode);
  return TRUE;
}

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler_routine, BOOL add) {
  if (handler_routine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InstallSignalHandlers();
  for (auto& slot : handlers) {
    PHANDLER_ROUTINE expected = add ? nullptr : handler_routine;
    if (slot.compare_exchange_strong(expected,
                                     add ? handler_routine : nullptr)) {
      return TRUE;
    }
  }
  SetLastError(add ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL GetConsoleCursorInfo(HANDLE console, CONSOLE_CURSOR_INFO* info) {
  const int fd = DescriptorFromHandle(console);
  if (!IsTerminal(fd) || IsConsoleInput(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A terminal does not tell its cursor shape; report the usual one.
  info->dwSize = 25;
  info->bVisible = TRUE;
  return TRUE;
}

BOOL SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) {
  const int fd = DescriptorFromHandle(console);
  if (!IsTerminal(fd) || IsConsoleInput(fd) || info->dwSize == 0 ||
      info->dwSize > 100) {
    SetLastError(IsTerminal(fd) ? ERROR_INVALID_PARAMETER
                                : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace mkpad::win
