#include "check/unreadable_sectors.h"

#include <algorithm>

namespace mkpad {
namespace {

constexpr const char* kGivenUp = "given up at a failed read";

}  // namespace

CheckStatus UnreadableSectors::Read(uint64_t offset, std::span<uint8_t> out,
                                    const char* short_why) const {
  const uint64_t end = offset + out.size();
  while (!out.empty()) {
    const ByteSpan noted = any_noted_.load(std::memory_order_acquire)
                               ? NextNoted(offset, end)
                               : ByteSpan{.offset = end, .length = 0};
    const auto before = static_cast<size_t>(noted.offset - offset);
    if (before > 0) {
      if (CheckStatus read = ReadUnknown(offset, out.first(before), short_why);
          !read.ok()) {
        return read;
      }
      offset += before;
      out = out.subspan(before);
    }
    const auto skipped = static_cast<size_t>(noted.length);
    std::fill_n(out.begin(), skipped, uint8_t{0xFF});
    offset += skipped;
    out = out.subspan(skipped);
  }
  return {};
}

std::vector<ByteSpan> UnreadableSectors::Spans() const {
  MutexLock lock(mutex_);
  return noted_;
}

UnreadableSectors::Attempt UnreadableSectors::Try(uint64_t offset,
                                                  std::span<uint8_t> out,
                                                  const char* short_why) const {
  Attempt attempt;
  std::string why;
  bool medium_failed = false;
  if (read_(offset, out, attempt.got, why, medium_failed, !give_up_)) {
    any_read_.store(true, std::memory_order_relaxed);
    if (attempt.got != out.size()) {
      attempt.outcome = Outcome::kTrouble;
      if (give_up_) gave_up_.store(true);
      attempt.status = CheckStatus::Unreadable(give_up_ ? kGivenUp : short_why);
    }
    return attempt;
  }
  // The bytes before a failure came too: a file whose every read fails
  // after some is not lost.
  if (attempt.got > 0) any_read_.store(true, std::memory_order_relaxed);
  if (medium_failed) failed_reads_.fetch_add(1, std::memory_order_relaxed);
  attempt.outcome = medium_failed ? Outcome::kFailed : Outcome::kTrouble;
  if (!medium_failed) attempt.status = CheckStatus::Unreadable(std::move(why));
  return attempt;
}

size_t UnreadableSectors::SectorPart(uint64_t offset, size_t length) const {
  return static_cast<size_t>(
      std::min<uint64_t>(length, sector_bytes_ - offset % sector_bytes_));
}

CheckStatus UnreadableSectors::ReadUnknown(uint64_t offset,
                                           std::span<uint8_t> out,
                                           const char* short_why) const {
  while (!out.empty()) {
    const Attempt whole = Try(offset, out, short_why);
    if (whole.outcome != Outcome::kFailed) return whole.status;
    if (give_up_) {
      gave_up_.store(true);
      return CheckStatus::Unreadable(kGivenUp);
    }
    offset += whole.got;
    out = out.subspan(whole.got);
    size_t done = 0;
    if (CheckStatus found = FindFailing(offset, out, true, done, short_why);
        !found.ok()) {
      return found;
    }
    // Its neighbours, one at a time while they fail; after the first that
    // reads, the rest at once again.
    while (done < out.size()) {
      const size_t sector = SectorPart(offset + done, out.size() - done);
      const std::span<uint8_t> piece = out.subspan(done, sector);
      const Attempt alone = Try(offset + done, piece, short_why);
      if (alone.outcome == Outcome::kTrouble) return alone.status;
      done += sector;
      if (alone.outcome == Outcome::kRead) break;
      Note(offset + done - sector, piece);
    }
    offset += done;
    out = out.subspan(done);
  }
  return {};
}

CheckStatus UnreadableSectors::FindFailing(uint64_t offset,
                                           std::span<uint8_t> out,
                                           bool failed_at_start, size_t& done,
                                           const char* short_why) const {
  // Everything before `low` is read; the failing sector lies in [low, high).
  size_t low = 0;
  size_t high = out.size();
  while (low < high) {
    const size_t sector = SectorPart(offset + low, high - low);
    if (failed_at_start || sector == high - low) {
      // The sector where a read failed at once, or the last one left.
      const std::span<uint8_t> piece = out.subspan(low, sector);
      if (failed_at_start && sector == high - low) {
        Note(offset + low, piece);
        done = low + sector;
        return {};
      }
      const Attempt alone = Try(offset + low, piece, short_why);
      if (alone.outcome == Outcome::kTrouble) return alone.status;
      low += sector;
      if (alone.outcome == Outcome::kFailed) {
        Note(offset + low - sector, piece);
        done = low;
        return {};
      }
      failed_at_start = false;
      continue;
    }
    const size_t half = HalfAtSector(offset + low, high - low);
    const Attempt first = Try(offset + low, out.subspan(low, half), short_why);
    if (first.outcome == Outcome::kTrouble) return first.status;
    if (first.outcome == Outcome::kRead) {
      low += half;
    } else {
      high = low + half;
      low += first.got;
      failed_at_start = true;
    }
  }
  // Nothing failed after all (a medium that failed once): all read.
  done = low;
  return {};
}

size_t UnreadableSectors::HalfAtSector(uint64_t offset, size_t length) const {
  const uint64_t middle = offset + length / 2;
  const uint64_t cut = std::max(middle - middle % sector_bytes_,
                                offset + SectorPart(offset, length));
  return static_cast<size_t>(cut - offset);
}

void UnreadableSectors::Note(uint64_t offset, std::span<uint8_t> bytes) const {
  std::fill(bytes.begin(), bytes.end(), uint8_t{0xFF});
  ByteSpan span{.offset = offset, .length = bytes.size()};
  MutexLock lock(mutex_);
  // The spans it overlaps or touches become one with it.
  auto first = std::lower_bound(
      noted_.begin(), noted_.end(), span.offset,
      [](const ByteSpan& noted, uint64_t at) { return noted.end() < at; });
  auto last = first;
  for (; last != noted_.end() && last->offset <= span.end(); ++last) {
    const uint64_t end = std::max(span.end(), last->end());
    span.offset = std::min(span.offset, last->offset);
    span.length = end - span.offset;
  }
  noted_.insert(noted_.erase(first, last), span);
  any_noted_.store(true, std::memory_order_release);
}

ByteSpan UnreadableSectors::NextNoted(uint64_t offset, uint64_t end) const {
  MutexLock lock(mutex_);
  const auto next = std::lower_bound(
      noted_.begin(), noted_.end(), offset,
      [](const ByteSpan& noted, uint64_t at) { return noted.end() <= at; });
  if (next == noted_.end() || next->offset >= end) {
    return {.offset = end, .length = 0};
  }
  const uint64_t from = std::max(next->offset, offset);
  return {.offset = from, .length = std::min(next->end(), end) - from};
}

}  // namespace mkpad
