// console_modes REPORT OUTPUT PROGRAM [ARGUMENT ...]
//
// Runs PROGRAM on a console whose input and output modes have been set to
// known values, waits for it, and writes one line to the file REPORT:
//   exit CODE, input BEFORE -> AFTER, output BEFORE -> AFTER
// with the modes in hexadecimal, so a caller can see whether PROGRAM put the
// console back as it found it. PROGRAM's standard input and standard error are
// the console; its standard output is the console when OUTPUT is "console",
// else the file OUTPUT, created anew.
//
// console_modes --leave-modes changes both modes and ends without putting
// them back: run as PROGRAM, it shows that a change does outlive the program.
#include <cstdio>
#include <string>

#include "platform/win32.h"

#if !defined(_WIN32)
#error "console_modes is a Windows program"
#endif

namespace {

constexpr DWORD kInputModeBefore =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD kOutputModeBefore = ENABLE_PROCESSED_OUTPUT;

struct Console {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
};

HANDLE OpenInheritable(const char* name) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, 0, nullptr);
}

bool OpenConsole(Console& console) {
  AllocConsole();  // fails harmlessly when there is one already
  console.input = OpenInheritable("CONIN$");
  console.output = OpenInheritable("CONOUT$");
  return console.input != INVALID_HANDLE_VALUE &&
         console.output != INVALID_HANDLE_VALUE;
}

std::string ModeText(HANDLE handle) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return "none";
  char text[16];
  std::snprintf(text, sizeof(text), "0x%lX", static_cast<unsigned long>(mode));
  return text;
}

std::string Quoted(const std::string& argument) {
  if (!argument.empty() &&
      argument.find_first_of(" \t\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "console_modes: %s: error %lu\n", what.c_str(),
               static_cast<unsigned long>(GetLastError()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Console console;
  if (argc == 2 && std::string(argv[1]) == "--leave-modes") {
    if (!OpenConsole(console)) return Fail("no console");
    SetConsoleMode(console.input, 0);
    SetConsoleMode(console.output,
                   ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: console_modes REPORT console|OUTPUT PROGRAM "
                 "[ARGUMENT ...]\n");
    return 2;
  }
  const std::string report_name = argv[1];
  const std::string output_name = argv[2];
  if (!OpenConsole(console)) return Fail("no console");
  if (!SetConsoleMode(console.input, kInputModeBefore) ||
      !SetConsoleMode(console.output, kOutputModeBefore)) {
    return Fail("cannot set the console modes");
  }
  const std::string input_before = ModeText(console.input);
  const std::string output_before = ModeText(console.output);

  HANDLE output = console.output;
  if (output_name != "console") {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    output =
        CreateFileA(output_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
      return Fail("cannot create " + output_name);
  }
  std::string command_line;
  for (int i = 3; i < argc; ++i) {
    if (!command_line.empty()) command_line += ' ';
    command_line += Quoted(argv[i]);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = console.input;
  startup.hStdOutput = output;
  startup.hStdError = console.output;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return Fail("cannot start " + command_line);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (output != console.output) CloseHandle(output);

  const std::string line = "exit " + std::to_string(exit_code) + ", input " +
                           input_before + " -> " + ModeText(console.input) +
                           ", output " + output_before + " -> " +
                           ModeText(console.output) + "\r\n";
  const HANDLE report =
      CreateFileA(report_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (report == INVALID_HANDLE_VALUE ||
      !WriteFile(report, line.data(), static_cast<DWORD>(line.size()), &written,
                 nullptr)) {
    return Fail("cannot write " + report_name);
  }
  CloseHandle(report);
  return 0;
}
