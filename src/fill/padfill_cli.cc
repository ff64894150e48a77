#include "fill/padfill_cli.h"

#include <getopt.h>

#include <charconv>
#include <chrono>
#include <string>

#include "fill/fill_plan.h"
#include "fill/fill_run.h"
#include "mkpad_version.h"

namespace mkpad {
namespace {

constexpr const char* kUsage = "usage: padfill [--size N] [DIR]\n";
constexpr const char* kHelpDetails =
    "Fills the folder DIR (the current folder when none is named) with pad\n"
    "files, 0001.pad, 0002.pad and on, until the drive is full: each holds\n"
    "what mkpad writes for a seed of its own. A record of the fill,\n"
    "padfill.lst, lies beside them. Ctrl+C stops the fill; the same command\n"
    "resumes it after the last whole pad, once it has checked the pads there.\n"
    "\n"
    "  --size N    bytes per pad, from 4096 to 2147483647, or with K, M or G\n"
    "              after the number (2^10, 2^20, 2^30); 1G by default\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "On a terminal a progress line shows on standard error. At the end comes\n"
    "a report on standard output, one 'key: value' line each: fill (how it\n"
    "ended), pads, written, speed and free.\n"
    "\n"
    "Exit status: 0 the drive is full; 1 the fill ended with space left (a\n"
    "write failed: the reason is on standard error); 2 a usage error, a\n"
    "folder that cannot be filled, pads there that are not this fill's, or a\n"
    "report that cannot be written; 3 stopped by Ctrl+C, SIGTERM or SIGHUP.\n";
constexpr const char* kTryHelp = "Try 'padfill --help'.\n";

int UsageError(std::ostream& err, const std::string& what) {
  err << "padfill: " << what << '\n' << kTryHelp << std::flush;
  return kFillTrouble;
}

enum OptionCode { kVersionOption = 256 };

}  // namespace

std::optional<uint64_t> ParsePadSize(std::string_view text) {
  uint64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (end == first || error != std::errc()) return std::nullopt;
  const std::string_view suffix(end, static_cast<size_t>(last - end));
  int shift = 0;
  if (suffix == "K") {
    shift = 10;
  } else if (suffix == "M") {
    shift = 20;
  } else if (suffix == "G") {
    shift = 30;
  } else if (!suffix.empty()) {
    return std::nullopt;
  }
  if (value > (kLargestFillPadSize >> shift)) return std::nullopt;
  value <<= shift;
  if (value < kSmallestFillPadSize) return std::nullopt;
  return value;
}

int RunPadFill(int argc, char** argv, std::ostream& out, std::ostream& err,
               std::optional<size_t> err_columns) {
  static const option kOptions[] = {
      {"size", required_argument, nullptr, 's'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  FillOptions options;
  // Our own messages; and a fresh scan, whoever parsed before.
  opterr = 0;
  optind = 0;
  // "+": options end at the first operand, as POSIX has it.
  int code = 0;
  while ((code = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1) {
    const std::string given = optind > 0 && optind <= argc && argv[optind - 1]
                                  ? argv[optind - 1]
                                  : "";
    switch (code) {
      case 's':
        options.pad_size = ParsePadSize(optarg);
        if (!options.pad_size) {
          return UsageError(err,
                            "--size '" + std::string(optarg) +
                                "': not a size from 4096 to 2147483647 bytes");
        }
        break;
      case 'h':
        return PrintReport(out, err, std::string(kUsage) + kHelpDetails,
                           kFillFull);
      case kVersionOption:
        return PrintReport(
            out, err, "padfill (mkpad) " + std::string(kMkpadVersion) + "\n",
            kFillFull);
      case ':':
        return UsageError(err, "'" + given + "' needs a value");
      default: {
        // A short option is named alone, out of a group such as -xv.
        std::string option = given;
        if (optopt != 0 && !given.starts_with("--")) {
          option = {'-', static_cast<char>(optopt)};
        }
        return UsageError(err, "unknown option '" + option + "'");
      }
    }
  }
  if (argc - optind > 1) {
    return UsageError(err, "one folder only: '" +
                               std::string(argv[optind + 1]) + "' is one more");
  }
  if (optind < argc) options.folder = argv[optind];
  options.progress_columns = err_columns;
  options.tick_count = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
  return RunFill(options, out, err);
}

}  // namespace mkpad
