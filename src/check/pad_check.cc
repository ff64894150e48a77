#include "check/pad_check.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "check/explain_bound.h"
#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "check/verdict_numbers.h"
#include "check/walk.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// Read at a time to tell a zeroed file.
constexpr size_t kZeroReadBlock = size_t{1} << 20;

bool Explains(uint64_t in_runs, uint64_t differing, uint64_t size) {
  return in_runs * kExplainedOneIn >= size || differing < size - differing;
}

// Whether a walk whose damage proved dense at `offset` may stop there,
// because the pad of `origin` cannot explain the file whatever the rest
// holds. `unread` on a read error.
bool RuledOut(ByteSource& source, uint32_t origin, uint64_t pad_size,
              uint64_t offset, const DamageMap& before, KeptRuns* kept,
              bool& unread) {
  if (before.explained_in_runs * kFewRuns >= offset ||
      static_cast<double>(before.differing) <=
          kMostDiffer * static_cast<double>(offset)) {
    return false;
  }
  ExplainBound rest;
  if (!BoundExplained(source, origin, pad_size, offset, rest, kept)) {
    unread = true;
    return false;
  }
  return !Explains(before.explained_in_runs + rest.in_runs,
                   before.differing + rest.differing, source.size());
}

PadReport Unreadable(uint64_t size, const ByteSource& source) {
  PadReport report;
  report.status = PadStatus::kUnreadable;
  report.size = size;
  report.error = source.error();
  return report;
}

// Whether every byte is zero, without reading the holes the source knows of;
// empty on a read error.
std::optional<bool> AllZero(ByteSource& source) {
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
      if (!source.ReadAt(offset, piece)) return std::nullopt;
      if (std::memcmp(piece.data(), zeros.data(), piece.size()) != 0) {
        return false;
      }
      offset += piece.size();
    }
  }
  return true;
}

// Maps the source against the pad of `origin` and reports on it when that
// pad explains it (always, when the seed was given): whether it did, or
// empty on a read error.
std::optional<bool> Conclude(ByteSource& source, uint32_t origin,
                             const CheckOptions& options,
                             const ProgressReport& progress, KeptRuns* kept,
                             PadReport& report) {
  const uint64_t pad_size =
      options.size.value_or(StreamByteSource::kUnknownSize);
  bool ruled_out = false;
  bool unread = false;
  DenseDamageStop stop_dense;
  if (!options.seed) {
    stop_dense = [&](uint64_t offset, const DamageMap& before) {
      ruled_out =
          RuledOut(source, origin, pad_size, offset, before, kept, unread);
      return ruled_out || unread;
    };
  }
  DamageMap map;
  if (!MapDamage(source, origin, pad_size, options.keep_map, map, progress,
                 kSplitWalkFrom, stop_dense) ||
      unread) {
    return std::nullopt;
  }
  if (ruled_out) return false;
  report.size = map.size;
  if (!options.seed && !ExplainsFile(map, report.size)) return false;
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
  if (options.keep_map && map.ranges_lost) {
    report.error = "no temporary space left for the map";
  }
  report.map = std::move(map);
  return true;
}

// Whether the pad of `origin` cannot explain the source, from a quick pass
// over it; empty on a read error.
std::optional<bool> RuledOutAtOnce(ByteSource& source, uint32_t origin,
                                   uint64_t pad_size, KeptRuns& kept) {
  ExplainBound bound;
  const bool read =
      kept.complete ? BoundWithKeptRuns(source, kept, origin, pad_size, bound)
                    : BoundExplained(source, origin, pad_size, 0, bound, &kept);
  if (!read) return std::nullopt;
  return !Explains(bound.in_runs, bound.differing, source.size());
}

// A pad that explains a tenth of a file in runs lies under some 17 of the
// sampled windows (kSampledWindows x 0.1 x 53 / 64); one under fewer than
// half as many is first tried by a quick pass, which most likely rules it
// out without a walk.
constexpr size_t kSeldomSampled =
    kSampledWindows * kRunWindowStride / kRunBytes / kExplainedOneIn / 2;

// The candidates after the start's: the pad of the first run, the one
// found most often at random places, then the majority search.
std::optional<bool> JudgeLaterCandidates(ByteSource& source, uint64_t pad_size,
                                         KeptRuns& kept,
                                         std::vector<uint32_t>& tried,
                                         const JudgeOrigin& judge) {
  const auto untried = [&](uint32_t origin) {
    return origin != 0 &&
           std::find(tried.begin(), tried.end(), origin) == tried.end();
  };
  const auto judge_new = [&](uint32_t origin,
                             bool seldom) -> std::optional<bool> {
    if (!untried(origin)) return false;
    tried.push_back(origin);
    if (seldom) {
      const auto ruled_out = RuledOutAtOnce(source, origin, pad_size, kept);
      if (!ruled_out) return std::nullopt;
      if (*ruled_out) return false;
    }
    return judge(origin);
  };
  const auto seldom_sampled = [](const std::vector<uint32_t>& sampled,
                                 uint32_t origin) {
    return static_cast<size_t>(std::count(sampled.begin(), sampled.end(),
                                          origin)) < kSeldomSampled;
  };
  std::vector<uint32_t> sampled;
  uint64_t first_sampled = 0;
  if (!SampleRuns(source, sampled, first_sampled)) return std::nullopt;
  if (!sampled.empty()) {
    std::optional<uint32_t> first;
    if (!FindFirstRun(source, first_sampled + kRunBytes, first)) {
      return std::nullopt;
    }
    if (first) {
      const auto decided = judge_new(*first, seldom_sampled(sampled, *first));
      if (!decided || *decided) return decided;
    }
    const uint32_t most = MostFrequent(sampled);
    const auto decided = judge_new(most, seldom_sampled(sampled, most));
    if (!decided || *decided) return decided;
  }
  // No runs: damage spread byte by byte.
  return SearchMajority(source, tried, judge);
}

// The pad whose bytes begin `head` with a run of kRunBytes, if one does.
std::optional<uint32_t> LeadingRunOrigin(ByteSource& head) {
  std::vector<uint8_t> start(kRunBytes);
  if (head.size() < kRunBytes || !head.ReadAt(0, start)) return std::nullopt;
  const auto origin =
      RecoverWindowState(std::span(start).first(kIdentifyingBytes));
  if (!origin || *origin == 0 || !PadMatches(*origin, start)) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace

bool ExplainsFile(const DamageMap& map, uint64_t size) {
  return Explains(map.explained_in_runs, map.differing, size);
}

PadReport CheckPad(ByteSource& source, const CheckOptions& options,
                   const ProgressReport& progress) {
  PadReport report;
  report.size = source.size();
  report.status = PadStatus::kNotPad;
  // The runs a quick pass finds, for the passes after it.
  KeptRuns kept;
  const JudgeOrigin judge = [&](uint32_t origin) {
    return Conclude(source, origin, options, progress, &kept, report);
  };
  if (report.size == 0) {
    report.status = PadStatus::kEmpty;
    if (options.size && *options.size != 0) report.expected_size = options.size;
    return report;
  }
  if (options.seed) {
    if (!judge(PadOrigin(*options.seed))) {
      return Unreadable(report.size, source);
    }
    return report;
  }
  std::vector<uint8_t> start(
      static_cast<size_t>(std::min<uint64_t>(report.size, kIdentifyingBytes)));
  if (!source.ReadAt(0, start)) return Unreadable(report.size, source);
  // The zero pad is the one pad that a zeroed or sparse file also is.
  if (std::all_of(start.begin(), start.end(),
                  [](uint8_t byte) { return byte == 0; })) {
    const auto zero = AllZero(source);
    if (!zero) return Unreadable(report.size, source);
    if (*zero) {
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
  // An intact pad names itself in its first bytes, and is then read once.
  std::vector<uint32_t> tried;
  for (uint32_t origin : StartOrigins(start)) {
    if (origin == 0) continue;
    tried.push_back(origin);
    const auto decided = judge(origin);
    if (!decided) return Unreadable(report.size, source);
    if (*decided) return report;
  }
  if (!JudgeLaterCandidates(
          source, options.size.value_or(StreamByteSource::kUnknownSize), kept,
          tried, judge)) {
    return Unreadable(report.size, source);
  }
  return report;
}

PadReport CheckStream(StreamByteSource& source, size_t window,
                      const CheckOptions& options,
                      const ProgressReport& progress) {
  // The pad the stream's first bytes begin, whose bytes then need not be
  // kept while the stream goes on with them.
  if (!source.ReadHead(std::min<size_t>(window, kRunBytes))) {
    return Unreadable(0, source);
  }
  std::optional<uint32_t> leading;
  if (options.seed) {
    leading = PadOrigin(*options.seed);
  } else if (!source.ended()) {
    leading = LeadingRunOrigin(source.head());
  }
  if (!source.ReadHead(window, leading)) return Unreadable(0, source);
  if (source.ended()) return CheckPad(source.head(), options, progress);
  PadReport report;
  report.size = window;
  std::optional<uint32_t> origin;
  if (options.seed) {
    origin = PadOrigin(*options.seed);
  } else {
    // The pad the window's verdict names, as a file's would.
    const PadReport head = CheckPad(source.head());
    if (head.status != PadStatus::kIntact &&
        head.status != PadStatus::kDamaged) {
      report.status = PadStatus::kUnidentified;
      return report;
    }
    origin = head.origin;
  }
  report.status = PadStatus::kNotPad;
  if (!Conclude(source, *origin, options, progress, nullptr, report)) {
    return Unreadable(0, source);
  }
  return report;
}

}  // namespace mkpad
