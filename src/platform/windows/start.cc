#include "platform/win32.h"

namespace mkpad::win {

// Windows has already set up the process and keeps the command line itself.
void StartPlatform(int /*argc*/, char** /*argv*/) {}

}  // namespace mkpad::win
