#include "check/padcheck_run.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "check/byte_source.h"
#include "check/name_quoting.h"
#include "check/pad_check.h"
#include "mkpad_version.h"

namespace mkpad {
namespace {

constexpr const char* kUsage = "usage: padcheck [FILE ...]\n";
constexpr const char* kHelpDetails =
    "Checks that each FILE (pad.txt when none is named) holds what mkpad\n"
    "writes for one seed, and says whether it is intact, damaged, not a\n"
    "pad file or zero-filled.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 every file intact; 1 any damaged, not a pad,\n"
    "zero-filled, empty or too short; 2 a usage error or a file that cannot\n"
    "be read.\n";
constexpr const char* kDefaultFile = "pad.txt";

int ExitCodeFor(PadStatus status) {
  switch (status) {
    case PadStatus::kIntact:
      return kAllIntact;
    case PadStatus::kUnreadable:
      return kTrouble;
    default:
      return kSomeNotIntact;
  }
}

}  // namespace

int RunPadCheck(std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err) {
  std::vector<std::string> files;
  bool options_done = false;
  for (const std::string& argument : arguments) {
    if (options_done || argument.empty() || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help" || argument == "-h") {
      out << kUsage << kHelpDetails << std::flush;
      return out ? kAllIntact : kTrouble;
    } else if (argument == "--version") {
      out << "padcheck (mkpad) " << kMkpadVersion << '\n' << std::flush;
      return out ? kAllIntact : kTrouble;
    } else {
      err << "padcheck: " << QuotedName(argument) << ": unknown option\n"
          << kUsage;
      return kTrouble;
    }
  }
  if (files.empty()) files.push_back(kDefaultFile);

  int exit_code = kAllIntact;
  for (const std::string& name : files) {
    const std::string shown = QuotedName(name);
    PadReport report;
    if (const auto source =
            FileByteSource::Open(std::filesystem::path(name), report.error)) {
      report = CheckPad(*source);
    }
    exit_code = std::max(exit_code, ExitCodeFor(report.status));
    if (report.status == PadStatus::kUnreadable) {
      err << "padcheck: " << shown << ": " << report.error << '\n'
          << std::flush;
      continue;
    }
    // Flushed per file, so each verdict shows as soon as it is known.
    out << DescribePad(shown, report) << '\n' << std::flush;
    if (!out) break;
  }
  if (!out) {
    err << "padcheck: standard output: write error\n";
    return kTrouble;
  }
  return exit_code;
}

}  // namespace mkpad
