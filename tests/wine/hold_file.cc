// hold_file NAME: opens NAME for reading and writing with no sharing, says
// "holding" on standard output, and keeps the file open until its standard
// input ends. Exit code 0, or 1 when the file could not be opened.
//
// While it waits, any other Windows process that opens NAME fails with a
// sharing violation, as it would while another program has it in use.
#include <string>

#include "platform/win32.h"

#if !defined(_WIN32)
#error "hold_file is a Windows program"
#endif

namespace {

void Say(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
            static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Say("usage: hold_file NAME\r\n");
    return 2;
  }
  const HANDLE file =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Say("cannot open " + std::string(argv[1]) + ": error " +
        std::to_string(GetLastError()) + "\r\n");
    return 1;
  }
  Say("holding\r\n");
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got,
                  nullptr) &&
         got != 0) {
  }
  CloseHandle(file);
  return 0;
}
