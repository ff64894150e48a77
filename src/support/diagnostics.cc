/*
 * Turns a recorded error into one line of text on standard error. The reason is worded from the
 * Win32 code where that code has an entry here, otherwise from the error number's own words, and
 * the codes follow in brackets. The numeric form of ReportFailure builds this reason through
 * DescribeError and hands it to the text form, which does the writing.
 */
#include "support/diagnostics.h"

#include "support/process.h"
#include "support/system_calls.h"

namespace mkpad {

namespace {

// Empty for a code without an entry, 0 included. The views refer to string literals, so they
// outlive the call.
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

}  // namespace

std::string DescribeError(ErrorNumber number, win::DWORD system_error) {
  std::string_view words = DescribeSystemError(system_error);
  // With 52 and no system code the text is "bad channel number (error 52)"; with 70 and
  // ERROR_SHARING_VIOLATION it is "the file is in use by another process (error 70, system error
  // 32)".
  if (words.empty()) words = ErrorNumberWords(number);
  if (words.empty()) words = "error";
  std::string text(words);
  text += " (error ";
  // to_string promotes the 8-bit number to int and gives digits; appending it directly would add a
  // single character.
  text += std::to_string(number);
  if (system_error != 0) {
    text += ", system error ";
    text += std::to_string(system_error);
  }
  text += ')';
  return text;
}

void ReportFailure(std::string_view what, std::string_view why) {
  // Written directly, not guarded: the line also goes out before start-up
  // has freed GuardLock and from inside RecordError's fatal path, and its own
  // failure has nowhere to be recorded.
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
