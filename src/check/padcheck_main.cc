#include <iostream>
#include <string>
#include <vector>

#include "check/padcheck_run.h"
#include "pad/forced_pad_path.h"
#include "platform/check_input.h"

int main(int argc, char** argv) {
  // A path that cannot be used is a usage error, like an unknown option.
  if (!mkpad::UsePadPathFromEnvironment()) return mkpad::kTrouble;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return mkpad::RunPadCheck(arguments, std::cout, std::cerr,
                            mkpad::StandardErrorIsTerminal());
}
