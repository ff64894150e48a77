// padfill's command line: `padfill [--size N] [DIR]`, --help, --version.
#ifndef MKPAD_FILL_PADFILL_CLI_H_
#define MKPAD_FILL_PADFILL_CLI_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace mkpad {

// A pad size: whole bytes in decimal, or with K, M or G after them (times
// 2^10, 2^20, 2^30), from kSmallestFillPadSize to kLargestFillPadSize.
std::optional<uint64_t> ParsePadSize(std::string_view text);

// Runs padfill with `argv` (argv[0] the program), the progress line going to
// `err` when `err_columns` names a terminal's width. The exit code.
int RunPadFill(int argc, char** argv, std::ostream& out, std::ostream& err,
               std::optional<size_t> err_columns);

}  // namespace mkpad

#endif  // MKPAD_FILL_PADFILL_CLI_H_
