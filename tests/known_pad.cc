// Test helper: runs the whole of mkpad (start-up, size reader, run flow,
// output channel, shutdown) with the tick count that gives SEED, so that
// "pad.txt" is the pad of a known seed made by the program's own write path.
// Built for Linux and for Windows.
//
// usage: known_pad SEED [SIZE]   (SEED in any C base; SIZE as mkpad reads
//                                 it, none for the default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pad/forced_pad_path.h"
#include "pad/pad_seed.h"
#include "platform/win32.h"
#include "run/main_routine.h"
#include "run/size_argument.h"
#include "support/process.h"
#include "support/system_calls.h"

namespace {

mkpad::win::DWORD tick_count = 0;
std::string command_line = "mkpad";

mkpad::win::DWORD MKPAD_WINAPI KnownTickCount() { return tick_count; }
mkpad::win::LPSTR MKPAD_WINAPI KnownCommandLine() {
  return command_line.data();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: known_pad SEED [SIZE]\n", stderr);
    return 2;
  }
  tick_count = mkpad::TickCountFromSeed(
      static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)));
  if (argc == 3) command_line = command_line + " " + argv[2];
  if (!mkpad::UsePadPathFromEnvironment()) return EXIT_FAILURE;
  mkpad::win::StartPlatform(argc, argv);
  mkpad::Sys().GetTickCount = KnownTickCount;
  mkpad::Sys().GetCommandLineA = KnownCommandLine;
  mkpad::ProcessEntry(mkpad::FindCommandTail, mkpad::MainRoutine);
}
