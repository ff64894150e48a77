#include "support/diagnostics.h"

#include "support/process.h"
#include "support/system_calls.h"

namespace mkpad {

namespace {

std::string_view DescribeSystemError(win::DWORD code) {
  using namespace win;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "file not found";
    case ERROR_PATH_NOT_FOUND:
      return "path not found";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "too many open files";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_INVALID_HANDLE:
      return "invalid handle (closed or missing)";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "not enough memory";
    case ERROR_WRITE_PROTECT:
      return "the medium is write-protected";
    case ERROR_SHARING_VIOLATION:
      return "the file is in use by another process";
    case ERROR_LOCK_VIOLATION:
      return "part of the file is locked by another process";
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return "disk full";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "broken pipe (the reader has gone)";
    case ERROR_FILE_TOO_LARGE:
      return "file too large";
    case ERROR_IO_DEVICE:
      return "input/output error";
    default:
      return {};
  }
}

std::string_view DescribeErrorNumber(ErrorNumber number) {
  switch (number) {
    case 5:
      return "invalid argument";
    case 7:
      return "out of memory";
    case 51:
      return "internal failure";
    case 52:
      return "bad channel number";
    case 53:
      return "file not found";
    case 55:
      return "channel already open";
    case 57:
      return "device input/output failure";
    case 61:
      return "disk full";
    case 62:
      return "end of file";
    case 64:
      return "bad file name";
    case 67:
      return "too many files";
    case 68:
      return "device unavailable";
    case 70:
      return "access denied";
    case 71:
      return "drive not ready";
    case 72:
      return "disk media failure";
    case 74:
      return "not the same device";
    case 75:
      return "path or file access failure";
    case 76:
      return "path not found";
    case 241:
      return "system memory failure";
    case 242:
      return "channel list damaged";
    default:
      return "error";
  }
}

}  // namespace

std::string DescribeError(ErrorNumber number, win::DWORD system_error) {
  std::string_view words = DescribeSystemError(system_error);
  if (words.empty()) words = DescribeErrorNumber(number);
  std::string text(words);
  text += " (error ";
  text += std::to_string(number);
  if (system_error != 0) {
    text += ", system error ";
    text += std::to_string(system_error);
  }
  text += ')';
  return text;
}

void ReportFailure(std::string_view what, std::string_view why) {
  std::string line = "mkpad: ";
  line += what;
  line += ": ";
  line += why;
  line += win::kNativeLineEnd;
  win::DWORD written = 0;
  Sys().WriteFile(Handles().ErrorHandle, line.data(),
                  static_cast<win::DWORD>(line.size()), &written, nullptr);
}

void ReportFailure(std::string_view what, ErrorNumber number,
                   win::DWORD system_error) {
  ReportFailure(what, DescribeError(number, system_error));
}

}  // namespace mkpad
