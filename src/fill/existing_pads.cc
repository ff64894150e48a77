#include "fill/existing_pads.h"

#include <map>

#include "fill/fill_plan.h"

namespace mkpad {

ExistingPads CheckExistingPads(const FillRecord& record,
                               std::span<const ListedFile> listing,
                               const FirstBytesMatch& first_bytes_match) {
  ExistingPads found;
  const auto name = [&](uint64_t number) {
    return PadFileName(number, record.name_digits);
  };
  std::map<uint64_t, std::optional<uint64_t>> pads;
  for (const ListedFile& file : listing) {
    if (const auto number = PadNumberOf(file.name, record.name_digits)) {
      pads.emplace(*number, file.size);
    } else if (LooksLikePadName(file.name)) {
      found.fault = file.name + ": not a name of this fill's pads";
      return found;
    }
  }
  uint64_t expected = 1;
  for (const auto& [number, size] : pads) {
    if (number != expected) {
      found.fault = name(number) + ": there, but " + name(expected) + " is not";
      return found;
    }
    if (!size) {
      found.fault = name(number) + ": not a file";
      return found;
    }
    if (found.cut_last) {
      found.fault = name(number - 1) + ": cut short at " +
                    std::to_string(*pads[number - 1]) + " bytes, before " +
                    name(number);
      return found;
    }
    if (*size > record.pad_size) {
      found.fault = name(number) + ": " + std::to_string(*size) +
                    " bytes, more than a pad of " +
                    std::to_string(record.pad_size);
      return found;
    }
    if (*size != 0 && !first_bytes_match(number, *size)) {
      found.fault = name(number) + ": does not start with the bytes of seed " +
                    SeedText(FillPadSeed(record.first_seed, number));
      return found;
    }
    if (*size == record.pad_size) {
      found.whole = number;
    } else {
      found.cut_last = true;
    }
    ++expected;
  }
  const uint64_t there = expected - 1;
  if (there < record.pads) {
    found.fault = name(there + 1) + ": missing, though " + kFillRecordName +
                  " counts " + std::to_string(record.pads) + " pads";
  }
  return found;
}

}  // namespace mkpad
