/*
 * Asks ChoosePadPath about the environment's value and stores the path only without a refusal,
 * since refused choices carry one too.
 */
#include "pad/forced_pad_path.h"

#include <cstdio>
#include <cstdlib>

#include "pad/pad_generator.h"

namespace mkpad {

bool UsePadPathFromEnvironment() {
  const PadPathChoice choice =
      ChoosePadPath(std::getenv(kForcedPadPathVariable));
  if (!choice.refusal.empty()) {
    std::fprintf(stderr, "%s\n", choice.refusal.c_str());
    return false;
  }
  UsePadPath(choice.path);
  return true;
}

}  // namespace mkpad
