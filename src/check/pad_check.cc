#include "check/pad_check.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "pad/pad_seed.h"

namespace mkpad {
namespace {

// Large reads for throughput; the expected bytes are made in smaller pieces
// so that both sides of each comparison stay in cache.
constexpr size_t kReadBlock = size_t{1} << 20;
constexpr size_t kCompareBlock = size_t{64} << 10;

// Each origin found is compared with the whole file. A pad yields one; more
// come only from stretches of something else (runs of zeros, say), so a few
// are enough to keep.
constexpr size_t kMaxOrigins = 8;

// Offsets this close share one read when the search gathers its bytes.
constexpr uint64_t kGatherSpan = 64 << 10;

// The search draws its offsets from a fixed sequence, so that a file always
// gets the same verdict.
constexpr uint64_t kSearchSeed = 0x6D6B7061645F6368u;

// The offsets of one attempt: those that name candidates, then the score's.
constexpr size_t kOffsetsPerAttempt = kNamingBytes + kScoreBytes;

struct Tally {
  uint32_t origin = 0;
  uint64_t differing = 0;
  uint64_t first_difference = 0;
};

// A pad explains a file when it matches more than half of its bytes: a wrong
// pad matches about one byte in 255.
bool Explains(const Tally& tally, uint64_t size) {
  return tally.differing < size - tally.differing;
}

void CountDifferences(std::span<const uint8_t> actual,
                      std::span<const uint8_t> expected, uint64_t offset,
                      Tally& tally) {
  if (std::memcmp(actual.data(), expected.data(), actual.size()) == 0) return;
  const auto first =
      std::mismatch(actual.begin(), actual.end(), expected.begin()).first -
      actual.begin();
  if (tally.differing == 0) {
    tally.first_difference = offset + static_cast<uint64_t>(first);
  }
  uint64_t differing = 0;
  for (size_t i = static_cast<size_t>(first); i < actual.size(); ++i) {
    differing += actual[i] != expected[i];
  }
  tally.differing += differing;
}

// Compares the whole source with the pad of each origin. Stops early once no
// origin can explain the file, leaving lower bounds. False on a read error.
bool TallyDifferences(ByteSource& source, std::vector<Tally>& tallies) {
  const uint64_t size = source.size();
  std::vector<uint8_t> actual(
      static_cast<size_t>(std::min<uint64_t>(size, kReadBlock)));
  std::vector<uint8_t> expected(std::min(actual.size(), kCompareBlock));
  for (uint64_t offset = 0; offset < size;) {
    const auto block = std::span(actual).first(
        static_cast<size_t>(std::min<uint64_t>(size - offset, actual.size())));
    if (!source.ReadAt(offset, block)) return false;
    bool any_hope = false;
    for (Tally& tally : tallies) {
      if (!Explains(tally, size)) continue;
      for (size_t done = 0; done < block.size(); done += expected.size()) {
        const auto piece =
            block.subspan(done, std::min(expected.size(), block.size() - done));
        const auto want = std::span(expected).first(piece.size());
        GeneratePad(StateAtOffset(tally.origin, offset + done), want);
        CountDifferences(piece, want, offset + done, tally);
      }
      any_hope = any_hope || Explains(tally, size);
    }
    if (!any_hope) break;
    offset += block.size();
  }
  return true;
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
      static_cast<size_t>(std::min<uint64_t>(size, kReadBlock)));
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

// The bytes at `offsets`, in their order; nearby offsets share one read.
// False on a read error.
bool ReadBytesAt(ByteSource& source, std::span<const uint64_t> offsets,
                 std::vector<uint8_t>& bytes) {
  std::vector<size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  bytes.resize(offsets.size());
  std::vector<uint8_t> buffer;
  for (size_t first = 0; first < order.size();) {
    const uint64_t start = offsets[order[first]];
    size_t last = first;
    while (last + 1 < order.size() &&
           offsets[order[last + 1]] - start < kGatherSpan) {
      ++last;
    }
    buffer.resize(static_cast<size_t>(offsets[order[last]] - start + 1));
    if (!source.ReadAt(start, buffer)) return false;
    for (size_t k = first; k <= last; ++k) {
      bytes[order[k]] = buffer[static_cast<size_t>(offsets[order[k]] - start)];
    }
    first = last + 1;
  }
  return true;
}

// Compares the source with each new origin and reports the best one when it
// explains the file; `report.status` stays kNotPad otherwise.
bool Judge(ByteSource& source, const std::vector<uint32_t>& origins,
           PadReport& report) {
  if (origins.empty()) return true;
  std::vector<Tally> tallies;
  for (uint32_t origin : origins) tallies.push_back({.origin = origin});
  if (!TallyDifferences(source, tallies)) return false;
  const Tally& best = *std::min_element(
      tallies.begin(), tallies.end(),
      [](const Tally& a, const Tally& b) { return a.differing < b.differing; });
  if (!Explains(best, report.size)) return true;
  report.status =
      best.differing == 0 ? PadStatus::kIntact : PadStatus::kDamaged;
  report.origin = best.origin;
  report.differing_bytes = best.differing;
  report.first_difference = best.first_difference;
  return true;
}

// Seeks, by random attempts, a pad not in `tried` that explains the file,
// and reports it; `report.status` stays kNotPad when none is found. Every
// origin compared with the file joins `tried`. False on a read error.
bool Search(ByteSource& source, std::vector<uint32_t>& tried,
            PadReport& report) {
  std::mt19937_64 random(kSearchSeed);
  std::uniform_int_distribution<uint64_t> any_offset(0, report.size - 1);
  std::uniform_int_distribution<uint64_t> other_offset(
      0, report.size - kNamingBytes - 1);
  std::vector<uint64_t> offsets;
  offsets.reserve(kSearchAttempts * kOffsetsPerAttempt);
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    uint64_t naming[kNamingBytes];
    for (size_t i = 0; i < kNamingBytes; ++i) {
      do {
        naming[i] = any_offset(random);
      } while (std::find(naming, naming + i, naming[i]) != naming + i);
    }
    offsets.insert(offsets.end(), std::begin(naming), std::end(naming));
    // Score offsets apart from the naming ones, which every candidate matches:
    // drawn among the others, then moved past the taken ones below them.
    std::sort(std::begin(naming), std::end(naming));
    for (int i = 0; i < kScoreBytes; ++i) {
      uint64_t offset = other_offset(random);
      for (uint64_t taken : naming) offset += offset >= taken;
      offsets.push_back(offset);
    }
  }
  std::vector<uint8_t> bytes;
  if (!ReadBytesAt(source, offsets, bytes)) return false;

  for (size_t first = 0; first < offsets.size(); first += kOffsetsPerAttempt) {
    ProbeByte naming[kNamingBytes];
    for (size_t i = 0; i < kNamingBytes; ++i) {
      naming[i] = {.offset = offsets[first + i], .byte = bytes[first + i]};
    }
    const auto origins =
        RecoverOrigins(naming, std::numeric_limits<size_t>::max());
    if (origins.empty()) continue;
    // The score's offsets, as multipliers from an origin to its state there.
    uint32_t to_score[kScoreBytes];
    for (size_t i = 0; i < kScoreBytes; ++i) {
      to_score[i] = StateAtOffset(1, offsets[first + kNamingBytes + i]);
    }
    for (uint32_t origin : origins) {
      if (std::find(tried.begin(), tried.end(), origin) != tried.end()) {
        continue;
      }
      int matches = 0;
      for (size_t i = 0; i < kScoreBytes; ++i) {
        uint32_t state = PadMultiplyMod(origin, to_score[i]);
        matches += NextPadByte(state) == bytes[first + kNamingBytes + i];
      }
      if (matches < kScoreMatches) continue;
      tried.push_back(origin);
      if (!Judge(source, {origin}, report)) return false;
      if (report.status != PadStatus::kNotPad) return true;
    }
  }
  return true;
}

// The origins, at their own offsets, of the runs of at least kRunBytes that
// kSampledWindows windows at random offsets fall into, and the least offset
// of those windows. False on a read error.
bool SampleRuns(ByteSource& source, std::vector<uint32_t>& origins,
                uint64_t& first_offset) {
  const uint64_t size = source.size();
  // No run to find, or few enough places to try each.
  if (size < kRunBytes) return true;
  const uint64_t places = size - kIdentifyingBytes + 1;
  std::vector<uint64_t> offsets;
  if (places <= kSampledWindows) {
    offsets.resize(static_cast<size_t>(places));
    std::iota(offsets.begin(), offsets.end(), uint64_t{0});
  } else {
    std::mt19937_64 random(kSearchSeed);
    std::uniform_int_distribution<uint64_t> any_offset(0, places - 1);
    offsets.resize(kSampledWindows);
    for (uint64_t& offset : offsets) offset = any_offset(random);
    std::sort(offsets.begin(), offsets.end());
  }
  // The window and enough bytes either side to see a whole run.
  constexpr uint64_t kReach = kRunBytes - kIdentifyingBytes;
  std::vector<uint8_t> around;
  for (uint64_t offset : offsets) {
    const uint64_t from = offset - std::min(offset, kReach);
    const uint64_t to = std::min(size, offset + kIdentifyingBytes + kReach);
    around.resize(static_cast<size_t>(to - from));
    if (!source.ReadAt(from, around)) return false;
    const auto window = std::span(around).subspan(
        static_cast<size_t>(offset - from), kIdentifyingBytes);
    const auto found = RecoverOrigins(window, offset, 2);
    if (found.size() != 1 || found[0] == 0) continue;
    std::vector<uint8_t> pad(around.size());
    GeneratePad(StateAtOffset(found[0], from), pad);
    // The run through the window, within the bytes read.
    auto first = around.begin() + static_cast<ptrdiff_t>(offset - from);
    auto last = first + kIdentifyingBytes;
    while (first != around.begin() &&
           first[-1] == pad[static_cast<size_t>(first - around.begin() - 1)]) {
      --first;
    }
    while (last != around.end() &&
           *last == pad[static_cast<size_t>(last - around.begin())]) {
      ++last;
    }
    if (static_cast<uint64_t>(last - first) < kRunBytes) continue;
    if (origins.empty()) first_offset = offset;
    origins.push_back(found[0]);
  }
  return true;
}

uint32_t MostFrequent(std::vector<uint32_t> values) {
  std::sort(values.begin(), values.end());
  uint32_t best = values.front();
  size_t best_count = 0;
  for (auto it = values.begin(); it != values.end();) {
    const auto next = std::upper_bound(it, values.end(), *it);
    if (static_cast<size_t>(next - it) > best_count) {
      best = *it;
      best_count = static_cast<size_t>(next - it);
    }
    it = next;
  }
  return best;
}

std::string Decimal(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

std::string Count(uint64_t count, const char* one, const char* many) {
  return Decimal(count) + " " + (count == 1 ? one : many);
}

// "seed 0x0000002A or 0x8000002B, tick count 3590324223 or 3573546879": every
// seed of the origin, then their tick counts in the same order.
std::string SeedsText(uint32_t origin) {
  std::string seeds = "seed ";
  std::string ticks = "tick count ";
  const char* separator = "";
  for (uint32_t seed : SeedsWithOrigin(origin)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08" PRIX32, seed);
    seeds += separator;
    seeds += hex;
    ticks += separator;
    ticks += Decimal(TickCountFromSeed(seed));
    separator = " or ";
  }
  return seeds + ", " + ticks;
}

// ", 74.99% intact, 0 zeros, ...": the share outside every range (rounded
// down, so that only an intact file shows 100%), the bytes of each kind, and
// what else the verdict must say.
std::string DamageText(const PadReport& report) {
  uint64_t in_ranges = 0;
  for (uint64_t bytes : report.map.bytes_of_kind) in_ranges += bytes;
  const uint64_t outside = report.size - std::min(report.size, in_ranges);
  const auto hundredths = static_cast<uint64_t>(
      std::floor(static_cast<double>(outside) * 10000.0 /
                 static_cast<double>(std::max<uint64_t>(report.size, 1))));
  char share[32];
  std::snprintf(share, sizeof share, ", %" PRIu64 ".%02" PRIu64 "%% intact",
                hundredths / 100, hundredths % 100);
  std::string text = share;
  for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
    text += ", " + Decimal(report.map.bytes_of_kind[kind]) + " " +
            DamageKindName(static_cast<DamageKind>(kind));
  }
  if (report.expected_size) {
    text += ", " + Count(*report.expected_size, "byte", "bytes") + " expected";
  }
  if (report.seed_undecided) {
    text +=
        ", its start repeats later: --seed tells the pad from a wrap-around";
  }
  return text;
}

}  // namespace

double MissProbability(uint64_t size, uint64_t pad_bytes) {
  if (pad_bytes < kNamingBytes || size <= kNamingBytes) return 1.0;
  // The kNamingBytes distinct offsets of an attempt all hold the pad's bytes
  // with probability k(k-1)... / (N(N-1)...); the listing is complete, so
  // the pad is then among the candidates.
  double all_named = 1;
  for (size_t i = 0; i < kNamingBytes; ++i) {
    all_named *=
        static_cast<double>(pad_bytes - i) / static_cast<double>(size - i);
  }
  // Each score offset, drawn on its own among the other N - kNamingBytes,
  // holds a pad byte with probability hit; the score falls short when fewer
  // than kScoreMatches of kScoreBytes such draws do (another byte matching
  // by chance only helps).
  const double hit = static_cast<double>(pad_bytes - kNamingBytes) /
                     static_cast<double>(size - kNamingBytes);
  double short_score = 0;
  double ways = 1;  // kScoreBytes choose i
  for (int i = 0; i < kScoreMatches; ++i) {
    short_score += ways * std::pow(hit, i) * std::pow(1 - hit, kScoreBytes - i);
    ways = ways * (kScoreBytes - i) / (i + 1);
  }
  return std::pow(1.0 - all_named * (1.0 - short_score), kSearchAttempts);
}

SearchWorstCase WorstSearchCase() {
  // More pad bytes only help, so the bare majority k = N/2 + 1 is the worst
  // share. For three naming bytes both chances above rise with N, for odd
  // and even N apart (for odd N the first is (N+1)(N-3) / (8N(N-2)), rising
  // towards 1/8; for even N, (N+2) / (8(N-1)), above 1/8), so the worst is
  // among the first sizes; the scan runs well past them. It finds N = 13,
  // k = 7: all three named with probability 210/1716 = 0.1224, a score short
  // with P(Binomial(32, 0.4) <= 5) = 0.0028, so one attempt finds the pad
  // with probability 0.1220 and all 200 miss with 0.878^200 = 5.0e-12.
  constexpr uint64_t kSizesScanned = 4096;
  SearchWorstCase worst{0, 0, -1};
  for (uint64_t size = kIdentifyingBytes;
       size < kIdentifyingBytes + kSizesScanned; ++size) {
    const uint64_t pad_bytes = size / 2 + 1;
    const double miss = MissProbability(size, pad_bytes);
    if (miss > worst.miss) worst = {size, pad_bytes, miss};
  }
  return worst;
}

bool ExplainsFile(const DamageMap& map, uint64_t size) {
  return map.explained_in_runs * 10 >= size ||
         map.differing < size - map.differing;
}

namespace {

// The pad whose bytes begin `bytes` with a run of kRunBytes, if one does.
std::optional<uint32_t> LeadingRunOrigin(std::span<const uint8_t> bytes) {
  if (bytes.size() < kRunBytes) return std::nullopt;
  const auto origins = RecoverOrigins(bytes.first(kIdentifyingBytes), 0, 2);
  if (origins.size() != 1 || origins[0] == 0) return std::nullopt;
  std::vector<uint8_t> pad(kRunBytes);
  GeneratePad(origins[0], pad);
  if (!std::equal(pad.begin(), pad.end(), bytes.begin())) return std::nullopt;
  return origins[0];
}

// Maps the source against the pad of `origin` and reports on it when that
// pad explains it (always, when the seed was given). False on a read error.
bool Conclude(ByteSource& source, uint32_t origin, const CheckOptions& options,
              const ProgressReport& progress, PadReport& report) {
  const uint64_t pad_size =
      options.size.value_or(StreamByteSource::kUnknownSize);
  DamageMap map;
  if (!MapDamage(source, origin, options.size ? pad_size : source.size(),
                 options.keep_map, map, progress)) {
    return false;
  }
  report.size = map.size;
  if (!options.seed && !ExplainsFile(map, report.size)) return true;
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
  report.map = std::move(map);
  return true;
}

}  // namespace

PadReport CheckStream(StreamByteSource& source, size_t window,
                      const CheckOptions& options,
                      const ProgressReport& progress) {
  // The usual case first: a pad that begins with a run names itself, and the
  // stream is checked as it comes, without a window in memory.
  if (!source.ReadHead(std::min<size_t>(window, kRunBytes))) {
    return Unreadable(0, source);
  }
  std::optional<uint32_t> origin;
  if (options.seed) {
    origin = PadOrigin(*options.seed);
  } else if (!source.ended()) {
    origin = LeadingRunOrigin(source.head().bytes());
  }
  if (!origin && !source.ReadHead(window)) return Unreadable(0, source);
  if (source.ended()) return CheckPad(source.head(), options, progress);
  PadReport report;
  report.size = window;
  report.status = PadStatus::kUnidentified;
  if (!origin) {
    const PadReport head = CheckPad(
        source.head(),
        {.seed = std::nullopt, .size = std::nullopt, .keep_map = false});
    if (head.status != PadStatus::kIntact &&
        head.status != PadStatus::kDamaged) {
      return report;
    }
    origin = head.origin;
  }
  report.status = PadStatus::kNotPad;
  if (!Conclude(source, *origin, options, progress, report)) {
    return Unreadable(0, source);
  }
  return report;
}

PadReport CheckPad(ByteSource& source, const CheckOptions& options,
                   const ProgressReport& progress) {
  PadReport report;
  report.size = source.size();
  report.status = PadStatus::kNotPad;
  std::vector<uint32_t> tried;
  const auto judge = [&](uint32_t origin) {
    tried.push_back(origin);
    return Conclude(source, origin, options, progress, report);
  };
  const auto untried = [&](uint32_t origin) {
    return origin != 0 &&
           std::find(tried.begin(), tried.end(), origin) == tried.end();
  };

  if (report.size == 0) {
    report.status = PadStatus::kEmpty;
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
  for (uint32_t origin : RecoverOrigins(start, 0, kMaxOrigins)) {
    if (!untried(origin)) continue;
    if (!judge(origin)) return Unreadable(report.size, source);
    if (report.status != PadStatus::kNotPad) return report;
  }

  // The first run any pad explains names the pad; where that pad explains
  // too little, the one found most often at random places.
  std::vector<uint32_t> sampled;
  uint64_t first_sampled = 0;
  if (!SampleRuns(source, sampled, first_sampled)) {
    return Unreadable(report.size, source);
  }
  if (!sampled.empty()) {
    std::optional<uint32_t> first;
    if (!FindFirstRun(source, first_sampled + kRunBytes, first)) {
      return Unreadable(report.size, source);
    }
    if (first && untried(*first)) {
      if (!judge(*first)) return Unreadable(report.size, source);
      if (report.status != PadStatus::kNotPad) return report;
    }
    const uint32_t most = MostFrequent(sampled);
    if (untried(most)) {
      if (!judge(most)) return Unreadable(report.size, source);
      if (report.status != PadStatus::kNotPad) return report;
    }
  }

  // No runs: damage spread byte by byte. The pad that holds most bytes,
  // sought among those not yet compared with the whole file.
  PadReport majority;
  majority.size = report.size;
  majority.status = PadStatus::kNotPad;
  std::vector<uint32_t> compared = tried;
  if (!Search(source, compared, majority)) {
    return Unreadable(report.size, source);
  }
  if (majority.status != PadStatus::kNotPad && !judge(majority.origin)) {
    return Unreadable(report.size, source);
  }
  return report;
}

std::string DescribePad(std::string_view name, const PadReport& report) {
  std::string line(name);
  line += ": ";
  switch (report.status) {
    case PadStatus::kIntact:
      return line + "intact, " + Count(report.size, "byte", "bytes") + ", " +
             SeedsText(report.origin);
    case PadStatus::kDamaged:
      return line + "damaged, " + Count(report.size, "byte", "bytes") + ", " +
             Count(report.differing_bytes, "byte differs", "bytes differ") +
             ", first at offset " + Decimal(report.first_difference) + ", " +
             SeedsText(report.origin) + DamageText(report);
    case PadStatus::kNotPad:
      return line + "not a pad file";
    case PadStatus::kUnidentified:
      return line + "no pad found in the first " +
             Count(report.size, "byte", "bytes") + " of the stream";
    case PadStatus::kZeroFilled:
      return line + "zero-filled, " + Count(report.size, "byte", "bytes") +
             " (a zero-seed pad cannot be told from a zeroed file)";
    case PadStatus::kEmpty:
      return line + "empty";
    case PadStatus::kTooShort:
      return line + "too short to identify (" +
             Count(report.size, "byte", "bytes") + ")";
    case PadStatus::kUnreadable:
      return line + report.error;
  }
  return line;
}

}  // namespace mkpad
