#include "check/report_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "check/pad_origin.h"
#include "pad/pad_seed.h"

namespace mkpad {
namespace {

std::string Count(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "seed 0x0000002A or 0x8000002B, tick count 3590324223 or 3573546879": every
// seed of the origin, then their tick counts in the same order.
std::string SeedsText(uint32_t origin) {
  std::string seeds = "seed ";
  std::string ticks = "tick count ";
  // Empty for the first seed only, so " or " falls between entries and both lists stay in step.
  const char* separator = "";
  for (uint32_t seed : SeedsWithOrigin(origin)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08" PRIX32, seed);
    seeds += separator;
    seeds += hex;
    ticks += separator;
    ticks += std::to_string(TickCountFromSeed(seed));
    separator = " or ";
  }
  return seeds + ", " + ticks;
}

// For a stream judged by the pad its window names: says so.
std::string ChosenFromText(const PadReport& report) {
  if (!report.pad_chosen_from) return {};
  return ", its pad chosen from the first " +
         Count(*report.pad_chosen_from, "byte", "bytes") + " of the stream";
}

// ", 74.99% intact, 0 zeros, ...": the share of the pad's bytes that the
// file holds at their own offsets (rounded down, so that only an intact file
// shows 100%), the bytes of each kind, and what else the verdict must say.
std::string DamageText(const PadReport& report) {
  const uint64_t intact = report.size - report.differing_bytes;
  const uint64_t whole =
      std::max<uint64_t>({report.size, report.expected_size.value_or(0), 1});
  const auto hundredths = static_cast<uint64_t>(std::floor(
      static_cast<double>(intact) * 10000.0 / static_cast<double>(whole)));
  char share[32];
  std::snprintf(share, sizeof share, ", %" PRIu64 ".%02" PRIu64 "%% intact",
                hundredths / 100, hundredths % 100);
  std::string text = share;
  for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
    if (!ShownAmongKinds(static_cast<DamageKind>(kind),
                         report.map.bytes_of_kind[kind])) {
      continue;
    }
    text += ", " + std::to_string(report.map.bytes_of_kind[kind]) + " " +
            DamageKindName(static_cast<DamageKind>(kind));
  }
  if (report.expected_size) {
    text += ", " + Count(*report.expected_size, "byte", "bytes") + " expected";
  }
  if (report.seed_undecided) {
    text +=
        ", its start repeats later: --seed tells the pad from a wrap-around";
  }
  return text + ChosenFromText(report);
}

}  // namespace

void AppendRange(const DamageRange& range, std::string& text) {
  // Millions of ranges may be listed: each line is made in a buffer on the
  // stack, without a format string to parse, and appended at once.
  // Two spaces, three numbers of at most 20 digits, three spaces, the kind.
  constexpr size_t kLongestKind = [] {
    size_t longest = 0;
    for (const char* name : kDamageKindNames) {
      longest = std::max(longest, std::char_traits<char>::length(name));
    }
    return longest;
  }();
  // Each kind's length, so that no line measures its kind's name.
  static constexpr auto kKindLengths = [] {
    std::array<size_t, kDamageKindCount> lengths{};
    for (size_t i = 0; i < kDamageKindCount; ++i) {
      lengths[i] = std::char_traits<char>::length(kDamageKindNames[i]);
    }
    return lengths;
  }();
  char line[2 + 3 * 20 + 3 + kLongestKind];
  char* at = line;
  // Offsets and lengths of files below 4 GiB fit 32 bits, whose digits cost
  // less to find than 64 bits'.
  const auto number = [&](uint64_t value) {
    constexpr int kMostDigits = std::numeric_limits<uint64_t>::digits10 + 1;
    at = value <= UINT32_MAX
             ? std::to_chars(at, at + kMostDigits, static_cast<uint32_t>(value))
                   .ptr
             : std::to_chars(at, at + kMostDigits, value).ptr;
  };
  *at++ = ' ';
  *at++ = ' ';
  number(range.offset);
  *at++ = ' ';
  number(range.length);
  *at++ = ' ';
  const char* kind = DamageKindName(range.kind);
  const auto index = static_cast<size_t>(range.kind);
  at = std::copy_n(kind,
                   std::min(index < kDamageKindCount ? kKindLengths[index]
                                                     : std::strlen(kind),
                            kLongestKind),
                   at);
  switch (range.kind) {
    case DamageKind::kShifted:
    case DamageKind::kFlipped:
      *at++ = ' ';
      number(range.detail);
      break;
    case DamageKind::kForeign: {
      // " 0x" and eight upper-case hex digits of the seed.
      constexpr char kHex[] = "0123456789ABCDEF";
      const auto seed = static_cast<uint32_t>(range.detail);
      *at++ = ' ';
      *at++ = '0';
      *at++ = 'x';
      for (int shift = 28; shift >= 0; shift -= 4) {
        *at++ = kHex[(seed >> shift) & 0xF];
      }
      break;
    }
    default:
      break;
  }
  text.append(line, at);
}

std::string DescribeRange(const DamageRange& range) {
  std::string line;
  AppendRange(range, line);
  return line;
}

std::string DescribePad(std::string_view name, const PadReport& report) {
  std::string line(name);
  line += ": ";
  switch (report.status) {
    case PadStatus::kIntact:
      line += "intact, " + Count(report.size, "byte", "bytes") + ", " +
              SeedsText(report.origin);
      return line + ChosenFromText(report);
    case PadStatus::kDamaged:
      return line + "damaged, " + Count(report.size, "byte", "bytes") + ", " +
             Count(report.differing_bytes, "byte differs", "bytes differ") +
             ", first at offset " + std::to_string(report.first_difference) +
             ", " + SeedsText(report.origin) + DamageText(report);
    case PadStatus::kNotPad:
      return line + "not a pad file";
    case PadStatus::kUnidentified:
      return line + "no pad found in the first " +
             Count(report.size, "byte", "bytes") + " of the stream";
    case PadStatus::kZeroFilled:
      return line + "zero-filled, " + Count(report.size, "byte", "bytes") +
             " (a zero-seed pad cannot be told from a zeroed file)";
    case PadStatus::kEmpty:
      if (report.expected_size) {
        return line + "empty, " +
               Count(*report.expected_size, "byte", "bytes") + " expected";
      }
      return line + "empty";
    case PadStatus::kTooShort:
      return line + "too short to identify (" +
             Count(report.size, "byte", "bytes") + ")";
    case PadStatus::kUnreadable:
      return line + report.error.why();
  }
  return line;
}

}  // namespace mkpad
