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
  // The bits below the shift are the fraction: 1610612736 with shift 30 gives whole 1 and part
  // 536870912, and part * 100 >> 30 is 50, so "1.50". With shifts of 20 and 30 the product stays
  // far below 64 bits.
  const uint64_t part = value & ((uint64_t{1} << shift) - 1);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64, whole,
                (part * 100) >> shift);
  return text;
}

}  // namespace

// "1073741824 bytes (1.00 GiB)".
std::string Bytes(uint64_t bytes) {
  return std::to_string(bytes) + " bytes (" + Hundredths(bytes, 30) + " GiB)";
}

namespace {

std::string Files(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

// Whole bytes a second, 0 for a time too short for the clock to see.
uint64_t BytesPerSecond(uint64_t bytes, double seconds) {
  const double per_second =
      seconds > 0 ? std::floor(static_cast<double>(bytes) / seconds) : 0.0;
  return static_cast<uint64_t>(std::min(per_second, 1e19));
}

// "48.47 MiB/s", rounded down.
std::string MiBPerSecond(uint64_t bytes, double seconds) {
  return Hundredths(BytesPerSecond(bytes, seconds), 20) + " MiB/s";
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
  const uint64_t speed = BytesPerSecond(checked_bytes_, seconds);
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.2f", std::max(seconds, 0.0));
  text += "\nspeed: " + std::to_string(speed) + " bytes/s (" +
          Hundredths(speed, 20) + " MiB/s), " + std::to_string(checked_bytes_) +
          " bytes in " + elapsed + " s\n";
  return text;
}

std::string FillMapLine(std::span<const PadMark> marks) {
  const size_t columns = std::min(marks.size(), kMapColumns);
  std::string line(columns, '.');
  for (size_t column = 0; column < columns; ++column) {
    const auto first = marks.begin() + static_cast<std::ptrdiff_t>(
                                           column * marks.size() / columns);
    const auto last =
        marks.begin() +
        static_cast<std::ptrdiff_t>((column + 1) * marks.size() / columns);
    const auto is = [](PadMark mark) {
      return [mark](PadMark each) { return each == mark; };
    };
    if (std::all_of(first, last, is(PadMark::kIntact))) continue;
    line[column] = std::all_of(first, last, is(PadMark::kLost)) ? '-' : 'X';
  }
  return line;
}

void FillSummary::Add(std::string_view name, const PadReport& report,
                      uint64_t expected, bool missing, double seconds) {
  const uint64_t at_start = written_bytes_;
  written_bytes_ += expected;
  if (report.status == PadStatus::kUnreadable) {
    marks_.push_back(PadMark::kLost);
    if (missing) {
      ++missing_pads_;
      missing_bytes_ += expected;
    } else {
      lost_of_kind_[static_cast<size_t>(DamageKind::kUnreadable)] += expected;
    }
    if (!capacity_) capacity_ = at_start;
    return;
  }
  reads_.push_back({std::string(name), report.size, seconds});
  const uint64_t held = std::min(report.size, expected);
  if (report.size < expected) {
    ++cut_pads_;
    missing_bytes_ += expected - report.size;
  }
  uint64_t ok = 0;
  uint64_t damage_at = 0;
  switch (report.status) {
    case PadStatus::kIntact:
      ok = held;
      damage_at = held;
      break;
    case PadStatus::kDamaged: {
      // The map's ranges hold the bytes that differ and any between them
      // that happen to match: those are not the pad's data either.
      uint64_t in_ranges = 0;
      for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
        lost_of_kind_[kind] += report.map.bytes_of_kind[kind];
        in_ranges += report.map.bytes_of_kind[kind];
      }
      ok = held - std::min(held, in_ranges);
      damage_at = std::min(report.first_difference, held);
      break;
    }
    case PadStatus::kZeroFilled:
      lost_of_kind_[static_cast<size_t>(DamageKind::kZeros)] += held;
      break;
    default:  // no pad explains it
      lost_of_kind_[static_cast<size_t>(DamageKind::kOther)] += held;
      break;
  }
  ok_bytes_ += ok;
  const bool whole = report.status == PadStatus::kIntact && held == expected;
  marks_.push_back(whole ? PadMark::kIntact : PadMark::kDamaged);
  if (!whole && !capacity_) capacity_ = at_start + damage_at;
}

std::string FillSummary::Text(const FillSpace& space) const {
  std::string text = "data ok: " + Bytes(ok_bytes_) + "\n";
  uint64_t lost = missing_bytes_;
  for (const uint64_t bytes : lost_of_kind_) lost += bytes;
  text += "data lost: " + Bytes(lost);
  for (size_t kind = 0; kind < kDamageKindCount; ++kind) {
    text += ", " + std::to_string(lost_of_kind_[kind]) + " " +
            DamageKindName(static_cast<DamageKind>(kind));
  }
  text += ", " + std::to_string(missing_bytes_) + " missing (" +
          std::to_string(missing_pads_) +
          (missing_pads_ == 1 ? " pad" : " pads") + " missing, " +
          std::to_string(cut_pads_) + " cut short)\n";
  text += "capacity: " + Bytes(capacity_.value_or(written_bytes_)) +
          " before the first damage, of " + Bytes(written_bytes_) +
          " written; file system: ";
  if (space.total != 0) {
    text += Bytes(space.total);
  } else {
    text += "size not told";
  }
  if (space.free_at_start != 0) {
    text += ", " + Bytes(space.free_at_start) + " free at the start";
  }
  text += "\nread speed: ";
  if (reads_.empty()) {
    text += "none: no pad could be read";
  } else {
    uint64_t bytes = 0;
    double seconds = 0;
    for (const PadRead& read : reads_) {
      bytes += read.bytes;
      seconds += read.seconds;
    }
    // By speed, among the pads read at the largest size, so that the last
    // pad, cut short, is not the slowest for the time any open takes; a
    // read too quick for the clock is the fastest.
    uint64_t largest = 0;
    for (const PadRead& read : reads_) largest = std::max(largest, read.bytes);
    std::vector<const PadRead*> whole;
    for (const PadRead& read : reads_) {
      if (read.bytes == largest) whole.push_back(&read);
    }
    const auto speed_of = [](const PadRead* read) {
      return read->seconds > 0
                 ? static_cast<double>(read->bytes) / read->seconds
                 : 1e300;
    };
    const auto [slowest, fastest] = std::minmax_element(
        whole.begin(), whole.end(), [&](const PadRead* a, const PadRead* b) {
          return speed_of(a) < speed_of(b);
        });
    const auto pad_speed = [](const PadRead& read) {
      return MiBPerSecond(read.bytes, read.seconds) + " (" + read.name + ")";
    };
    text += MiBPerSecond(bytes, seconds) + " average, slowest " +
            pad_speed(**slowest) + ", fastest " + pad_speed(**fastest);
  }
  text += "\nmap: " + FillMapLine(marks_) + "\n";
  return text;
}

}  // namespace mkpad
