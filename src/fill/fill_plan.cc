#include "fill/fill_plan.h"

#include <algorithm>
#include <cstdio>

#include "pad/pad_seed.h"

namespace mkpad {
namespace {

constexpr std::string_view kPadSuffix = ".pad";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

uint32_t FirstFillSeed(uint32_t tick_count) {
  return 1 + SeedFromTickCount(tick_count) % kFillSeedRange;
}

uint32_t FillPadSeed(uint32_t first_seed, uint64_t number) {
  const uint64_t steps = (number - 1) % kFillSeedRange;
  const uint64_t moved =
      (uint64_t{first_seed} - 1 + steps * kFillSeedStep) % kFillSeedRange;
  return static_cast<uint32_t>(moved + 1);
}

uint32_t FirstFillSeedOf(uint32_t pad_seed, uint64_t number) {
  const uint64_t back =
      (number - 1) % kFillSeedRange * kFillSeedStep % kFillSeedRange;
  const uint64_t moved =
      (uint64_t{pad_seed} - 1 + kFillSeedRange - back) % kFillSeedRange;
  return static_cast<uint32_t>(moved + 1);
}

std::string SeedText(uint32_t seed) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", seed);
  return text;
}

int PadNameDigits(uint64_t volume_bytes, uint64_t pad_size) {
  // One more than fit whole: the last pad is cut short.
  uint64_t most = volume_bytes / std::max<uint64_t>(pad_size, 1) + 1;
  int digits = 1;
  while (most >= 10) {
    most /= 10;
    ++digits;
  }
  return std::max(digits, 4);
}

uint64_t LargestPadNumber(int digits) {
  uint64_t largest = 1;
  for (int i = 0; i < std::min(digits, 19); ++i) largest *= 10;
  return largest - 1;
}

std::string PadFileName(uint64_t number, int digits) {
  char name[40];
  std::snprintf(name, sizeof name, "%0*llu.pad", digits,
                static_cast<unsigned long long>(number));
  return name;
}

std::optional<uint64_t> PadNumberOf(std::string_view name, int digits) {
  if (name.size() != static_cast<size_t>(digits) + kPadSuffix.size() ||
      !name.ends_with(kPadSuffix)) {
    return std::nullopt;
  }
  const std::string_view number = name.substr(0, digits);
  if (!AllDigits(number) || digits > 19) return std::nullopt;
  uint64_t value = 0;
  for (const char c : number)
    value = value * 10 + static_cast<uint64_t>(c - '0');
  if (value == 0) return std::nullopt;
  return value;
}

bool LooksLikePadName(std::string_view name) {
  if (!name.ends_with(kPadSuffix)) return false;
  const std::string_view number =
      name.substr(0, name.size() - kPadSuffix.size());
  return number.size() >= 4 && AllDigits(number);
}

}  // namespace mkpad
