#include "test_labels.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mkpad::fixtures {
namespace {

std::map<std::string, std::vector<std::string>>& Registry() {
  static std::map<std::string, std::vector<std::string>> registry;
  return registry;
}

std::vector<::testing::TestEventListener*>& Checks() {
  static std::vector<::testing::TestEventListener*> checks;
  return checks;
}

// SUITE.NAME of PREFIX/SUITE.NAME/PARAMETER (or of a typed test's
// SUITE/N.NAME).
std::string BaseName(const ::testing::TestInfo& test) {
  std::string_view suite = test.test_suite_name();
  std::string_view name = test.name();
  if (test.value_param() != nullptr) {
    suite = suite.substr(suite.rfind('/') + 1);
    name = name.substr(0, name.find('/'));
  } else if (test.type_param() != nullptr) {
    suite = suite.substr(0, suite.find('/'));
  }
  return std::string(suite) + "." + std::string(name);
}

}  // namespace

bool AddTestLabels(std::string test,
                   std::initializer_list<const char*> labels) {
  auto& kept = Registry()[std::move(test)];
  kept.insert(kept.end(), labels.begin(), labels.end());
  return true;
}

bool HasTestLabel(const ::testing::TestInfo& test, const char* label) {
  for (const std::string& key :
       {BaseName(test),
        std::string(test.test_suite_name()) + "." + test.name()}) {
    const auto found = Registry().find(key);
    if (found != Registry().end() &&
        std::ranges::find(found->second, label) != found->second.end()) {
      return true;
    }
  }
  return false;
}

bool AddTestCheck(::testing::TestEventListener* check) {
  Checks().push_back(check);
  return true;
}

void InstallTestChecks() {
  auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer =
      listeners.Release(listeners.default_result_printer());
  for (auto* check : Checks()) listeners.Append(check);
  Checks().clear();
  if (printer != nullptr) listeners.Append(printer);
}

int WriteTestLabelsIfAsked(int argc, char** argv) {
  constexpr std::string_view kFlag = "--mkpad_test_labels=";
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(kFlag)) file = argument.substr(kFlag.size());
  }
  if (file.empty()) return -1;

  std::ofstream out(file);
  std::set<std::string> used;
  const auto& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const auto& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const auto& test = *suite.GetTestInfo(j);
      const std::string full_name =
          std::string(test.test_suite_name()) + "." + test.name();
      std::set<std::string> labels;
      for (const std::string& key : {BaseName(test), full_name}) {
        const auto found = Registry().find(key);
        if (found == Registry().end()) continue;
        used.insert(key);
        labels.insert(found->second.begin(), found->second.end());
      }
      if (labels.empty()) continue;
      out << full_name << ' ';
      const char* separator = "";
      for (const std::string& label : labels) {
        out << separator << label;
        separator = ";";
      }
      out << '\n';
    }
  }
  int status = out.flush() ? 0 : 1;
  for (const auto& [key, labels] : Registry()) {
    if (used.contains(key)) continue;
    std::cerr << argv[0] << ": test labels: no test named " << key << "\n";
    status = 1;
  }
  if (!out)
    std::cerr << argv[0] << ": test labels: cannot write " << file << "\n";
  return status;
}

}  // namespace mkpad::fixtures
