#include "check/pad_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "check/explain_bound.h"
#include "check/pad_origin.h"
#include "check/probed_source.h"
#include "check/seed_recovery.h"
#include "check/verdict_numbers.h"
#include "check/walk_halves.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// Read at a time to tell a zeroed file.
constexpr size_t kZeroReadBlock = size_t{1} << 20;

// The least size whose majority search takes its bytes from the walks
// before it (ProbedSource).
constexpr uint64_t kProbedFrom = uint64_t{1} << 20;

// A pad of `pad_size` bytes (StreamByteSource::kUnknownSize when not given)
// whose own bytes start the file for kRunBytes, or for the whole pad when it
// is shorter, explains the file as a pad whose rest was lost.
bool LeadingRunExplains(uint64_t leading_run, uint64_t pad_size) {
  return leading_run >= std::min(kRunBytes, pad_size);
}

bool Explains(uint64_t in_runs, uint64_t differing, uint64_t size,
              uint64_t leading_run, uint64_t pad_size) {
  return LeadingRunExplains(leading_run, pad_size) ||
         in_runs * kExplainedOneIn >= size || differing < size - differing;
}

// How much of the file the pad of `map` explains, to rank the pads that
// explain it: its own bytes at their offsets and its shifted bytes. The zero
// pad's own bytes are fill, which explains nothing.
uint64_t ExplainedBytes(const DamageMap& map, uint32_t origin) {
  if (origin == 0) return 0;
  return map.size - map.differing +
         map.bytes_of_kind[static_cast<size_t>(DamageKind::kShifted)];
}

// The bytes that are not fill (zeros, 0xFF) by the map of a pad: more than
// half of them explained cannot be bettered by another pad, whose bytes
// would have to be among the rest (bar one in 255 two pads share by
// chance).
uint64_t NotFill(const DamageMap& map) {
  return map.size - map.bytes_of_kind[static_cast<size_t>(DamageKind::kZeros)] -
         map.bytes_of_kind[static_cast<size_t>(DamageKind::kOnes)];
}

// Whether the pad a walk mapped, which explains the file, cannot be bettered:
// it explains at least half of what is not fill, and another pad's bytes can
// lie only in the rest.
bool Unbeatable(const DamageMap& map, uint32_t origin) {
  return origin != 0 && ExplainedBytes(map, origin) * 2 >= NotFill(map);
}

// The bytes in runs that make a pad explain a file of `size` bytes: a quick
// pass that has found as many cannot rule the pad out, and stops.
uint64_t EnoughInRuns(uint64_t size) {
  return size / kExplainedOneIn + (size % kExplainedOneIn != 0);
}

// Whether a walk whose damage proved dense at `offset` may stop there,
// because the pad of `origin` cannot explain the file whatever the rest
// holds.
CheckStatus RuledOut(ByteSource& source, uint32_t origin, uint64_t pad_size,
                     uint64_t offset, const DamageMap& before, KeptRuns* kept,
                     bool& ruled_out) {
  ruled_out = false;
  // A pad whose own bytes begin the file explains it whatever the rest
  // holds: no pass over the rest could rule it out.
  if (LeadingRunExplains(before.leading_run, pad_size) ||
      before.explained_in_runs * kFewRuns >= offset ||
      static_cast<double>(before.differing) <=
          kMostDiffer * static_cast<double>(offset)) {
    return {};
  }
  const uint64_t enough = EnoughInRuns(source.size());
  // Runs kept by another pad's pass from here on may already put enough in
  // runs, with nothing read.
  if (kept != nullptr && kept->complete && kept->from >= offset &&
      before.explained_in_runs +
              std::min(KeptInRuns(*kept, origin, pad_size, source.size()),
                       source.size() - offset) >=
          enough) {
    return {};
  }
  ExplainBound rest;
  CheckStatus read =
      BoundExplained(source, origin, pad_size, offset, rest, kept,
                     enough - std::min(enough, before.explained_in_runs));
  ruled_out =
      read.ok() && !Explains(before.explained_in_runs + rest.in_runs,
                             before.differing + rest.differing, source.size(),
                             before.leading_run, pad_size);
  return read;
}

PadReport Unreadable(uint64_t size, CheckStatus why) {
  PadReport report;
  report.status = PadStatus::kUnreadable;
  report.size = size;
  report.error = std::move(why);
  return report;
}

// Whether every byte is zero, without reading the holes the source knows of.
CheckStatus AllZero(ByteSource& source, bool& zero) {
  zero = false;
  const uint64_t size = source.size();
  std::vector<uint8_t> block(
      static_cast<size_t>(std::min<uint64_t>(size, kZeroReadBlock)));
  const std::vector<uint8_t> zeros(block.size());
  for (uint64_t offset = source.DataStart(0); offset < size;
       offset = std::max(offset, source.DataStart(offset))) {
    const uint64_t end =
        std::min(size, std::max(offset + 1, source.DataEnd(offset)));
    while (offset < end) {
      const auto piece = std::span(block).first(
          static_cast<size_t>(std::min<uint64_t>(end - offset, block.size())));
      if (CheckStatus read = source.ReadAt(offset, piece); !read.ok()) {
        return read;
      }
      if (std::memcmp(piece.data(), zeros.data(), piece.size()) != 0) {
        return {};
      }
      offset += piece.size();
    }
  }
  zero = true;
  return {};
}

// Maps the source against the pad of `origin` and reports on it when that
// pad explains it (always, when the seed was given): whether it did.
// `bounded`: a quick pass over the whole source did not rule the pad out.
CheckStatus Conclude(ByteSource& source, uint32_t origin,
                     const CheckOptions& options,
                     const ProgressReport& progress, KeptRuns* kept,
                     PadReport& report, bool& explains, bool bounded = false) {
  explains = false;
  const uint64_t pad_size =
      options.size.value_or(StreamByteSource::kUnknownSize);
  DamageMap map;
  WalkInHalves walk(source, origin, pad_size, options.keep_map, map, progress);
  // Without a seed, a walk through dense damage is judged once, where it
  // proves dense (the last place with enough still to come to split it):
  // a pad that cannot explain the file whatever the rest holds ends it.
  // Not a pad the quick pass left in: bounding all but the first few
  // stretches again would all but surely find what it found, and cost as
  // much.
  const bool may_stop = !options.seed && !bounded;
  if (may_stop) walk.ReturnAtDenseFrom(kDenseSample);
  bool judged = false;
  for (WalkPoint point = walk.Advance(); point != WalkPoint::kEnd;
       point = walk.Advance()) {
    if (point == WalkPoint::kUnread || point == WalkPoint::kStopped) {
      return walk.status();
    }
    const uint64_t offset = walk.counted_until();
    if (!may_stop || judged || walk.size() == StreamByteSource::kUnknownSize ||
        walk.size() - offset < kSplitWalkFrom) {
      continue;
    }
    judged = true;
    bool ruled_out = false;
    CheckStatus read = RuledOut(source, origin, pad_size, offset,
                                walk.Counted(), kept, ruled_out);
    if (!read.ok() || ruled_out) return read;
  }
  report.size = map.size;
  if (!options.seed && !Explains(map.explained_in_runs, map.differing,
                                 report.size, map.leading_run, pad_size)) {
    return {};
  }
  const uint64_t expected_size = options.size.value_or(report.size);
  if (expected_size != report.size) report.expected_size = expected_size;
  report.origin = origin;
  report.status = map.differing == 0 && !report.expected_size
                      ? PadStatus::kIntact
                      : PadStatus::kDamaged;
  report.differing_bytes = map.differing;
  report.first_difference = map.differing != 0
                                ? map.first_difference
                                : std::min(report.size, expected_size);
  report.seed_undecided = !options.seed && map.repeats_leading_run;
  // The verdict stands without the map.
  if (options.keep_map) report.error = map.ranges_kept;
  report.map = std::move(map);
  explains = true;
  return {};
}

// Whether the pad of `origin` cannot explain the source, from a quick pass
// over it.
CheckStatus RuledOutAtOnce(ByteSource& source, uint32_t origin,
                           uint64_t pad_size, KeptRuns& kept, bool& ruled_out) {
  ExplainBound bound;
  CheckStatus read = kept.complete
                         ? BoundWithKeptRuns(source, kept, origin, pad_size,
                                             bound, EnoughInRuns(source.size()))
                         : BoundExplained(source, origin, pad_size, 0, bound,
                                          &kept, EnoughInRuns(source.size()));
  ruled_out = read.ok() && !Explains(bound.in_runs, bound.differing,
                                     source.size(), 0, pad_size);
  return read;
}

// A pad that explains a tenth of a file in runs lies under some 17 of the
// sampled windows (kSampledWindows x 0.1 x 53 / 64); one under fewer than
// half as many is first tried by a quick pass, which most likely rules it
// out without a walk.
constexpr size_t kSeldomSampled =
    kSampledWindows * kRunWindowStride / kRunBytes / kExplainedOneIn / 2;

// The pad whose bytes begin `head` with a run of kRunBytes, if one does.
std::optional<uint32_t> LeadingRunOrigin(ByteSource& head) {
  std::vector<uint8_t> start(kRunBytes);
  if (head.size() < kRunBytes || !head.ReadAt(0, start).ok()) {
    return std::nullopt;
  }
  const auto origin =
      RecoverWindowState(std::span(start).first(kIdentifyingBytes));
  if (!origin || *origin == 0 || !PadMatches(*origin, start)) {
    return std::nullopt;
  }
  return origin;
}

// The candidate a file's verdict judges first: the pad its first
// kIdentifyingBytes begin, unless they are zeros.
std::optional<uint32_t> FirstCandidate(ByteSource& source) {
  std::vector<uint8_t> start(kIdentifyingBytes);
  if (source.size() < start.size() || !source.ReadAt(0, start).ok() ||
      std::all_of(start.begin(), start.end(),
                  [](uint8_t byte) { return byte == 0; })) {
    return std::nullopt;
  }
  for (const uint32_t origin : StartOrigins(start)) {
    if (origin != 0) return origin;
  }
  return std::nullopt;
}

}  // namespace

bool ExplainsFile(const DamageMap& map, uint64_t size) {
  return Explains(map.explained_in_runs, map.differing, size, map.leading_run,
                  StreamByteSource::kUnknownSize);
}

PadReport CheckPad(ByteSource& source, const CheckOptions& options,
                   const ProgressReport& progress) {
  PadReport report;
  report.size = source.size();
  report.status = PadStatus::kNotPad;
  // The runs a quick pass finds, for the passes after it.
  KeptRuns kept;
  if (report.size == 0) {
    report.status = PadStatus::kEmpty;
    if (options.size && *options.size != 0) report.expected_size = options.size;
    return report;
  }
  if (options.seed) {
    bool explains = false;
    if (CheckStatus read = Conclude(source, PadOrigin(*options.seed), options,
                                    progress, &kept, report, explains);
        !read.ok()) {
      return Unreadable(report.size, std::move(read));
    }
    return report;
  }
  std::vector<uint8_t> start(
      static_cast<size_t>(std::min<uint64_t>(report.size, kIdentifyingBytes)));
  if (CheckStatus read = source.ReadAt(0, start); !read.ok()) {
    return Unreadable(report.size, std::move(read));
  }
  // The zero pad is the one pad that a zeroed or sparse file also is.
  if (std::all_of(start.begin(), start.end(),
                  [](uint8_t byte) { return byte == 0; })) {
    bool zero = false;
    if (CheckStatus read = AllZero(source, zero); !read.ok()) {
      return Unreadable(report.size, std::move(read));
    }
    if (zero) {
      report.status = PadStatus::kZeroFilled;
      return report;
    }
  }
  if (report.size < kIdentifyingBytes) {
    // Too few bytes to name one pad, but enough to rule every pad out.
    if (!RecoverOrigins(start, 0, 1).empty()) {
      report.status = PadStatus::kTooShort;
    }
    return report;
  }
  // The bytes the majority search wants are kept as the walks before it
  // read them; below kProbedFrom, where their reads cost little, the
  // offsets are not worth finding and sorting for every file checked.
  ProbedSource probed(source, report.size >= kProbedFrom
                                  ? SearchOffsets(report.size)
                                  : std::vector<uint64_t>{});
  CandidateList candidates(probed, start);
  const uint64_t pad_size =
      options.size.value_or(StreamByteSource::kUnknownSize);
  // The pad that explains the most of the file is named, the earlier on a
  // tie; one that explains at least half of what is not fill cannot be
  // bettered, and ends the search.
  std::optional<uint64_t> best_explained;
  for (;;) {
    std::optional<Candidate> next;
    if (CheckStatus read = candidates.Next(next); !read.ok()) {
      return Unreadable(report.size, std::move(read));
    }
    if (!next) break;
    const bool bounded = next->sampled && *next->sampled < kSeldomSampled;
    if (bounded) {
      bool ruled_out = false;
      if (CheckStatus read =
              RuledOutAtOnce(probed, next->origin, pad_size, kept, ruled_out);
          !read.ok()) {
        return Unreadable(report.size, std::move(read));
      }
      if (ruled_out) continue;
    }
    PadReport judged;
    judged.size = report.size;
    judged.status = PadStatus::kNotPad;
    bool explains = false;
    if (CheckStatus read = Conclude(probed, next->origin, options, progress,
                                    &kept, judged, explains, bounded);
        !read.ok()) {
      return Unreadable(report.size, std::move(read));
    }
    if (!explains) continue;
    const uint64_t explained = ExplainedBytes(judged.map, judged.origin);
    if (best_explained && explained <= *best_explained) continue;
    best_explained = explained;
    const bool unbeatable = Unbeatable(judged.map, judged.origin);
    report = std::move(judged);
    if (unbeatable) break;
  }
  return report;
}

PadReport CheckStream(StreamByteSource& source, size_t window,
                      const CheckOptions& options,
                      const ProgressReport& progress, uint64_t spool_limit) {
  // The pad the stream's first bytes begin, whose bytes then need not be
  // kept while the stream goes on with them.
  if (CheckStatus read = source.ReadHead(std::min<size_t>(window, kRunBytes));
      !read.ok()) {
    return Unreadable(0, std::move(read));
  }
  std::optional<uint32_t> leading;
  if (options.seed) {
    leading = PadOrigin(*options.seed);
  } else if (!source.ended()) {
    leading = LeadingRunOrigin(source.head());
  }
  if (CheckStatus read = source.ReadHead(window, leading); !read.ok()) {
    return Unreadable(0, std::move(read));
  }
  if (source.ended()) return CheckPad(source.head(), options, progress);
  PadReport report;
  report.status = PadStatus::kNotPad;
  bool explains = false;
  if (options.seed) {
    // The file's verdict too: its one walk, against the pad given.
    if (CheckStatus read = Conclude(source, PadOrigin(*options.seed), options,
                                    progress, nullptr, report, explains);
        !read.ok()) {
      return Unreadable(0, std::move(read));
    }
    return report;
  }
  // The pad the window's verdict names is walked as the stream comes, and
  // the rest is spooled, in case the verdict on the whole stream is
  // another's.
  std::optional<uint32_t> origin;
  if (const PadReport head = CheckPad(source.head());
      head.status == PadStatus::kIntact || head.status == PadStatus::kDamaged) {
    origin = head.origin;
  }
  source.SpoolFrom(origin ? origin : leading, spool_limit);
  CheckStatus read = origin ? Conclude(source, *origin, options, progress,
                                       nullptr, report, explains)
                            : source.ReadToEnd(progress);
  if (!read.ok()) return Unreadable(0, std::move(read));
  // A file is judged against the pad its first bytes begin first, and is
  // that pad's when it explains it past bettering: so is the stream,
  // without another walk.
  if (explains && origin == FirstCandidate(source.head()) &&
      Unbeatable(report.map, report.origin)) {
    return report;
  }
  if (source.Rereadable()) return CheckPad(source, options, progress);
  // The stream could not be kept: the pad the window names is all there is.
  if (explains) {
    report.pad_chosen_from = window;
    return report;
  }
  report = {};
  report.status = PadStatus::kUnidentified;
  report.size = window;
  return report;
}

}  // namespace mkpad
