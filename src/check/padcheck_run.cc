#include "check/padcheck_run.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "check/byte_source.h"
#include "check/name_quoting.h"
#include "check/pad_check.h"
#include "check/progress_line.h"
#include "check/report_text.h"
#include "check/summary.h"
#include "mkpad_version.h"
#include "platform/check_input.h"

namespace mkpad {
namespace {

constexpr const char* kUsage =
    "usage: padcheck [--map] [--seed S] [--size N] [--summary] [--uncached]\n"
    "                [FILE ...]\n";
constexpr const char* kHelpDetails =
    "Checks that each FILE (pad.txt when none is named) holds what mkpad\n"
    "writes for one seed, and says whether it is intact, damaged, not a\n"
    "pad file or zero-filled. FILE - is standard input; pipes, devices and\n"
    "files whose size reads 0 are read as streams.\n"
    "\n"
    "  --map       after each verdict, one line per damaged range:\n"
    "              '  OFFSET LENGTH KIND [DETAIL]', where KIND is zeros,\n"
    "              ones, shifted FROM (the pad's own bytes from offset FROM),\n"
    "              foreign SEED (the pad of SEED, from its start), flipped\n"
    "              BITS (a few bits off in each byte) or other\n"
    "  --seed S    the pad's seed (decimal or 0x hex): another seed's pad is\n"
    "              damaged\n"
    "  --size N    the pad's size in bytes: a cut or extended copy is damaged\n"
    "  --summary   end with the summary even for one FILE\n"
    "  --uncached  write back and drop each file's cached pages first (and\n"
    "              after), so that the check reads the device, not the cache\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "After more than one FILE (or with --summary) comes an empty line and\n"
    "a summary, one 'key: value' line each: summary (the files by verdict),\n"
    "checked, intact, differ (by kind), not pads, lost (by reason), first\n"
    "damage (the bytes checked before it, its offset and file, or none) and\n"
    "speed. Sizes are in bytes and GiB (2^30 bytes), rounded down.\n"
    "\n"
    "Exit status: 0 every file intact; 1 any damaged, not a pad,\n"
    "zero-filled, empty or too short; 2 a usage error, a file that cannot\n"
    "be read, or a check that ran out of memory or temporary space.\n";
constexpr const char* kDefaultFile = "pad.txt";

// The map's lines are written this many bytes at a time.
constexpr size_t kMapLinesAtOnce = size_t{64} << 10;

// A whole number in decimal, or in hex after 0x, up to `largest`.
std::optional<uint64_t> ParseNumber(const std::string& text, uint64_t largest) {
  const bool hex =
      text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (first == last || end != last || error != std::errc() || value > largest) {
    return std::nullopt;
  }
  return value;
}

// Where the bytes of a FILE argument come from.
struct Input {
  std::filesystem::path path;  // empty for standard input as a stream
  bool is_stream = false;      // read front to back, once
};

// A regular file of known size is read in place, by offset: a named one, or
// the one standard input ("-") reads. Standard input otherwise, pipes,
// devices, files whose size reads 0 and those of the kernel's file systems
// (/proc, /sys) are read as streams. A name that cannot be examined is
// opened as a file, which tells why it fails.
Input InputNamed(const std::string& name) {
  std::filesystem::path path(name);
  if (name == "-") {
    const auto file = StandardInputFile();
    if (!file) return {.path = {}, .is_stream = true};
    path = *file;
  }
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  const bool sized = std::filesystem::is_regular_file(status) &&
                     std::filesystem::file_size(path, ec) != 0 &&
                     !SizeIsNominal(path);
  const bool in_place = ec || sized || std::filesystem::is_directory(status);
  if (name == "-" && !in_place) return {.path = {}, .is_stream = true};
  return {.path = path, .is_stream = !in_place};
}

// Checks `input`; `uncached`: a file from the device, not the cache.
PadReport CheckInput(const Input& input, const CheckOptions& options,
                     bool uncached, const ProgressReport& progress) {
  PadReport report;
  if (input.path.empty()) {
    StreamByteSource stream(BinaryStandardInput());
    return CheckStream(stream, kStreamWindow, options, progress);
  }
  std::error_code ec;
  // A missing file is told as such below. Only a regular file has pages to
  // drop: opening a FIFO again would wait for a writer that has gone.
  if (uncached && std::filesystem::is_regular_file(input.path, ec)) {
    std::string why;
    if (!DropCachedPages(input.path, why)) {
      report.error = "cannot drop its cached pages: " + why;
      return report;
    }
  }
  if (!input.is_stream) {
    if (const auto source = FileByteSource::Open(input.path, report.error)) {
      report = CheckPad(*source, options, progress);
      // A verdict on bytes that changed while they were read is on no file.
      if (report.status != PadStatus::kUnreadable && !source->KeptItsSize()) {
        report = PadReport{};
        report.size = source->size();
        report.error = source->error();
      }
    }
    return report;
  }
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(input.path.string().c_str(), "rb"), &std::fclose);
  if (!file) {
    report.error = errno != 0 ? std::generic_category().message(errno)
                              : "cannot be opened";
    return report;
  }
  StreamByteSource stream(file.get());
  return CheckStream(stream, kStreamWindow, options, progress);
}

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

// What the command line asks for.
struct Command {
  std::vector<std::string> files;
  CheckOptions options;
  bool uncached = false;
  bool summary_always = false;
};

// Parses `arguments` into `command`; an exit code when the run ends here
// (help, version, a usage error).
std::optional<int> ParseArguments(std::span<const std::string> arguments,
                                  std::ostream& out, std::ostream& err,
                                  Command& command) {
  bool options_done = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_done || argument.size() < 2 || argument[0] != '-') {
      command.files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--map") {
      command.options.keep_map = true;
    } else if (argument == "--uncached") {
      command.uncached = true;
    } else if (argument == "--summary") {
      command.summary_always = true;
    } else if (argument == "--seed" || argument == "--size") {
      const bool seed = argument == "--seed";
      const auto value =
          i + 1 < arguments.size()
              ? ParseNumber(arguments[i + 1], seed ? UINT32_MAX : UINT64_MAX)
              : std::nullopt;
      if (!value) {
        err << "padcheck: " << argument << " needs "
            << (seed ? "a 32-bit seed" : "a size in bytes") << '\n'
            << kUsage;
        return kTrouble;
      }
      ++i;
      if (seed) {
        command.options.seed = static_cast<uint32_t>(*value);
      } else {
        command.options.size = *value;
      }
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
  if (command.files.empty()) command.files.push_back(kDefaultFile);
  return std::nullopt;
}

// Checks the file `name`, shown as `shown`, with a progress line on `err`
// when it is a terminal. Running out of memory is a report, not an abort.
PadReport CheckOne(const std::string& name, const std::string& shown,
                   const Command& command, std::ostream& err,
                   bool err_is_terminal) {
  PadReport report;
  const Input input = InputNamed(name);
  if (command.uncached && input.is_stream) {
    err << "padcheck: " << shown << ": --uncached: a stream has no pages "
        << "to drop, and is read as it comes\n"
        << std::flush;
  }
  {
    std::optional<ProgressLine> line;
    if (err_is_terminal) line.emplace(err, shown);
    try {
      report = CheckInput(input, command.options, command.uncached,
                          [&](uint64_t done, uint64_t total) {
                            if (line) line->Update(done, total);
                          });
    } catch (const std::bad_alloc&) {
      report = PadReport{};
      report.error = "out of memory";
    } catch (const std::system_error& error) {
      // A helper thread that cannot be started, say.
      report = PadReport{};
      report.error = error.what();
    }
  }
  std::error_code ec;
  if (command.uncached && !input.is_stream &&
      std::filesystem::is_regular_file(input.path, ec)) {
    // Left uncached, so that the next check reads the device too.
    std::string ignored;
    DropCachedPages(input.path, ignored);
  }
  return report;
}

// The verdict line and the map's lines, written a block at a time. False
// when the map cannot be kept or read back.
bool PrintReport(const std::string& shown, const PadReport& report,
                 std::ostream& out) {
  out << DescribePad(shown, report) << '\n';
  if (!report.error.empty()) {
    out << std::flush;
    return false;
  }
  std::string lines;
  const bool listed = report.map.ranges.ForEach([&](const DamageRange& range) {
    AppendRange(range, lines);
    lines += '\n';
    if (lines.size() >= kMapLinesAtOnce) {
      out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  });
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  // Flushed per file, so each verdict shows as soon as it is known.
  out << std::flush;
  return listed;
}

}  // namespace

int RunPadCheck(std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err, bool err_is_terminal) {
  Command command;
  if (const auto ended = ParseArguments(arguments, out, err, command)) {
    return *ended;
  }
  int exit_code = kAllIntact;
  CheckSummary summary;
  std::chrono::steady_clock::duration reading{};
  for (const std::string& name : command.files) {
    const std::string shown = QuotedName(name);
    const auto started = std::chrono::steady_clock::now();
    const PadReport report =
        CheckOne(name, shown, command, err, err_is_terminal);
    reading += std::chrono::steady_clock::now() - started;
    summary.Add(shown, report);
    exit_code = std::max(exit_code, ExitCodeFor(report.status));
    if (report.status == PadStatus::kUnreadable) {
      err << "padcheck: " << shown << ": " << report.error << '\n'
          << std::flush;
      continue;
    }
    if (!PrintReport(shown, report, out)) {
      err << "padcheck: " << shown << ": "
          << (report.error.empty() ? "cannot read back the map" : report.error)
          << '\n'
          << std::flush;
      exit_code = kTrouble;
    }
    if (!out) break;
  }
  if (out && (command.files.size() > 1 || command.summary_always)) {
    out << summary.Text(std::chrono::duration<double>(reading).count())
        << std::flush;
  }
  if (!out) {
    err << "padcheck: standard output: write error\n";
    return kTrouble;
  }
  return exit_code;
}

}  // namespace mkpad
