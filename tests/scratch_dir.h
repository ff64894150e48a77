// The scratch folder of one test: made with mkdtemp under TMPDIR (else
// /tmp), named after the running test, and removed with all it holds when
// the object goes. Tests run at once, by one program or by many (ctest -j,
// two builds side by side), never share one.
#ifndef MKPAD_TESTS_SCRATCH_DIR_H_
#define MKPAD_TESTS_SCRATCH_DIR_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mkpad::fixtures {

class ScratchDir {
 public:
  ScratchDir() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path parent =
        tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    std::string name_template =
        (parent / ("mkpad-" + TestName() + "-XXXXXX")).string();
    if (mkdtemp(name_template.data()) == nullptr) {
      throw std::runtime_error("mkdtemp " + name_template + ": " +
                               std::strerror(errno));
    }
    path_ = name_template;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }

 private:
  // Suite.Name of the running test, one path element (a parameterized
  // test's '/' made '_'), short enough for any file system.
  static std::string TestName() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test == nullptr ? std::string("test")
                                       : std::string(test->test_suite_name()) +
                                             "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name.substr(0, 120);
  }

  std::filesystem::path path_;
};

}  // namespace mkpad::fixtures

#endif  // MKPAD_TESTS_SCRATCH_DIR_H_
