// CTest labels of single tests, beyond the labels their program gives all
// of its tests (mkpad_discover_tests in tests/CMakeLists.txt). The test
// program writes them to a file when started with --mkpad_test_labels=FILE,
// after each build; CTest then sets them on the tests it discovered.
//
//   TEST(WalkTest, TwoHalvesMapAsOneWalk) { ... }
//   MKPAD_TEST_LABELS(WalkTest, TwoHalvesMapAsOneWalk, "threads");
//
// A label given for a test that is not there fails the build: at compile
// time for MKPAD_TEST_LABELS, when the file is written for AddTestLabels.
#ifndef MKPAD_TESTS_TEST_LABELS_H_
#define MKPAD_TESTS_TEST_LABELS_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace mkpad::fixtures {

// TEST is SUITE.NAME (every instance of a parameterized test) or a full
// name as --gtest_list_tests gives it (PREFIX/SUITE.NAME/PARAMETER).
// Returns true, for the initializer of a namespace-scope constant.
bool AddTestLabels(std::string test, std::initializer_list<const char*> labels);

// Whether TEST carries LABEL from its source (not its program's labels).
bool HasTestLabel(const ::testing::TestInfo& test, const char* label);

// A listener that checks each test, put ahead of GoogleTest's printer by
// InstallTestChecks, so that its failures show as the test's. Takes it.
// Returns true, for the initializer of a namespace-scope constant.
bool AddTestCheck(::testing::TestEventListener* check);
void InstallTestChecks();

// Handles --mkpad_test_labels=FILE among the arguments: writes one line
// per labelled test, "FULL_NAME LABEL;LABEL", to FILE. Returns the exit
// code when it was given (0, or 1 for labels of a test not there), -1
// when not.
int WriteTestLabelsIfAsked(int argc, char** argv);

}  // namespace mkpad::fixtures

#define MKPAD_TEST_LABELS(suite, name, ...)                      \
  static_assert(sizeof(GTEST_TEST_CLASS_NAME_(suite, name)) > 0, \
                "labels for a test that is not there");          \
  [[maybe_unused]] const bool suite##_##name##_labels =          \
      ::mkpad::fixtures::AddTestLabels(#suite "." #name, {__VA_ARGS__})

#endif  // MKPAD_TESTS_TEST_LABELS_H_
