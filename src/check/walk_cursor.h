// Part of the walk, included by walk.cc alone: its classes are in an
// unnamed namespace, so that the compiler folds their steps into the walk's
// loop. Where the walk is: the source's bytes around it, the pad's beside
// them, and the map the walk fills.
#ifndef MKPAD_CHECK_WALK_CURSOR_H_
#define MKPAD_CHECK_WALK_CURSOR_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/pad_window.h"
#include "check/source_window.h"
#include "check/window_recovery.h"

namespace mkpad {
namespace {

// Reads large enough for throughput, small enough that the bytes read are
// still in cache when compared with the pad's.
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr size_t kCompareBlock = size_t{64} << 10;

// The window that names a run.
constexpr size_t kWindow = kIdentifyingBytes;

// Bytes kept behind the walk, more than a run found by a window is followed
// back.
constexpr uint64_t kHistory = 2 * kRunWindowStride;

// A read block and the bytes kept before it (at most about 2 * kHistory).
constexpr size_t kBufferBytes = kReadBlock + 4 * kHistory;

constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

// As far as a pad is made for a stream, whose length is known only at its
// end: more than any stream is long.
constexpr uint64_t kEndlessPad = uint64_t{1} << 62;

// The walk's place in the source, against the pad of one origin. Not
// thread-safe.
class WalkCursor {
 public:
  WalkCursor(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
             DamageMap& map, const ProgressReport& progress)
      : progress_(progress),
        window_(source, progress_, kBufferBytes),
        // A source of one read is done before a helper thread would be
        // under way.
        pad_(own, std::min(source.size(), kEndlessPad), kBufferBytes,
             source.size() > kReadBlock),
        own_(own),
        pad_size_(pad_size),
        map_(map),
        keep_(keep) {}

  uint64_t pos() const { return pos_; }
  void MoveTo(uint64_t offset) { pos_ = offset; }
  void MoveBy(uint64_t count) { pos_ += count; }

  uint32_t own() const { return own_; }
  uint64_t pad_size() const { return pad_size_; }
  DamageMap& map() { return map_; }
  bool keep() const { return keep_; }
  SourceWindow& window() { return window_; }
  const SourceWindow& window() const { return window_; }
  PadWindow& pad() { return pad_; }
  // The source's size: a stream's once it has ended.
  uint64_t size() const { return window_.size(); }

  // Whether the byte at `offset` may be the pad's own: not past its end.
  bool WithinPad(uint64_t offset) const {
    return pad_size_ == kUnknownSize || offset < pad_size_;
  }

  uint64_t end() const { return window_.end(); }
  const uint8_t* Data(uint64_t offset) const { return window_.At(offset); }
  // The pad's bytes from `offset`, made up to `upto` (or the window's end).
  const uint8_t* Expected(uint64_t offset, uint64_t upto) {
    return pad_.Bytes(offset, std::min(upto, end()));
  }

  // Makes the bytes up to `want` available (fewer at the source's end or a
  // hole), keeping those from `keep` on, and the pad's beside them. False
  // on a read error, which status() then tells.
  bool Fill(uint64_t keep, uint64_t want) {
    if (!window_.Fill(keep, want)) return Failed(window_.status());
    pad_.KeepFrom(window_.base());
    return true;
  }
  uint64_t KeepFrom(uint64_t offset) const {
    return offset - std::min(offset - window_.base(), kHistory);
  }

  // Reads on from `offset` with nothing buffered, the pad made from there.
  void RestartAt(uint64_t offset) {
    pos_ = offset;
    window_.RestartAt(offset);
    const uint64_t size = window_.size();
    pad_.RestartAt(offset,
                   offset < size ? std::min(size, kEndlessPad) - offset : 0);
  }

  void NoteDifferences(uint64_t first, uint64_t count) {
    if (count == 0) return;
    map_.NoteDifferences(first, count);
    if (!first_difference_) first_difference_ = first;
  }
  // A read failed: false, and status() tells why.
  bool Failed(CheckStatus status) {
    status_ = std::move(status);
    return false;
  }
  const CheckStatus& status() const { return status_; }

  // The first byte noted to differ since the last call, if one was.
  std::optional<uint64_t> TakeFirstDifference() {
    return std::exchange(first_difference_, std::nullopt);
  }

 private:
  const ProgressReport progress_;  // a copy: the caller's may be a temporary
  SourceWindow window_;
  PadWindow pad_;
  const uint32_t own_;
  const uint64_t pad_size_;
  DamageMap& map_;
  const bool keep_;
  uint64_t pos_ = 0;
  std::optional<uint64_t> first_difference_;
  CheckStatus status_;  // of the read that failed
};

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_WALK_CURSOR_H_
