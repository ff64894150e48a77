#include "fill/fill_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fill/existing_pads.h"
#include "fill/fill_plan.h"
#include "fill/fill_progress.h"
#include "fill/fill_record.h"
#include "fill/fill_report.h"
#include "fill/pad_writer.h"
#include "pad/pad_generator.h"
#include "platform/file_reader.h"
#include "platform/fill_files.h"
#include "platform/stop_request.h"

namespace mkpad {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Enough of a pad's start to tell its seed from any other.
constexpr size_t kFirstBytesChecked = 4096;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reports a fault on standard error, "padfill: what: why".
class Faults {
 public:
  explicit Faults(std::ostream& err) : err_(err) {}
  int Say(const std::string& what, int exit_code) {
    err_ << "padfill: " << what << '\n' << std::flush;
    return exit_code;
  }

 private:
  std::ostream& err_;
};

// The folder's entries as the resume check takes them.
std::optional<std::vector<ListedFile>> ListedFiles(const fs::path& folder,
                                                   SystemFailure& failure) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries, failure)) return std::nullopt;
  std::vector<ListedFile> listing;
  for (FolderEntry& entry : entries) {
    listing.push_back({std::move(entry.name), entry.regular
                                                  ? std::optional(entry.size)
                                                  : std::nullopt});
  }
  return listing;
}

bool StartsWithSeed(const fs::path& path, uint32_t seed, uint64_t size) {
  FileReader reader;
  std::string why;
  if (!reader.Open(path, why)) return false;
  std::vector<uint8_t> bytes(std::min<uint64_t>(size, kFirstBytesChecked));
  size_t got = 0;
  return reader.ReadAt(0, bytes, got, why) && got == bytes.size() &&
         PadMatches(seed, bytes);
}

// Writes the record over `path`: created for a new fill, in place after.
bool WriteRecord(const fs::path& path, const FillRecord& record, bool create,
                 SystemFailure& failure) {
  const std::string text = FormatFillRecord(record);
  WrittenFile file;
  size_t written = 0;
  const bool opened =
      create ? file.Create(path, failure) : file.OpenInPlace(path, failure);
  return opened &&
         file.Write(
             {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
             written, failure) &&
         file.Sync(failure) && file.Close(failure);
}

// The fill in the folder when it holds one, checked; else a new one.
struct FillStart {
  FillRecord record;
  ExistingPads existing;
  bool resumed = false;
};

std::optional<int> PlanFill(const FillOptions& options,
                            const VolumeSpace& space, Faults& faults,
                            FillStart& start) {
  const fs::path& folder = options.folder;
  const std::string shown = folder.string();
  SystemFailure failure;
  const auto listed = ListedFiles(folder, failure);
  if (!listed) return faults.Say(shown + ": " + failure.why, kFillTrouble);
  const std::vector<ListedFile>& listing = *listed;
  const fs::path record_path = folder / kFillRecordName;
  const bool has_record = std::any_of(
      listing.begin(), listing.end(),
      [](const ListedFile& file) { return file.name == kFillRecordName; });
  if (!has_record) {
    std::string first_pad;
    for (const ListedFile& file : listing) {
      if (LooksLikePadName(file.name) &&
          (first_pad.empty() || file.name < first_pad)) {
        first_pad = file.name;
      }
    }
    if (!first_pad.empty()) {
      return faults.Say(shown + ": holds " + first_pad + " but no " +
                            kFillRecordName + ", so its pads are not known",
                        kFillTrouble);
    }
    FillRecord& record = start.record;
    record.pad_size = options.pad_size.value_or(kDefaultFillPadSize);
    record.first_seed = FirstFillSeed(options.tick_count);
    record.name_digits = PadNameDigits(space.total, record.pad_size);
    record.free_at_start = space.free;
    return std::nullopt;
  }
  std::string why;
  const auto text = ReadFillRecordText(record_path, why);
  const auto record =
      text ? ParseFillRecord(*text, why) : std::optional<FillRecord>();
  if (!record) {
    return faults.Say(record_path.string() + ": " + why, kFillTrouble);
  }
  if (options.pad_size && *options.pad_size != record->pad_size) {
    return faults.Say(shown + ": its fill has pads of " +
                          std::to_string(record->pad_size) + " bytes, not " +
                          std::to_string(*options.pad_size),
                      kFillTrouble);
  }
  start.record = *record;
  start.resumed = true;
  start.existing =
      CheckExistingPads(*record, listing, [&](uint64_t number, uint64_t size) {
        return StartsWithSeed(folder / PadFileName(number, record->name_digits),
                              FillPadSeed(record->first_seed, number), size);
      });
  if (!start.existing.fault.empty()) {
    return faults.Say(shown + ": not resumed: " + start.existing.fault,
                      kFillTrouble);
  }
  return std::nullopt;
}

int ExitCodeOf(FillEnding ending) {
  switch (ending) {
    case FillEnding::kFull:
    case FillEnding::kAlreadyFull:
      return kFillFull;
    case FillEnding::kStopped:
      return kFillStopped;
    case FillEnding::kNotFull:
      return kFillNotFull;
  }
  return kFillNotFull;
}

FillState StateOf(FillEnding ending) {
  switch (ending) {
    case FillEnding::kFull:
    case FillEnding::kAlreadyFull:
      return FillState::kFull;
    case FillEnding::kStopped:
      return FillState::kStopped;
    case FillEnding::kNotFull:
      return FillState::kFailed;
  }
  return FillState::kFailed;
}

// Whether at most a cluster is left of what any write may take (ext4
// refuses the superuser's write with clusters still counted free).
bool AtMostAClusterLeft(const VolumeSpace& now, uint64_t cluster) {
  return std::min(now.free, now.free_to_all) <= std::max<uint64_t>(cluster, 1);
}

// Whether a call that failed with `failure` ended the fill on a full
// drive: at most a cluster left. Where the file system tells no free
// space, any refusal but the device's own failure is taken for the full
// drive (fusefat refuses a write with EPERM when it has no cluster left).
bool EndsFull(const fs::path& folder, const VolumeSpace& space,
              const SystemFailure& failure) {
  if (failure.device_failed) return false;
  if (!space.known()) return true;
  VolumeSpace after;
  SystemFailure ignored;
  return ReadVolumeSpace(folder, after, ignored) &&
         AtMostAClusterLeft(after, space.cluster);
}

// The pads from `first` on, until the drive is full, a call fails or a stop
// is asked for.
void WritePads(const FillOptions& options, uint64_t first, FillRecord& record,
               FillSummary& summary, const VolumeSpace& space,
               std::ostream& err) {
  std::optional<FillProgressLine> line;
  if (options.progress_columns) {
    line.emplace(err, *options.progress_columns, summary.free_at_start);
  }
  const auto started = Clock::now();
  PadWriter writer(space.cluster);
  uint64_t whole = first - 1;
  for (uint64_t number = first;; ++number) {
    if (const char* request = StopRequested()) {
      summary.ending = FillEnding::kStopped;
      summary.stop_request = request;
      break;
    }
    const std::string name = PadFileName(number, record.name_digits);
    if (number > LargestPadNumber(record.name_digits)) {
      summary.ending = FillEnding::kNotFull;
      summary.failure = name + ": more pads than their names have digits";
      break;
    }
    const auto pad_started = Clock::now();
    const PadWritten pad = writer.Write(
        options.folder / name, FillPadSeed(record.first_seed, number),
        record.pad_size,
        [&](uint64_t bytes) {
          if (line) line->Update(whole, summary.written + bytes);
        },
        [] { return StopRequested() != nullptr; });
    summary.written += pad.bytes;
    if (pad.bytes > 0) {
      record.pads = number;
      record.last_pad_bytes = pad.bytes;
    }
    if (pad.end == PadEnd::kWhole) {
      whole = number;
      summary.pad_times.push_back(
          {number, pad.bytes, SecondsSince(pad_started)});
      continue;
    }
    // A pad that got no byte is not one: the fill ends before it.
    if (pad.created && pad.bytes == 0) {
      std::error_code ignored;
      fs::remove(options.folder / name, ignored);
    }
    if (pad.end == PadEnd::kStopped) {
      summary.ending = FillEnding::kStopped;
      summary.stop_request = StopRequested();
      break;
    }
    if (EndsFull(options.folder, space, pad.failure)) {
      summary.ending = FillEnding::kFull;
      if (!pad.failure.no_room) summary.system_said = pad.failure.why;
    } else {
      summary.ending = FillEnding::kNotFull;
      summary.failure = name + ": " + pad.failure.why;
    }
    break;
  }
  summary.seconds = SecondsSince(started);
}

// Takes up the fill after its last whole pad and writes pads until it
// ends; an exit code when the run cannot begin.
std::optional<int> ContinueFill(const FillOptions& options, FillStart& start,
                                VolumeSpace space, FillSummary& summary,
                                Faults& faults, std::ostream& err) {
  FillRecord& record = start.record;
  const uint64_t first = start.existing.whole + 1;
  SystemFailure failure;
  if (start.existing.cut_last) {
    // Its space counts as free for this run, which writes it again.
    const std::string name = PadFileName(first, record.name_digits);
    std::error_code ec;
    fs::resize_file(options.folder / name, 0, ec);
    if (ec) return faults.Say(name + ": " + ec.message(), kFillTrouble);
    ReadVolumeSpace(options.folder, space, failure);
  }
  record.state = FillState::kFilling;
  record.pads = start.existing.whole;
  record.last_pad_bytes = record.pads == 0 ? 0 : record.pad_size;
  const fs::path record_path = options.folder / kFillRecordName;
  if (!WriteRecord(record_path, record, !start.resumed, failure)) {
    return faults.Say(record_path.string() + ": " + failure.why, kFillNotFull);
  }
  summary.free_at_start = space.free;
  if (!CatchStopRequests()) {
    faults.Say("cannot catch Ctrl+C: a stop will cut the pad being written", 0);
  }
  WritePads(options, first, record, summary, space, err);
  summary.pads = record.pads;
  summary.last_pad_bytes = record.last_pad_bytes;
  VolumeSpace left;
  // What a write may still take: not the clusters ext4 keeps for itself.
  summary.free_left = ReadVolumeSpace(options.folder, left, failure)
                          ? std::min(left.free, left.free_to_all)
                          : 0;
  return std::nullopt;
}

}  // namespace

int PrintReport(std::ostream& out, std::ostream& err, const std::string& text,
                int exit_code) {
  errno = 0;
  out << text << std::flush;
  if (out) return exit_code;
  const int error = errno;
  err << "padfill: standard output: "
      << (error != 0 ? std::generic_category().message(error) : "write error")
      << '\n'
      << std::flush;
  return kFillTrouble;
}

int RunFill(const FillOptions& options, std::ostream& out, std::ostream& err) {
  Faults faults(err);
  const fs::path& folder = options.folder;
  VolumeSpace space;
  SystemFailure failure;
  if (!IsFolder(folder, failure) || !ReadVolumeSpace(folder, space, failure)) {
    return faults.Say(folder.string() + ": " + failure.why, kFillTrouble);
  }
  FillStart start;
  if (const auto ended = PlanFill(options, space, faults, start)) return *ended;
  FillRecord& record = start.record;

  FillSummary summary;
  summary.name_digits = record.name_digits;
  summary.pad_size = record.pad_size;
  summary.resumed = start.resumed;
  summary.resumed_after = start.existing.whole;
  summary.pads = start.existing.whole;
  summary.last_pad_bytes = record.pad_size;
  summary.free_known = space.known();

  const bool full_already = start.resumed && record.state == FillState::kFull &&
                            space.known() &&
                            AtMostAClusterLeft(space, space.cluster);
  if (full_already) {
    summary.ending = FillEnding::kAlreadyFull;
    summary.resumed = false;
    summary.pads = record.pads;
    summary.last_pad_bytes = record.last_pad_bytes;
    summary.free_at_start = summary.free_left = space.free;
    return PrintReport(out, err, FillReportText(summary), kFillFull);
  }
  if (const auto ended =
          ContinueFill(options, start, space, summary, faults, err)) {
    return *ended;
  }
  int exit_code = ExitCodeOf(summary.ending);
  if (summary.ending == FillEnding::kNotFull) faults.Say(summary.failure, 0);
  record.state = StateOf(summary.ending);
  const fs::path record_path = folder / kFillRecordName;
  if (!WriteRecord(record_path, record, false, failure)) {
    faults.Say(
        record_path.string() + ": cannot record the fill's end: " + failure.why,
        0);
    exit_code = std::max(exit_code, kFillNotFull);
  }
  return PrintReport(out, err, FillReportText(summary), exit_code);
}

}  // namespace mkpad
