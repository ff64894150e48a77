#include "check/padcheck_run.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "check/byte_source.h"
#include "check/fill_check.h"
#include "check/name_quoting.h"
#include "check/pad_check.h"
#include "check/progress_line.h"
#include "check/raw_fill_layout.h"
#include "check/raw_fill_scan.h"
#include "check/raw_fill_text.h"
#include "check/report_text.h"
#include "check/summary.h"
#include "mkpad_version.h"
#include "platform/check_input.h"
#include "platform/fill_files.h"
#include "support/helper_thread.h"

namespace mkpad {
namespace {

constexpr const char* kUsage =
    "usage: padcheck [--map] [--seed S] [--size N] [--summary] [--uncached]\n"
    "                [FILE ...]\n"
    "       padcheck [--map] [--uncached] DIR\n"
    "       padcheck --raw [--map] [--size N] [--uncached] DRIVE\n";
constexpr const char* kHelpDetails =
    "Checks that each FILE (pad.txt when none is named) holds what mkpad\n"
    "writes for one seed, and says whether it is intact, damaged, not a\n"
    "pad file or zero-filled. FILE - is standard input; pipes, character\n"
    "devices and files whose size reads 0 are read as streams.\n"
    "\n"
    "  --map       after each verdict, one line per damaged range:\n"
    "              '  OFFSET LENGTH KIND [DETAIL]', where KIND is zeros,\n"
    "              ones, shifted FROM (the pad's own bytes from offset FROM),\n"
    "              foreign SEED (the pad of SEED, from its start), flipped\n"
    "              BITS (a few bits off in each byte), other or unreadable\n"
    "              (sectors whose reads failed)\n"
    "  --seed S    the pad's seed (decimal or 0x hex): another seed's pad is\n"
    "              damaged\n"
    "  --size N    the pad's size in bytes: a cut or extended copy is damaged\n"
    "  --summary   end with the summary even for one FILE\n"
    "  --uncached  write back and drop each file's cached pages first (and\n"
    "              after), so that the check reads the device, not the cache\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "A value may also follow an equals sign (--seed=S); -- ends the\n"
    "options.\n"
    "\n"
    "After more than one FILE (or with --summary) comes an empty line and\n"
    "a summary, one 'key: value' line each: summary (the files by verdict),\n"
    "checked, intact, differ (by kind), not pads, lost (by reason), first\n"
    "damage (the bytes checked before it, its offset and file, or none) and\n"
    "speed. Sizes are in bytes and GiB (2^30 bytes), rounded down.\n"
    "\n"
    "DIR, a folder that padfill filled, checks every pad its record\n"
    "(padfill.lst) names, in the order written, each with its seed and size,\n"
    "and ends with the summary and five more lines: data ok, data lost (by\n"
    "kind), capacity (the bytes before the first damage), read speed and\n"
    "map (a character per pad: '.' intact, 'X' damaged, '-' lost).\n"
    "\n"
    "--raw DRIVE reads a drive, or an image of one, that padfill filled but\n"
    "whose file system is lost, and finds the fill's pads by their own\n"
    "bytes (--size: their size, when known). --map lists each pad start\n"
    "found: '  OFFSET LENGTH pad +NUMBER (seed S)'. It ends with pads (the\n"
    "fill's found), pad size and capacity: the bytes the drive holds, where\n"
    "it wraps around or where the fill's bytes end.\n"
    "\n"
    "Exit status: 0 every file intact; 1 any damaged, not a pad,\n"
    "zero-filled, empty or too short, a pad of DIR lost, or a listing of\n"
    "DIR that failed part way; 2 a usage error, a FILE that cannot be read,\n"
    "a DIR with neither a record nor a pad, or a check that ran out of\n"
    "memory or temporary space. With --raw: 0 the fill's pads lie where\n"
    "written, to the end; 1 the drive wraps around, the fill ends early,\n"
    "pads are missing or sectors cannot be read; 2 the drive cannot be read\n"
    "or holds no pad.\n";
constexpr const char* kDefaultFile = "pad.txt";

// The map's lines are written this many bytes at a time.
constexpr size_t kMapLinesAtOnce = size_t{64} << 10;

// Standard output's first failure, kept for the one message that ends the
// run, in the system's words where it left any: each write is made through
// Write, with errno cleared before it.
class OutputFailure {
 public:
  explicit OutputFailure(std::ostream& out) : out_(out) {}

  template <typename Writing>
  void Write(Writing writing) {
    errno = 0;
    writing(out_);
    if (!out_ && !failed_) {
      failed_ = true;
      number_ = errno;
    }
  }
  bool failed() const { return failed_; }
  // "padcheck: write error: No space left on device", say.
  void Tell(std::ostream& err) const {
    err << "padcheck: write error";
    if (number_ != 0) err << ": " << std::generic_category().message(number_);
    err << '\n' << std::flush;
  }

 private:
  std::ostream& out_;
  bool failed_ = false;
  int number_ = 0;
};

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
// the one standard input ("-") reads; so is a drive (a block device).
// Standard input otherwise, pipes, character devices, files whose size
// reads 0 and those of the kernel's file systems (/proc, /sys) are read as
// streams. A name that cannot be examined is opened as a file, which tells
// why it fails.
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
  const bool in_place = ec || sized || std::filesystem::is_directory(status) ||
                        std::filesystem::is_block_file(status);
  if (name == "-" && !in_place) return {.path = {}, .is_stream = true};
  return {.path = path, .is_stream = !in_place};
}

// Puts the sectors of `source` that could not be read into `report`, a
// damaged pad's, as ranges of their own; a file none of whose bytes could
// be read is not judged.
void NoteUnreadable(const FileByteSource& source, const CheckOptions& options,
                    PadReport& report) {
  const std::vector<ByteSpan> unreadable = source.Unreadable();
  if (unreadable.empty()) return;
  if (source.NothingRead()) {
    report = PadReport{};
    report.size = source.size();
    report.error =
        CheckStatus::Unreadable(std::generic_category().message(EIO));
    return;
  }
  if (report.status != PadStatus::kDamaged) return;
  if (!report.map.MarkUnreadable(unreadable) && options.keep_map) {
    report.error = report.map.ranges_kept;
  }
}

// Checks `input`; `uncached`: a file from the device, not the cache.
PadReport CheckInput(const Input& input, const CheckOptions& options,
                     bool uncached, const ProgressReport& progress,
                     bool may_defer, bool& own_trouble, bool& deferred) {
  PadReport report;
  if (input.path.empty()) {
    StreamByteSource stream(BinaryStandardInput());
    return CheckStream(stream, kStreamWindow, options, progress);
  }
  std::error_code ec;
  // A missing file is told as such below. Only a regular file or a drive
  // has pages to drop: opening a FIFO again would wait for a writer that
  // has gone.
  if (uncached && !input.is_stream && std::filesystem::exists(input.path, ec)) {
    std::string why;
    if (!DropCachedPages(input.path, why)) {
      report.error =
          CheckStatus::Unreadable("cannot drop its cached pages: " + why);
      own_trouble = true;
      return report;
    }
  }
  if (!input.is_stream) {
    std::unique_ptr<FileByteSource> source;
    report.error = FileByteSource::Open(input.path, source);
    if (!report.error.ok()) return report;
    // Through a FUSE file system, a read the medium fails slows down
    // every read of the drive after it (exfat-fuse reads the device with
    // the system's read-ahead, which each failure cuts down, until it is
    // mounted again): the failed reads are made once the others are.
    if (may_defer && source->PrefersOneReader()) source->GiveUpAtAFailedRead();
    report = CheckPad(*source, options, progress);
    if (source->GaveUp()) {
      deferred = true;
      return PadReport{};
    }
    NoteUnreadable(*source, options, report);
    // A verdict on bytes that changed while they were read is on no file.
    if (report.status != PadStatus::kUnreadable) {
      if (CheckStatus kept = source->KeptItsSize(); !kept.ok()) {
        report = PadReport{};
        report.size = source->size();
        report.error = std::move(kept);
      }
    }
    return report;
  }
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      std::fopen(input.path.string().c_str(), "rb"), &std::fclose);
  if (!file) {
    report.error = CheckStatus::Unreadable(
        errno != 0 ? std::generic_category().message(errno)
                   : "cannot be opened");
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
  bool raw = false;  // FILE is a drive whose fill's file system is lost
};

// The long options, each with a value of its own past any byte, so that
// none is taken for a short one.
enum OptionValue : int {
  kMapOption = 256,
  kRawOption,
  kSeedOption,
  kSizeOption,
  kSummaryOption,
  kUncachedOption,
  kVersionOption,
};
constexpr option kLongOptions[] = {
    {"map", no_argument, nullptr, kMapOption},
    {"raw", no_argument, nullptr, kRawOption},
    {"seed", required_argument, nullptr, kSeedOption},
    {"size", required_argument, nullptr, kSizeOption},
    {"summary", no_argument, nullptr, kSummaryOption},
    {"uncached", no_argument, nullptr, kUncachedOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// Why `given`, as the user wrote it, is not an option that parses: none
// begins so, more than one does, it takes no value but was given one, or it
// needs one. `short_option`: the letter of a short option, or 0.
std::string BadOption(const std::string& given, int short_option) {
  if (short_option != 0 && short_option < kMapOption &&
      !given.starts_with("--")) {
    return QuotedName(std::string("-") + static_cast<char>(short_option)) +
           ": unknown option";
  }
  const size_t equals = given.find('=');
  const std::string name = given.substr(0, equals);
  std::vector<const option*> matches;
  for (const option* known = kLongOptions; known->name != nullptr; ++known) {
    if (name == std::string("--") + known->name) {
      matches = {known};
      break;
    }
    if (name.size() > 2 && name.starts_with("--") &&
        std::string_view(known->name).starts_with(name.substr(2))) {
      matches.push_back(known);
    }
  }
  if (matches.size() > 1) return QuotedName(name) + ": ambiguous option";
  if (matches.empty()) return QuotedName(name) + ": unknown option";
  if (matches.front()->has_arg == no_argument) {
    return QuotedName(given) + ": takes no value";
  }
  return QuotedName(given) + ": needs a value";
}

// Parses `arguments` into `command` (getopt_long: --opt=value and --opt
// value alike, unique abbreviations, options anywhere, none after --); an
// exit code when the run ends here (help, version, a usage error).
std::optional<int> ParseArguments(std::span<const std::string> arguments,
                                  std::ostream& out, std::ostream& err,
                                  Command& command) {
  std::vector<std::string> words = {"padcheck"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  // Parsed afresh each call; getopt_long's messages are made here.
  optind = 0;
  opterr = 0;
  const auto usage_error = [&](const std::string& what) {
    err << "padcheck: " << what << "\nTry 'padcheck --help'.\n" << std::flush;
    return kTrouble;
  };
  for (;;) {
    optarg = nullptr;
    const int found =
        getopt_long(argc, argv.data(), ":h", kLongOptions, nullptr);
    if (found == -1) break;
    // What the user wrote for this option: one word, or two with its value.
    const std::string given =
        optarg != nullptr && optind >= 2 && optarg == argv[optind - 1]
            ? std::string(argv[optind - 2]) + " " + optarg
            : std::string(argv[optind - 1]);
    switch (found) {
      case kMapOption:
        command.options.keep_map = true;
        break;
      case kUncachedOption:
        command.uncached = true;
        break;
      case kRawOption:
        command.raw = true;
        break;
      case kSummaryOption:
        command.summary_always = true;
        break;
      case kSeedOption:
      case kSizeOption: {
        const bool seed = found == kSeedOption;
        const auto value = ParseNumber(optarg, seed ? UINT32_MAX : UINT64_MAX);
        if (!value) {
          return usage_error(QuotedName(given) +
                             (seed ? ": not a 32-bit seed (decimal, or hex "
                                     "after 0x)"
                                   : ": not a size in bytes (decimal, or "
                                     "hex after 0x)"));
        }
        if (seed) {
          command.options.seed = static_cast<uint32_t>(*value);
        } else {
          command.options.size = *value;
        }
        break;
      }
      case 'h':
      case kVersionOption: {
        OutputFailure output(out);
        output.Write([&](std::ostream& to) {
          if (found == 'h') {
            to << kUsage << kHelpDetails << std::flush;
          } else {
            to << "padcheck (mkpad) " << kMkpadVersion << '\n' << std::flush;
          }
        });
        if (!output.failed()) return kAllIntact;
        output.Tell(err);
        return kTrouble;
      }
      default:  // ':' or '?'
        return usage_error(BadOption(given, optopt));
    }
  }
  for (int i = optind; i < argc; ++i) command.files.emplace_back(argv[i]);
  if (command.files.empty() && !command.raw) {
    command.files.push_back(kDefaultFile);
  }
  return std::nullopt;
}

// Drops the cached pages of the files checked, each on a helper thread
// while the next file is checked: dropping a FUSE file's pages takes about
// a third as long as its check. The last drop ends before this does.
class PagesDroppedAfter {
 public:
  PagesDroppedAfter() = default;
  PagesDroppedAfter(const PagesDroppedAfter&) = delete;
  PagesDroppedAfter& operator=(const PagesDroppedAfter&) = delete;
  ~PagesDroppedAfter() {
    try {
      Wait();
    } catch (...) {
      // Pages left cached: nothing the checks' results depend on.
    }
  }

  void Drop(const std::filesystem::path& path) {
    Wait();
    last_.emplace();
    last_->Start([path](std::stop_token) {
      std::string ignored;
      DropCachedPages(path, ignored);
    });
  }

 private:
  // Where no thread could be had, the drop is made here.
  void Wait() {
    if (!last_) return;
    last_->Join();
    last_.reset();
  }

  std::optional<HelperThread> last_;
};

// Checks the file `name`, shown as `shown`, with a progress line on `err`
// when it is a terminal. Running out of memory is a report, not an abort;
// `own_trouble` is set where the file is lost for padcheck's own failure
// rather than the file's.
PadReport CheckOne(const std::string& name, const std::string& shown,
                   const Command& command, const CheckOptions& options,
                   std::ostream& err, std::ostream& notes, bool err_is_terminal,
                   PagesDroppedAfter& drops, bool may_defer, bool& own_trouble,
                   bool& deferred) {
  PadReport report;
  const Input input = InputNamed(name);
  if (command.uncached && input.is_stream) {
    notes << "padcheck: " << shown << ": --uncached: a stream has no pages "
          << "to drop, and is read as it comes\n"
          << std::flush;
  }
  {
    std::optional<ProgressLine> line;
    if (err_is_terminal) {
      line.emplace(err, shown, std::chrono::steady_clock::now,
                   StandardErrorColumns);
    }
    try {
      report = CheckInput(
          input, options, command.uncached,
          [&](uint64_t done, uint64_t total) {
            if (line) line->Update(done, total);
          },
          may_defer, own_trouble, deferred);
    } catch (const std::bad_alloc&) {
      report = PadReport{};
      report.error = CheckStatus::NoResources("out of memory");
      own_trouble = true;
    } catch (const std::system_error& error) {
      // A helper thread that cannot be started, say.
      report = PadReport{};
      report.error = CheckStatus::NoResources(error.what());
      own_trouble = true;
    }
  }
  std::error_code ec;
  if (command.uncached && !input.is_stream &&
      std::filesystem::exists(input.path, ec)) {
    // Left uncached, so that the next check reads the device too.
    drops.Drop(input.path);
  }
  return report;
}

// The verdict line and the map's lines, written a block at a time. False
// when the map cannot be kept or read back.
bool PrintReport(const std::string& shown, const PadReport& report,
                 OutputFailure& output) {
  output.Write(
      [&](std::ostream& out) { out << DescribePad(shown, report) << '\n'; });
  if (!report.error.ok()) {
    output.Write([](std::ostream& out) { out << std::flush; });
    return false;
  }
  std::string lines;
  const auto write_lines = [&](std::ostream& out) {
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  };
  const bool listed = report.map.ranges.ForEach([&](const DamageRange& range) {
    AppendRange(range, lines);
    lines += '\n';
    if (lines.size() >= kMapLinesAtOnce) {
      output.Write(write_lines);
      lines.clear();
    }
  });
  output.Write(write_lines);
  // Flushed per file, so each verdict shows as soon as it is known.
  output.Write([](std::ostream& out) { out << std::flush; });
  return listed;
}

// One file checked and its lines printed: what the run's exit code, the
// summary and the time need.
struct CheckedFile {
  PadReport report;
  double seconds = 0;
  int exit_code = kAllIntact;
  bool own_trouble = false;
  // Its check gave up at a read the medium failed, to be made again.
  bool deferred = false;
  // What it said on standard error while held back behind a deferred one.
  std::string notes;
};

// Checks `name` with `options`, adding to what `checked` holds from an
// earlier try. `may_defer`: its check may give up at a read the medium
// fails (CheckedFile::deferred); `hold_notes`: what it says meanwhile on
// standard error waits for its turn to print.
void CheckFile(const std::string& name, const std::string& shown,
               const Command& command, const CheckOptions& options,
               std::ostream& err, bool err_is_terminal,
               PagesDroppedAfter& drops, bool may_defer, bool hold_notes,
               CheckedFile& checked) {
  std::ostringstream held;
  const auto started = std::chrono::steady_clock::now();
  checked.own_trouble = false;
  checked.deferred = false;
  checked.report = CheckOne(name, shown, command, options, err,
                            hold_notes ? static_cast<std::ostream&>(held) : err,
                            err_is_terminal, drops, may_defer,
                            checked.own_trouble, checked.deferred);
  checked.seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  checked.notes += held.str();
}

// Prints the line of a file checked (or its error), the map after it. A
// lost file's exit code is `lost_code`, unless padcheck itself failed on
// it.
void PrintChecked(const std::string& shown, int lost_code,
                  OutputFailure& output, std::ostream& err,
                  CheckedFile& checked) {
  err << checked.notes << std::flush;
  const PadReport& report = checked.report;
  if (report.status == PadStatus::kUnreadable) {
    checked.exit_code = checked.own_trouble ? kTrouble : lost_code;
    err << "padcheck: " << shown << ": " << report.error.why() << '\n'
        << std::flush;
    return;
  }
  checked.exit_code = ExitCodeFor(report.status);
  if (!PrintReport(shown, report, output)) {
    err << "padcheck: " << shown << ": "
        << (report.error.ok() ? "cannot read back the map" : report.error.why())
        << '\n'
        << std::flush;
    checked.exit_code = kTrouble;
  }
}

// The files of a run, checked and printed in order. Through a FUSE file
// system, a file whose check meets a read the medium fails is checked again
// once the files after it are, since those failed reads slow down every
// read after them; the files after it are printed in their turn.
class ChecksInTurn {
 public:
  // What is done with each file once it is printed, in order: false to
  // stop the run.
  using Take = std::function<bool(const std::string& shown,
                                  const CheckedFile& checked, size_t index)>;

  ChecksInTurn(const Command& command, OutputFailure& output, std::ostream& err,
               bool err_is_terminal, size_t count, Take take)
      : command_(command),
        output_(output),
        err_(err),
        err_is_terminal_(err_is_terminal),
        count_(count),
        take_(std::move(take)) {}

  // Checks file `index` of the run (in order), shown as `shown`; false once
  // the run is to stop.
  bool Check(const std::string& name, const std::string& shown,
             const CheckOptions& options, int lost_code, size_t index) {
    Turn turn{.name = name,
              .shown = shown,
              .options = options,
              .lost_code = lost_code,
              .index = index,
              .checked = {}};
    // The last file has none after it to go first.
    CheckFile(name, shown, command_, options, err_, err_is_terminal_, drops_,
              index + 1 < count_, !held_.empty(), turn.checked);
    if (turn.checked.deferred || !held_.empty()) {
      held_.push_back(std::move(turn));
      // Each held file keeps its map (up to DamageMap's ranges in memory).
      if (held_.size() >= kMostHeld) return Finish();
      return true;
    }
    return Print(turn);
  }

  // Checks again the files that gave up, then prints every file held;
  // false once the run is to stop.
  bool Finish() {
    for (Turn& turn : held_) {
      if (!turn.checked.deferred) continue;
      CheckFile(turn.name, turn.shown, command_, turn.options, err_,
                err_is_terminal_, drops_, false, false, turn.checked);
    }
    bool go_on = true;
    for (Turn& turn : held_) {
      go_on = Print(turn);
      if (!go_on) break;
    }
    held_.clear();
    return go_on;
  }

 private:
  // Files held at most, behind one that gave up, before it is checked
  // again.
  static constexpr size_t kMostHeld = 64;

  struct Turn {
    std::string name;
    std::string shown;
    CheckOptions options;
    int lost_code = 0;
    size_t index = 0;
    CheckedFile checked;
  };

  bool Print(Turn& turn) {
    PrintChecked(turn.shown, turn.lost_code, output_, err_, turn.checked);
    return take_(turn.shown, turn.checked, turn.index);
  }

  const Command& command_;
  OutputFailure& output_;
  std::ostream& err_;
  bool err_is_terminal_;
  size_t count_;
  Take take_;
  PagesDroppedAfter drops_;
  std::vector<Turn> held_;
};

// Ends the run: the summary unless standard output has failed, then the
// exit code.
int Finish(const std::function<std::string()>& summary, bool print_summary,
           int exit_code, OutputFailure& output, std::ostream& err) {
  if (!output.failed() && print_summary) {
    output.Write([&](std::ostream& to) { to << summary() << std::flush; });
  }
  if (output.failed()) {
    output.Tell(err);
    return kTrouble;
  }
  return exit_code;
}

// Checks the pads of the fill in `folder`, in the order written, each with
// the seed and size its record gives, and ends with the summary and the
// fill's lines. A pad the drive lost is what the check is there to find:
// its exit code is 1, as for damage.
int CheckFill(const std::string& folder, const Command& command,
              std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const std::string shown_folder = QuotedName(folder);
  FillCheckPlan plan;
  std::string why;
  if (!ReadFillCheckPlan(folder, shown_folder, plan, why)) {
    err << "padcheck: " << shown_folder << ": " << why << '\n'
        << "padcheck: " << shown_folder
        << ": where the drive's file system is lost, 'padcheck --raw DRIVE' "
           "finds the fill's pads in the drive's own bytes\n"
        << std::flush;
    return kTrouble;
  }
  for (const std::string& note : plan.notes) {
    err << "padcheck: " << note << '\n' << std::flush;
  }
  FillSpace space;
  if (plan.record) space.free_at_start = plan.record->free_at_start;
  VolumeSpace volume;
  SystemFailure failure;
  if (ReadVolumeSpace(folder, volume, failure)) space.total = volume.total;

  const bool here = std::filesystem::path(folder).lexically_normal() == ".";
  int exit_code = plan.listing_failed ? kSomeNotIntact : kAllIntact;
  OutputFailure output(out);
  CheckSummary summary;
  FillSummary fill;
  double seconds = 0;
  ChecksInTurn checks(
      command, output, err, err_is_terminal, plan.pads.size(),
      [&](const std::string& shown, const CheckedFile& checked, size_t index) {
        const ExpectedPad& pad = plan.pads[index];
        const PadReport& report = checked.report;
        seconds += checked.seconds;
        summary.Add(shown, report);
        const bool read = report.status != PadStatus::kUnreadable;
        fill.Add(shown, report,
                 pad.size.value_or(read ? report.size : pad.nominal_bytes),
                 !pad.listed, checked.seconds);
        exit_code = std::max(exit_code, checked.exit_code);
        return !output.failed();
      });
  for (size_t index = 0; index < plan.pads.size(); ++index) {
    const ExpectedPad& pad = plan.pads[index];
    // The current folder's pads go by their names alone, as ls lists them.
    const std::string path =
        here ? pad.name : (std::filesystem::path(folder) / pad.name).string();
    CheckOptions options = command.options;
    options.seed = pad.seed;
    options.size = pad.size;
    if (!checks.Check(path, QuotedName(path), options, kSomeNotIntact, index)) {
      break;
    }
  }
  checks.Finish();
  return Finish([&] { return summary.Text(seconds) + fill.Text(space); }, true,
                exit_code, output, err);
}

// Finds the fill in the drive or image `name` by its pads' own bytes and
// prints where the drive wraps around or ends.
int CheckRawFill(const std::string& name, const Command& command,
                 std::ostream& out, std::ostream& err, bool err_is_terminal) {
  const std::string shown = QuotedName(name);
  const auto trouble = [&](const std::string& why) {
    err << "padcheck: " << shown << ": " << why << '\n' << std::flush;
    return kTrouble;
  };
  if (command.uncached) {
    if (std::string why; !DropCachedPages(name, why)) {
      return trouble("cannot drop its cached pages: " + why);
    }
  }
  std::unique_ptr<FileByteSource> source;
  if (CheckStatus opened = FileByteSource::Open(name, source); !opened.ok()) {
    return trouble(opened.why());
  }
  std::vector<PadStart> starts;
  {
    std::optional<ProgressLine> line;
    if (err_is_terminal) {
      line.emplace(err, shown, std::chrono::steady_clock::now,
                   StandardErrorColumns);
    }
    const CheckStatus scanned = FindPadStarts(
        *source,
        [&](uint64_t done, uint64_t total) {
          if (line) line->Update(done, total);
        },
        starts);
    if (!scanned.ok()) return trouble(scanned.why());
  }
  if (source->size() != 0 && source->NothingRead()) {
    return trouble(std::generic_category().message(EIO));
  }
  // Sectors that failed read as bytes no pad holds: the pads are found
  // around them, and the drive is not sound.
  uint64_t unreadable = 0;
  const std::vector<ByteSpan> failed = source->Unreadable();
  for (const ByteSpan& span : failed) unreadable += span.length;
  if (unreadable != 0) {
    err << "padcheck: " << shown << ": " << unreadable
        << " bytes unreadable, the first at offset " << failed.front().offset
        << '\n'
        << std::flush;
  }
  const RawFillLayout layout =
      FindFillLayout(starts, source->size(), command.options.size);
  if (layout.starts.empty()) {
    return trouble("no pad of a fill found in its " +
                   std::to_string(source->size()) + " bytes");
  }
  OutputFailure output(out);
  output.Write([&](std::ostream& to) {
    to << RawFillVerdict(shown, layout) << '\n';
    if (command.options.keep_map) to << RawFillStartLines(layout);
    to << '\n' << RawFillSummary(layout) << std::flush;
  });
  if (output.failed()) {
    output.Tell(err);
    return kTrouble;
  }
  return unreadable != 0 ? kSomeNotIntact : RawFillExitCode(layout);
}

}  // namespace

int RunPadCheck(std::span<const std::string> arguments, std::ostream& out,
                std::ostream& err, bool err_is_terminal) {
  Command command;
  if (const auto ended = ParseArguments(arguments, out, err, command)) {
    return *ended;
  }
  if (command.raw) {
    const char* refused =
        command.files.size() != 1 ? "--raw: name one drive or image to read"
        : command.files.front() == "-"
            ? "--raw: reads a drive or an image, not standard input"
        : command.options.seed ? "--raw with --seed: each pad's seed comes "
                                 "from its bytes"
                               : nullptr;
    if (refused != nullptr) {
      err << "padcheck: " << refused << "\nTry 'padcheck --help'.\n"
          << std::flush;
      return kTrouble;
    }
    return CheckRawFill(command.files.front(), command, out, err,
                        err_is_terminal);
  }
  // A folder alone is a fill; among other files it is one more file that
  // cannot be read, as ever.
  SystemFailure not_folder;
  if (command.files.size() == 1 && command.files.front() != "-" &&
      IsFolder(command.files.front(), not_folder)) {
    const std::string& folder = command.files.front();
    const char* refused =
        command.options.seed   ? ": --seed with a folder: each pad's seed "
                                 "comes from the fill's record"
        : command.options.size ? ": --size with a folder: each pad's size "
                                 "comes from the fill's record"
                               : nullptr;
    if (refused != nullptr) {
      err << "padcheck: " << QuotedName(folder) << refused
          << "\nTry 'padcheck --help'.\n"
          << std::flush;
      return kTrouble;
    }
    return CheckFill(folder, command, out, err, err_is_terminal);
  }
  int exit_code = kAllIntact;
  OutputFailure output(out);
  CheckSummary summary;
  double seconds = 0;
  ChecksInTurn checks(
      command, output, err, err_is_terminal, command.files.size(),
      [&](const std::string& shown, const CheckedFile& checked, size_t) {
        seconds += checked.seconds;
        summary.Add(shown, checked.report);
        exit_code = std::max(exit_code, checked.exit_code);
        return !output.failed();
      });
  for (size_t index = 0; index < command.files.size(); ++index) {
    const std::string& name = command.files[index];
    if (!checks.Check(name, QuotedName(name), command.options, kTrouble,
                      index)) {
      break;
    }
  }
  checks.Finish();
  return Finish([&] { return summary.Text(seconds); },
                command.files.size() > 1 || command.summary_always, exit_code,
                output, err);
}

}  // namespace mkpad
