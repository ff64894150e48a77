#include "fill/padfill_cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fill/fill_run.h"

namespace mkpad {
namespace {

TEST(PadFillCliTest, PadSizes) {
  struct Row {
    const char* text;
    std::optional<uint64_t> size;
  };
  const Row rows[] = {
      {"4096", 4096},
      {"1048576", 1048576},
      {"2147483647", 2147483647},
      {"4K", 4096},
      {"64M", 64u << 20},
      {"1G", 1u << 30},
      {"2097151K", 2147482624},
      {"4095", {}},
      {"3K", {}},
      {"2147483648", {}},
      {"2G", {}},
      {"2048M", {}},
      {"", {}},
      {"K", {}},
      {"-4096", {}},
      {"+4096", {}},
      {"4096 ", {}},
      {"4k", {}},
      {"4KB", {}},
      {"0x1000", {}},
      {"99999999999999999999", {}},
      {"18014398509481984K", {}},  // 2^54 K: would wrap to 0 shifted
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParsePadSize(row.text), row.size) << row.text;
  }
}

// Only lines that end before any folder is touched.
int RunWith(std::vector<std::string> arguments, std::string& out,
            std::string& err) {
  arguments.insert(arguments.begin(), "padfill");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::ostringstream out_stream, err_stream;
  const int code = RunPadFill(static_cast<int>(arguments.size()), argv.data(),
                              out_stream, err_stream, std::nullopt);
  out = out_stream.str();
  err = err_stream.str();
  return code;
}

TEST(PadFillCliTest, HelpVersionAndUsageErrors) {
  struct Row {
    std::vector<std::string> arguments;
    int code;
    std::string err;
  };
  const std::string try_help = "\nTry 'padfill --help'.\n";
  const Row rows[] = {
      {{"--help"}, kFillFull, ""},
      {{"-h"}, kFillFull, ""},
      {{"--version"}, kFillFull, ""},
      {{"--he"}, kFillFull, ""},  // a long option's unique start
      {{"--size"}, kFillTrouble, "padfill: '--size' needs a value" + try_help},
      {{"--size=1"},
       kFillTrouble,
       "padfill: --size '1': not a size from 4096 to 2147483647 bytes" +
           try_help},
      {{"--size", "", "x"},
       kFillTrouble,
       "padfill: --size '': not a size from 4096 to 2147483647 bytes" +
           try_help},
      {{"--colour"},
       kFillTrouble,
       "padfill: unknown option '--colour'" + try_help},
      {{"-hx"}, kFillFull, ""},  // -h comes first and ends the run
      {{"-xh"}, kFillTrouble, "padfill: unknown option '-x'" + try_help},
      {{"a", "b"},
       kFillTrouble,
       "padfill: one folder only: 'b' is one more" + try_help},
      {{"--", "-d", "e"},
       kFillTrouble,
       "padfill: one folder only: 'e' is one more" + try_help},
      {{"a", "--size"},
       kFillTrouble,
       "padfill: one folder only: '--size' is one more" + try_help},
  };
  for (const Row& row : rows) {
    std::string out, err;
    EXPECT_EQ(RunWith(row.arguments, out, err), row.code) << row.arguments[0];
    EXPECT_EQ(err, row.err) << row.arguments[0];
    if (row.code == kFillFull) {
      EXPECT_TRUE(out.starts_with(row.arguments[0] == "--version"
                                      ? "padfill (mkpad) "
                                      : "usage: padfill [--size N] [DIR]\n"))
          << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

}  // namespace
}  // namespace mkpad
