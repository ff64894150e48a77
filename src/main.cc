#include <cstdlib>

#include "pad/forced_pad_path.h"
#include "platform/win32.h"
#include "run/main_routine.h"
#include "run/size_argument.h"
#include "support/process.h"

int main(int argc, char** argv) {
  // First, so that a refused path leaves the console and pad.txt untouched.
  if (!mkpad::UsePadPathFromEnvironment()) return EXIT_FAILURE;
  mkpad::win::StartPlatform(argc, argv);
  mkpad::ProcessEntry(mkpad::FindCommandTail, mkpad::MainRoutine);
}
