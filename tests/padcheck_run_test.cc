#include "check/padcheck_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "pad_fixtures.h"
#include "scratch_dir.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using fixtures::Pad;

class RunPadCheckTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name,
                    const std::vector<uint8_t>& bytes) {
    const auto path = dir_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    return RunPadCheck(arguments, out_, err_);
  }

  fixtures::ScratchDir scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(RunPadCheckTest, ExitCodeIsTheWorstOfTheFiles) {
  auto damaged = Pad(1, 100);
  damaged[50] ^= 1;
  const std::string intact = Write("intact", Pad(5, 100));
  const std::string intact2 = Write("intact2", Pad(6, 100));
  const std::string bad = Write("bad", damaged);
  const std::string noise = Write("noise", std::vector<uint8_t>(100, 255));
  const std::string empty = Write("empty", {});
  const std::string short_pad = Write("short", Pad(7, 3));
  const std::string zeros = Write("zeros", std::vector<uint8_t>(100, 0));
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();

  struct Case {
    std::vector<std::string> files;
    int exit_code;
  };
  const Case cases[] = {
      {{intact}, 0},      {{intact, intact2}, 0},
      {{intact, bad}, 1}, {{noise, intact}, 1},
      {{empty}, 1},       {{short_pad}, 1},
      {{zeros}, 1},       {{intact, zeros, intact2}, 1},
      {{missing}, 2},     {{bad, directory, intact}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    EXPECT_EQ(Run(c.files), c.exit_code);
  }
}
MKPAD_TEST_LABELS(RunPadCheckTest, ExitCodeIsTheWorstOfTheFiles, "threads");

TEST_F(RunPadCheckTest, EachNameTakesOneLine) {
  // Names that would start a line of their own, or steer the terminal.
  const std::string forged = "pad.txt: intact, 100 bytes\nx";
  const std::string escape = "\033[2Kpad.txt";
  Write(forged, Pad(5, 100));
  Write(escape, std::vector<uint8_t>(100, 255));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const int exit_code = Run({forged, escape, "gone\n"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(exit_code, 2);
  // The summary names the first damage as the file's line does.
  const std::string out = out_.str();
  const size_t speed = out.rfind("speed: ");
  EXPECT_EQ(
      out.substr(0, speed),
      "'pad.txt: intact, 100 bytes'$'\\n''x': intact, 100 bytes, seed "
      "0x00000005 or 0x80000006, tick count 4211081215 or 4194303871\n"
      "$'\\033''[2Kpad.txt': not a pad file\n"
      "\n"
      "summary: 3 files, 1 intact, 0 damaged, 0 zero-filled, 1 not pads, "
      "1 lost\n"
      "checked: 200 bytes (0.00 GiB)\n"
      "intact: 100 bytes (0.00 GiB)\n"
      "differ: 0 bytes (0.00 GiB), 0 zeros, 0 ones, 0 shifted, 0 foreign, "
      "0 flipped, 0 other\n"
      "not pads: 100 bytes (0.00 GiB)\n"
      "lost: 1 file, 1 No such file or directory\n"
      "first damage: 100 bytes (0.00 GiB) before it, offset 0 in "
      "$'\\033''[2Kpad.txt'\n");
  EXPECT_TRUE(std::regex_match(
      out.substr(speed),
      std::regex(R"(speed: \d+ bytes/s \(\d+\.\d\d MiB/s\), 200 bytes in )"
                 R"(\d+\.\d\d s\n)")))
      << out;
  EXPECT_EQ(err_.str(), "padcheck: 'gone'$'\\n': No such file or directory\n");
}
MKPAD_TEST_LABELS(RunPadCheckTest, EachNameTakesOneLine, "threads");

TEST_F(RunPadCheckTest, HelpAndVersionGoToStandardOutput) {
  // A missing file would give exit code 2, so 0 shows that the name after --help is not opened.
  EXPECT_EQ(Run({"--help", "ignored"}), 0);
  EXPECT_EQ(out_.str().rfind(
                "usage: padcheck [--map] [--seed S] [--size N] [--summary] "
                "[--uncached]\n                [FILE ...]\n",
                0),
            0u);
  EXPECT_NE(out_.str().find("  --version "), std::string::npos);
  EXPECT_EQ(err_.str(), "");

  EXPECT_EQ(Run({"--version", "ignored"}), 0);
  EXPECT_TRUE(std::regex_match(
      out_.str(), std::regex(R"(padcheck \(mkpad\) \d+\.\d+\.\d+\n)")))
      << out_.str();
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
}  // namespace mkpad
