#include <iostream>
#include <optional>

#include "fill/fill_run.h"
#include "fill/padfill_cli.h"
#include "pad/forced_pad_path.h"
#include "platform/check_input.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  // A path that cannot be used is a usage error, like an unknown option.
  if (!mkpad::UsePadPathFromEnvironment()) return mkpad::kFillTrouble;
  // The progress line goes to standard error, on a terminal only; standard
  // output keeps the report alone.
  std::optional<size_t> columns;
  if (mkpad::StandardErrorIsTerminal()) {
    columns = mkpad::StandardErrorColumns();
  }
  return mkpad::RunPadFill(argc, argv, std::cout, std::cerr, columns);
}
