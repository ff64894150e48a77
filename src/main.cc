#include "platform/win32.h"
#include "run/main_routine.h"
#include "run/size_argument.h"
#include "support/process.h"

int main(int argc, char** argv) {
  mkpad::win::StartPlatform(argc, argv);
  mkpad::ProcessEntry(mkpad::FindCommandTail, mkpad::MainRoutine);
}
