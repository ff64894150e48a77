#include "platform/check_input.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <system_error>
#include <thread>

namespace mkpad {

// The C run-time opens standard input in text mode, which drops carriage
// returns and stops at a byte 26.
std::FILE* BinaryStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  return stdin;
}

std::optional<std::filesystem::path> StandardInputFile() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER position{};
  if (input == INVALID_HANDLE_VALUE || input == nullptr ||
      GetFileType(input) != FILE_TYPE_DISK ||
      !SetFilePointerEx(input, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
      position.QuadPart != 0) {
    return std::nullopt;
  }
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetFinalPathNameByHandleW(input, path, MAX_PATH + 1,
                                                 FILE_NAME_NORMALIZED);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return std::filesystem::path(path);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

size_t StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) {
    return 0;
  }
  return static_cast<size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
}

// Windows has no file system of files made as they are read.
bool SizeIsNominal(const std::filesystem::path&) { return false; }

// Measured on Linux alone.
bool ServesReadsInOrder(const std::filesystem::path&) { return false; }

unsigned ProcessorsAvailable() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::popcount(process_mask));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// Windows has no call that drops one file's cached pages. Opening the file
// without buffering is the nearest: the cache manager then writes the file's
// dirty pages back and purges its cached ones (unless a mapping holds them).
bool DropCachedPages(const std::filesystem::path& path, std::string& why) {
  // Opening a named pipe would connect to it, and a device is not cached.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return true;
  }
  const HANDLE file = CreateFileW(
      path.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
  }
  CloseHandle(file);
  return true;
}

}  // namespace mkpad
