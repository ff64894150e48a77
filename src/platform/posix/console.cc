// Console calls on terminals. Input modes map onto the terminal's canonical
// mode, echo and signal keys; whatever is changed is put back at exit. Control
// events arrive as signals: SIGINT is Ctrl+C, SIGQUIT Ctrl+Break, SIGHUP the
// console being closed, SIGTERM a shutdown.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "platform/posix/stand_in.h"

namespace mkpad::win {

using posix::DescriptorFromHandle;
using posix::FailWithErrno;

namespace {

// The terminal as it was before the first change, kept for RestoreTerminal.
struct SavedTerminal {
  std::atomic<bool> saved{false};
  int fd = -1;
  termios settings{};
};
SavedTerminal saved_terminal;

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

// Changing a terminal from a background job would stop the process.
bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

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
  posix::RestoreTerminal();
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

namespace posix {

void RestoreTerminal() {
  if (saved_terminal.saved.exchange(false)) {
    tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.settings);
  }
}

}  // namespace posix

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
  if (!IsConsoleInput(fd)) {
    *mode = output_mode.load();
    return TRUE;
  }
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return FailWithErrno(FALSE);
  DWORD input_mode = 0;
  if (settings.c_lflag & ISIG) input_mode |= ENABLE_PROCESSED_INPUT;
  if (settings.c_lflag & ICANON) input_mode |= ENABLE_LINE_INPUT;
  if (settings.c_lflag & ECHO) input_mode |= ENABLE_ECHO_INPUT;
  *mode = input_mode;
  return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
  const int fd = DescriptorFromHandle(console);
  if (!IsTerminal(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsConsoleInput(fd)) {
    // Output processing stays the terminal's own; the mode is only kept.
    output_mode.store(mode);
    return TRUE;
  }
  if (!InForeground(fd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return FailWithErrno(FALSE);
  if (!saved_terminal.saved.load()) {
    saved_terminal.fd = fd;
    saved_terminal.settings = settings;
    saved_terminal.saved.store(true);
  }
  auto set_flag = [&settings](tcflag_t flag, bool on) {
    settings.c_lflag =
        on ? (settings.c_lflag | flag) : (settings.c_lflag & ~flag);
  };
  set_flag(ISIG, mode & ENABLE_PROCESSED_INPUT);
  set_flag(ICANON, mode & ENABLE_LINE_INPUT);
  set_flag(ECHO, mode & ENABLE_ECHO_INPUT);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) return FailWithErrno(FALSE);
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
