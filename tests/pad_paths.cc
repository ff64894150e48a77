// Test helper: tells which generator paths this processor offers and which
// one GeneratePad takes, so a run under an emulated processor shows the code
// it really tested. Prints e.g. "generator paths: portable sse2; used: sse2".
// With --names, prints the name of every path, built or not, slowest first,
// one line, for the scripts that go through them all.
#include <cstdio>
#include <cstring>

#include "pad/pad_generator.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--names") == 0) {
    const char* separator = "";
    for (mkpad::PadPath path : mkpad::kAllPadPaths) {
      std::printf("%s%s", separator, mkpad::PadPathName(path));
      separator = " ";
    }
    std::printf("\n");
    return 0;
  }
  std::printf("generator paths:");
  for (mkpad::PadPath path : mkpad::SupportedPadPaths()) {
    std::printf(" %s", mkpad::PadPathName(path));
  }
  std::printf("; used: %s\n", mkpad::PadPathName(mkpad::FastestPadPath()));
  return 0;
}
