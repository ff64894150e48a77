#include "fill/fill_record.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "fill/fill_plan.h"
#include "platform/file_reader.h"

namespace mkpad {
namespace {

constexpr std::array kStates = {FillState::kFilling, FillState::kStopped,
                                FillState::kFull, FillState::kFailed};

// Counts that change keep this many digits, and the state this many letters,
// so that every record of a fill has the same length.
constexpr int kCountDigits = 12;
constexpr int kStateWidth = 7;

constexpr char kHeader[] = "padfill record";

// A record is a few hundred bytes; more is not one.
constexpr size_t kLongestRecord = 4096;

// The value after "KEY: " on the line that starts `rest`, taken off `rest`;
// nothing when the line is not that key's.
std::optional<std::string_view> TakeLine(std::string_view& rest,
                                         std::string_view key) {
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = rest.substr(0, end);
  if (!line.starts_with(key) || !line.substr(key.size()).starts_with(": ")) {
    return std::nullopt;
  }
  rest.remove_prefix(end + 1);
  line.remove_prefix(key.size() + 2);
  while (line.ends_with(' ')) line.remove_suffix(1);
  return line;
}

template <typename Number>
std::optional<Number> ParseWhole(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The whole number on the next line, that of `key`, in `base`.
template <typename Number>
std::optional<Number> TakeNumber(std::string_view& rest, std::string_view key,
                                 int base = 10) {
  const auto line = TakeLine(rest, key);
  if (!line) return std::nullopt;
  std::string_view digits = *line;
  if (base == 16) {
    if (!digits.starts_with("0x")) return std::nullopt;
    digits.remove_prefix(2);
  }
  return ParseWhole<Number>(digits, base);
}

}  // namespace

std::string_view FillStateName(FillState state) {
  switch (state) {
    case FillState::kFilling:
      return "filling";
    case FillState::kStopped:
      return "stopped";
    case FillState::kFull:
      return "full";
    case FillState::kFailed:
      return "failed";
  }
  return "filling";
}

std::string FormatFillRecord(const FillRecord& record) {
  const std::string_view state = FillStateName(record.state);
  char text[512];
  const int length = std::snprintf(
      text, sizeof text,
      "%s %d\n"
      "pad size: %llu\n"
      "first seed: 0x%08X\n"
      "seed step: 0x%08X\n"
      "name digits: %d\n"
      "free at start: %llu\n"
      "state: %-*.*s\n"
      "pads: %0*llu\n"
      "last pad bytes: %0*llu\n",
      kHeader, kFillRecordVersion,
      static_cast<unsigned long long>(record.pad_size), record.first_seed,
      kFillSeedStep, record.name_digits,
      static_cast<unsigned long long>(record.free_at_start), kStateWidth,
      static_cast<int>(state.size()), state.data(), kCountDigits,
      static_cast<unsigned long long>(record.pads), kCountDigits,
      static_cast<unsigned long long>(record.last_pad_bytes));
  return std::string(text, static_cast<size_t>(length));
}

std::optional<FillRecord> ParseFillRecord(std::string_view text,
                                          std::string& why) {
  std::string_view rest = text;
  FillRecord record;
  const auto fail = [&](const char* what) -> std::optional<FillRecord> {
    why = what;
    return std::nullopt;
  };
  const size_t header_end = rest.find('\n');
  if (header_end == std::string_view::npos ||
      !rest.starts_with(std::string(kHeader) + ' ')) {
    return fail("not a record of padfill");
  }
  const auto version =
      ParseWhole<int>(rest.substr(sizeof kHeader, header_end - sizeof kHeader));
  if (!version) return fail("not a record of padfill");
  if (*version != kFillRecordVersion) {
    return fail("a record of another version of padfill");
  }
  rest.remove_prefix(header_end + 1);

  const auto pad_size = TakeNumber<uint64_t>(rest, "pad size");
  if (!pad_size || *pad_size < kSmallestFillPadSize ||
      *pad_size > kLargestFillPadSize) {
    return fail("no pad size from 4096 to 2147483647");
  }
  record.pad_size = *pad_size;

  const auto first_seed = TakeNumber<uint32_t>(rest, "first seed", 16);
  if (!first_seed || *first_seed == 0 || *first_seed > kFillSeedRange) {
    return fail("no first seed from 0x00000001 to 0x7FFFFFFE");
  }
  record.first_seed = *first_seed;

  const auto seed_step = TakeNumber<uint32_t>(rest, "seed step", 16);
  if (!seed_step || *seed_step != kFillSeedStep) {
    return fail("a seed step this padfill does not know");
  }

  const auto name_digits = TakeNumber<int>(rest, "name digits");
  if (!name_digits || *name_digits < 4 || *name_digits > 19) {
    return fail("no name digits from 4 to 19");
  }
  record.name_digits = *name_digits;

  const auto free_at_start = TakeNumber<uint64_t>(rest, "free at start");
  if (!free_at_start) return fail("no free space at the start");
  record.free_at_start = *free_at_start;

  const auto state = TakeLine(rest, "state");
  bool known_state = false;
  for (const FillState each : kStates) {
    if (state && *state == FillStateName(each)) {
      record.state = each;
      known_state = true;
    }
  }
  if (!known_state) return fail("no state of a fill");

  const auto pads = TakeNumber<uint64_t>(rest, "pads");
  const auto last = TakeNumber<uint64_t>(rest, "last pad bytes");
  if (!pads || !last || *last > record.pad_size ||
      (*pads == 0) != (*last == 0)) {
    return fail("no count of pads written");
  }
  record.pads = *pads;
  record.last_pad_bytes = *last;
  if (!rest.empty()) return fail("more than a record of padfill");
  return record;
}

std::optional<std::string> ReadFillRecordText(const std::filesystem::path& path,
                                              std::string& why) {
  FileReader reader;
  if (!reader.Open(path, why)) return std::nullopt;
  std::string text(kLongestRecord + 1, '\0');
  size_t got = 0;
  if (!reader.ReadAt(0, {reinterpret_cast<uint8_t*>(text.data()), text.size()},
                     got, why)) {
    return std::nullopt;
  }
  text.resize(got);
  return text;
}

}  // namespace mkpad
