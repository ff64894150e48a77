// Counts the reports of a run and writes the summary block.
#include "check/summary.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace mkpad {
namespace {

// "12.34" for value * 2^-shift, rounded down so that a drive a byte short
// of a size never shows as that size.
std::string Hundredths(uint64_t value, int shift) {
  const uint64_t whole = value >> shift;
  const uint64_t part = value & ((uint64_t{1} << shift) - 1);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64, whole,
                (part * 100) >> shift);
  return text;
}

// "1073741824 bytes (1.00 GiB)".
std::string Bytes(uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + Hundredths(bytes, 30) + " GiB)";
}

std::string Files(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

void CheckSummary::Add(std::string_view name, const PadReport& report) {
  ++files_;
  const uint64_t before = checked_bytes_;
  std::optional<uint64_t> damage_at;
  switch (report.status) {
    case PadStatus::kIntact:
      ++intact_files_;
      intact_bytes_ += report.size;
      break;
    case PadStatus::kDamaged:
      ++damaged_files_;
      differing_bytes_ += report.differing_bytes;
      for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
        bytes_of_kind_[kind] += report.map.bytes_of_kind[kind];
      }
      damage_at = report.first_difference;
      break;
    case PadStatus::kZeroFilled:
      // Counted as damage: a drive that dropped a pad reads back zeros.
      ++zero_filled_files_;
      differing_bytes_ += report.size;
      bytes_of_kind_[static_cast<size_t>(DamageKind::kZeros)] += report.size;
      damage_at = 0;
      break;
    case PadStatus::kUnreadable: {
      ++lost_files_;
      const auto known = std::find_if(
          lost_.begin(), lost_.end(),
          [&](const auto& lost) { return lost.first == report.error.why(); });
      if (known != lost_.end()) {
        ++known->second;
      } else {
        lost_.emplace_back(report.error.why(), 1);
      }
      damage_at = 0;
      break;
    }
    default:  // no pad explains the file
      ++not_pad_files_;
      not_pad_bytes_ += report.size;
      damage_at = 0;
      break;
  }
  if (report.status != PadStatus::kUnreadable) checked_bytes_ += report.size;
  if (damage_at && !first_damage_) {
    first_damage_ =
        FirstDamage{std::string(name), *damage_at, before + *damage_at};
  }
}

std::string CheckSummary::Text(double seconds) const {
  std::string text = "\nsummary: " + Files(files_) + ", " +
                     std::to_string(intact_files_) + " intact, " +
                     std::to_string(damaged_files_) + " damaged, " +
                     std::to_string(zero_filled_files_) + " zero-filled, " +
                     std::to_string(not_pad_files_) + " not pads, " +
                     std::to_string(lost_files_) + " lost\n";
  text += "checked: " + Bytes(checked_bytes_) + "\n";
  text += "intact: " + Bytes(intact_bytes_) + "\n";
  text += "differ: " + Bytes(differing_bytes_);
  for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
    if (!ShownAmongKinds(static_cast<DamageKind>(kind), bytes_of_kind_[kind])) {
      continue;
    }
    text += ", " + std::to_string(bytes_of_kind_[kind]) + " " +
            DamageKindName(static_cast<DamageKind>(kind));
  }
  text += "\nnot pads: " + Bytes(not_pad_bytes_) + "\n";
  text += "lost: " + Files(lost_files_);
  for (const auto& [reason, count] : lost_) {
    text += ", " + std::to_string(count) + " " + reason;
  }
  text += "\nfirst damage: ";
  if (first_damage_) {
    text += Bytes(first_damage_->before) + " before it, offset " +
            std::to_string(first_damage_->offset) + " in " +
            first_damage_->name;
  } else {
    text += "none";
  }
  // A run too short for the clock to see reads at no measured speed.
  const double per_second =
      seconds > 0 ? std::floor(static_cast<double>(checked_bytes_) / seconds)
                  : 0.0;
  const auto speed = static_cast<uint64_t>(std::min(per_second, 1e19));
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", std::max(seconds, 0.0));
  text += "\nspeed: " + std::to_string(speed) + " bytes/s (" +
          Hundredths(speed, 20) + " MiB/s), " + std::to_string(checked_bytes_) +
          " bytes in " + elapsed + " s\n";
  return text;
}

}  // namespace mkpad
