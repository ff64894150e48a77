// Process services: the command line, the tick count, thread-local storage,
// global memory, the error mode and the end of the process.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/stand_in.h"

// LeakSanitizer's check, present only in a sanitizer build: the check it
// makes at exit never runs after _exit, so ExitProcess runs it first.
extern "C" [[gnu::weak]] void __lsan_do_leak_check();

namespace mkpad::win {

namespace {

// The command line as Windows would pass it: the program name in double
// quotes, then the arguments joined by single spaces.
std::string command_line = "\"mkpad\"";

constexpr size_t kTlsSlots = 64;
std::array<std::atomic<bool>, kTlsSlots> tls_in_use{};
thread_local std::array<void*, kTlsSlots> tls_values{};

std::atomic<UINT> error_mode{0};

int module_marker;

}  // namespace

void StartPlatform(int argc, char** argv) {
  std::string line = "\"";
  if (argc > 0 && argv[0] != nullptr) {
    for (const char* c = argv[0]; *c != '\0'; ++c) {
      if (*c != '"') line += *c;  // a quote would end the name early
    }
  }
  line += '"';
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  command_line = std::move(line);
  // A write to a pipe with no reader, or past the file-size limit, must fail
  // like any other write (EPIPE, EFBIG), not end the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

LPSTR GetCommandLineA() { return command_line.data(); }

DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u +
                                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(milliseconds);
}

BOOL GetVersionExA(OSVERSIONINFOA* version_information) {
  if (version_information == nullptr ||
      version_information->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  version_information->dwMajorVersion = 0;
  version_information->dwMinorVersion = 0;
  version_information->dwBuildNumber = 0;
  version_information->dwPlatformId = 0;
  version_information->szCSDVersion[0] = '\0';
  return TRUE;
}

void GetStartupInfoA(STARTUPINFOA* startup_info) {
  const DWORD size = startup_info->cb;
  std::memset(startup_info, 0, sizeof(*startup_info));
  startup_info->cb = size;
}

HMODULE GetModuleHandleA(LPCSTR module_name) {
  if (module_name != nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return &module_marker;
}

DWORD TlsAlloc() {
  for (size_t i = 0; i < kTlsSlots; ++i) {
    bool expected = false;
    if (tls_in_use[i].compare_exchange_strong(expected, true)) {
      tls_values[i] = nullptr;
      return static_cast<DWORD>(i);
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD tls_index) {
  if (tls_index >= kTlsSlots || !tls_in_use[tls_index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return tls_values[tls_index];
}

BOOL TlsSetValue(DWORD tls_index, LPVOID value) {
  if (tls_index >= kTlsSlots || !tls_in_use[tls_index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  tls_values[tls_index] = value;
  return TRUE;
}

BOOL TlsFree(DWORD tls_index) {
  if (tls_index >= kTlsSlots || !tls_in_use[tls_index].exchange(false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* memory = (flags & GPTR) == GPTR ? std::calloc(1, bytes ? bytes : 1)
                                        : std::malloc(bytes ? bytes : 1);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::free(memory);
  return nullptr;
}

UINT SetErrorMode(UINT mode) { return error_mode.exchange(mode); }

void ExitProcess(UINT exit_code) {
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  _exit(static_cast<int>(exit_code & 0xFF));
}

}  // namespace mkpad::win
