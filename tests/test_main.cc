// The main of the GoogleTest programs: the generator path is chosen as in
// every program that makes pads, so that tests/run_forced_paths.sh runs
// these tests on each path in turn.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pad/forced_pad_path.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!mkpad::UsePadPathFromEnvironment()) return EXIT_FAILURE;
  return RUN_ALL_TESTS();
}
