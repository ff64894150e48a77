#include "check/pad_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_seed.h"

namespace mkpad {
namespace {

// Large reads for throughput; the expected bytes are made in smaller pieces
// so that both sides of each comparison stay in cache.
constexpr size_t kReadBlock = size_t{1} << 20;
constexpr size_t kCompareBlock = size_t{64} << 10;

// Where to look for an undamaged stretch when the start is damaged.
constexpr uint64_t kSampleWindows = 64;

// Each origin found is compared with the whole file. A pad yields one; more
// come only from stretches of something else (runs of zeros, say), so a few
// are enough to keep.
constexpr size_t kMaxOrigins = 8;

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

// The origins that explain the bytes at `offset`; none when they cannot
// belong to a pad. False on a read error.
bool OriginsAt(ByteSource& source, uint64_t offset, size_t length, size_t limit,
               std::vector<uint32_t>& origins) {
  uint8_t buffer[kIdentifyingBytes];
  const auto window = std::span(buffer).first(length);
  if (!source.ReadAt(offset, window)) return false;
  origins.clear();
  if (std::find(window.begin(), window.end(), 255) != window.end()) {
    return true;
  }
  origins = RecoverOrigins(window, offset, limit);
  return true;
}

// Evenly spread offsets of identifying windows, every offset in a short file.
std::vector<uint64_t> SampleOffsets(uint64_t size) {
  const uint64_t last = size - kIdentifyingBytes;
  std::vector<uint64_t> offsets;
  if (last < kSampleWindows) {
    for (uint64_t offset = 0; offset <= last; ++offset) {
      offsets.push_back(offset);
    }
    return offsets;
  }
  const uint64_t step = last / (kSampleWindows - 1);
  for (uint64_t i = 0; i + 1 < kSampleWindows; ++i) offsets.push_back(i * step);
  offsets.push_back(last);
  return offsets;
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

}  // namespace

PadReport CheckPad(ByteSource& source) {
  PadReport report;
  report.size = source.size();
  report.status = PadStatus::kNotPad;
  if (report.size == 0) {
    report.status = PadStatus::kEmpty;
    return report;
  }
  std::vector<uint32_t> origins;
  if (report.size < kIdentifyingBytes) {
    // Too few bytes to name one pad, but enough to rule every pad out.
    if (!OriginsAt(source, 0, static_cast<size_t>(report.size), 1, origins)) {
      return Unreadable(report.size, source);
    }
    if (!origins.empty()) report.status = PadStatus::kTooShort;
    return report;
  }
  // An intact pad names itself in its first bytes: one pass.
  if (!OriginsAt(source, 0, kIdentifyingBytes, kMaxOrigins, origins) ||
      !Judge(source, origins, report)) {
    return Unreadable(report.size, source);
  }
  if (report.status != PadStatus::kNotPad) return report;

  // Damage at the start: the seed may still be named by a stretch elsewhere.
  std::vector<uint32_t> tried = origins;
  std::vector<uint32_t> fresh;
  for (uint64_t offset : SampleOffsets(report.size)) {
    if (!OriginsAt(source, offset, kIdentifyingBytes, kMaxOrigins, origins)) {
      return Unreadable(report.size, source);
    }
    for (uint32_t origin : origins) {
      if (std::find(tried.begin(), tried.end(), origin) != tried.end()) {
        continue;
      }
      tried.push_back(origin);
      fresh.push_back(origin);
    }
    if (fresh.size() >= kMaxOrigins) break;
  }
  if (!Judge(source, fresh, report)) return Unreadable(report.size, source);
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
             SeedsText(report.origin);
    case PadStatus::kNotPad:
      return line + "not a pad file";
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
