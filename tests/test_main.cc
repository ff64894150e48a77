// The main of the GoogleTest programs: the generator path is chosen as in
// every program that makes pads, so that tests/run_forced_paths.sh runs
// these tests on each path in turn. --mkpad_test_labels=FILE writes the
// tests' labels instead of running them (test_labels.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "pad/forced_pad_path.h"
#include "test_labels.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int labels_written =
      mkpad::fixtures::WriteTestLabelsIfAsked(argc, argv);
  if (labels_written >= 0) return labels_written;
  mkpad::fixtures::InstallTestChecks();
  if (!mkpad::UsePadPathFromEnvironment()) return EXIT_FAILURE;
  return RUN_ALL_TESTS();
}
