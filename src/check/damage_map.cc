#include "check/damage_map.h"

#include <bit>
#include <cstring>

#include "check/byte_compare.h"

namespace mkpad {
namespace {

// This many zero or 0xFF bytes in a row inside a stretch make a range of
// their own; fewer read as changed bytes unless nothing else changed there.
constexpr uint64_t kFillRun = 4;

// The most bits a byte may differ in and still count as flipped.
constexpr int kFewBits = 2;

}  // namespace

const char* DamageKindName(DamageKind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < kDamageKindCount ? kDamageKindNames[index] : "other";
}

void DamageMap::NoteDifferences(uint64_t first, uint64_t count) {
  if (count == 0) return;
  if (differing == 0) first_difference = first;
  differing += count;
}

void DamageMap::AddRange(const DamageRange& range, bool keep) {
  bytes_of_kind[static_cast<size_t>(range.kind)] += range.length;
  if (keep && ranges_kept.ok() && !ranges.Append(range)) LoseRanges();
}

void DamageMap::LoseRanges() {
  ranges_kept = CheckStatus::NoMapSpace("no temporary space left for the map");
}

bool DamageMap::MarkUnreadable(std::span<const ByteSpan> unreadable) {
  const auto count = [this](DamageKind kind) -> uint64_t& {
    return bytes_of_kind[static_cast<size_t>(kind)];
  };
  uint64_t total = 0;
  for (const ByteSpan& span : unreadable) total += span.length;
  if (ranges.empty()) {
    // No ranges kept: their bytes were all counted as ones.
    count(DamageKind::kOnes) -= std::min(count(DamageKind::kOnes), total);
    count(DamageKind::kUnreadable) += total;
    return true;
  }
  RangeList marked;
  bool kept = true;
  const auto put = [&](const DamageRange& range) {
    kept = kept && marked.Append(range);
  };
  size_t next = 0;  // the first unreadable span not yet put
  const auto put_unreadable_before = [&](uint64_t offset) {
    for (; next < unreadable.size() && unreadable[next].offset < offset;
         ++next) {
      put({.offset = unreadable[next].offset,
           .length = unreadable[next].length,
           .kind = DamageKind::kUnreadable});
      count(DamageKind::kUnreadable) += unreadable[next].length;
    }
  };
  const bool read = ranges.ForEach([&](const DamageRange& range) {
    // The parts of `range` outside every unreadable span.
    uint64_t at = range.offset;
    const uint64_t end = range.offset + range.length;
    for (size_t i = next; at < end; ++i) {
      if (i < unreadable.size() && unreadable[i].end() <= at) continue;
      const uint64_t cut =
          i < unreadable.size() ? std::min(end, unreadable[i].offset) : end;
      if (cut > at) {
        put_unreadable_before(at);
        DamageRange piece = range;
        piece.offset = at;
        piece.length = cut - at;
        if (range.kind == DamageKind::kShifted)
          piece.detail += at - range.offset;
        put(piece);
      }
      if (i >= unreadable.size() || unreadable[i].offset >= end) break;
      const uint64_t resume = std::min(end, unreadable[i].end());
      count(range.kind) -= resume - std::max(at, unreadable[i].offset);
      at = resume;
    }
  });
  put_unreadable_before(UINT64_MAX);
  if (!read || !kept) {
    LoseRanges();
    return false;
  }
  ranges = std::move(marked);
  return true;
}

void StretchClassifier::Add(uint64_t offset, uint8_t byte, int expected) {
  const bool fill = byte == 0 || byte == 0xFF;
  if (fill && fill_count_ != 0 && byte == fill_byte_) {
    AddToFill(offset, byte != expected);
    // The array holds four entries; a run that outgrows them is a range by length alone and needs
    // no expected bytes.
    if (fill_count_ <= kFillRun) fill_expected_[fill_count_ - 1] = expected;
    return;
  }
  CloseFill();
  if (!fill) {
    AddChanged(offset, byte, expected);
    return;
  }
  fill_byte_ = byte;
  fill_start_ = offset;
  AddToFill(offset, byte != expected);
  fill_expected_[0] = expected;
}

void StretchClassifier::AddBlock(uint64_t offset, const uint8_t* bytes,
                                 const uint8_t* expected, size_t count) {
  const size_t first = FirstMismatch(bytes, expected, count);
  if (first == count) return;
  const size_t last = LastMismatch(bytes, expected, count);
  // Byte by byte while the change may still be a flip; past that only its
  // end moves.
  for (size_t i = first; i <= last; ++i) {
    AddChanged(offset + i, bytes[i], expected[i]);
    // Stopping early leaves changed_bits_ short, which is harmless: CloseChanged reports it for
    // flipped ranges only.
    if (!changed_few_) break;
  }
  changed_last_ = offset + last;
}

void StretchClassifier::AddZeros(uint64_t offset, uint64_t length,
                                 uint64_t differing, uint64_t first,
                                 uint64_t last) {
  if (length == 0) return;
  if (fill_count_ == 0 || fill_byte_ != 0) {
    CloseFill();
    fill_byte_ = 0;
    fill_start_ = offset;
  }
  fill_count_ += length;
  // A hole stores no expected bytes, so this flag must keep CloseFill off the short path, which
  // would read them.
  fill_has_hole_ = true;
  if (differing == 0) return;
  if (fill_first_ == kNone) fill_first_ = first;
  fill_last_ = last;
  fill_differing_ += differing;
}

void StretchClassifier::Finish() {
  // The fill goes first: closing it may extend the change or leave a short fill, and CloseChanged
  // emits either.
  CloseFill();
  CloseChanged();
}

void StretchClassifier::AddToFill(uint64_t offset, bool differs) {
  ++fill_count_;
  if (!differs) return;
  if (fill_first_ == kNone) fill_first_ = offset;
  fill_last_ = offset;
  ++fill_differing_;
}

void StretchClassifier::CloseFill() {
  if (fill_count_ == 0) return;
  const DamageKind kind =
      fill_byte_ == 0 ? DamageKind::kZeros : DamageKind::kOnes;
  if (fill_count_ >= kFillRun || fill_has_hole_) {
    // Trimmed to the bytes that differ: six zeros at offset 100 over pad bytes 00 A1 B2 C3 D4 00
    // give offset 101, length 4. A fill that matches the pad throughout is dropped and does not
    // end the change.
    if (fill_first_ != kNone) {
      // The change lies before this fill, so it is emitted first to keep ranges in offset order.
      CloseChanged();
      Emit({.offset = fill_first_,
            .length = fill_last_ - fill_first_ + 1,
            .kind = kind});
    }
  } else if (fill_first_ != kNone) {
    if (changed_first_ == kNone) {
      // Alone so far: its own range unless a changed byte follows.
      if (short_fill_) FlushShortFill();
      short_fill_ = ShortFill{.byte = fill_byte_,
                              .start = fill_start_,
                              .count = fill_count_,
                              .expected = fill_expected_};
    } else {
      for (uint64_t i = 0; i < fill_count_; ++i) {
        AddChanged(fill_start_ + i, fill_byte_,
                   fill_expected_[static_cast<size_t>(i)]);
      }
    }
  }
  fill_count_ = 0;
  fill_first_ = kNone;
  fill_differing_ = 0;
  fill_has_hole_ = false;
}

// A short run of fill bytes with nothing changed beside it becomes a range.
void StretchClassifier::FlushShortFill() {
  // A short fill is held only if some byte of it differs, so the loop below always sets `first`.
  const ShortFill fill = *short_fill_;
  short_fill_.reset();
  uint64_t first = kNone;
  uint64_t last = 0;
  for (uint64_t i = 0; i < fill.count; ++i) {
    if (fill.expected[static_cast<size_t>(i)] == fill.byte) continue;
    if (first == kNone) first = fill.start + i;
    last = fill.start + i;
  }
  Emit({.offset = first,
        .length = last - first + 1,
        .kind = fill.byte == 0 ? DamageKind::kZeros : DamageKind::kOnes});
}

void StretchClassifier::AddChanged(uint64_t offset, uint8_t byte,
                                   int expected) {
  if (byte == expected) return;
  if (short_fill_) {
    // The short fill before is part of this change.
    const ShortFill fill = *short_fill_;
    // Cleared before the loop, since the nested AddChanged calls would otherwise replay the same
    // fill again.
    short_fill_.reset();
    for (uint64_t i = 0; i < fill.count; ++i) {
      AddChanged(fill.start + i, fill.byte,
                 fill.expected[static_cast<size_t>(i)]);
    }
  }
  const int bits =
      expected == kNoPadByte
          ? 8
          : std::popcount(static_cast<unsigned>(byte ^ expected) & 0xFFu);
  if (changed_first_ == kNone) {
    changed_first_ = offset;
    changed_bits_ = 0;
    changed_few_ = true;
  }
  changed_last_ = offset;
  changed_bits_ += static_cast<uint64_t>(bits);
  // One byte over the limit makes the whole range kOther. Expected 40 40 read as 41 43 differs by
  // 1 and 2 bits: flipped, detail 3.
  changed_few_ = changed_few_ && bits <= kFewBits;
}

void StretchClassifier::CloseChanged() {
  if (short_fill_) FlushShortFill();
  if (changed_first_ == kNone) return;
  Emit({.offset = changed_first_,
        .length = changed_last_ - changed_first_ + 1,
        .kind = changed_few_ ? DamageKind::kFlipped : DamageKind::kOther,
        .detail = changed_few_ ? changed_bits_ : 0});
  changed_first_ = kNone;
}

}  // namespace mkpad
