// Test helper: tells which generator paths this processor offers and which
// one GeneratePad takes, so a run under an emulated processor shows the code
// it really tested. Prints e.g. "generator paths: portable sse2; used: sse2".
#include <cstdio>

#include "pad/pad_generator.h"

int main() {
  std::printf("generator paths:");
  for (mkpad::PadPath path : mkpad::SupportedPadPaths()) {
    std::printf(" %s", mkpad::PadPathName(path));
  }
  std::printf("; used: %s\n", mkpad::PadPathName(mkpad::FastestPadPath()));
  return 0;
}
