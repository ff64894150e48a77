// The source's bytes around the walk's position: read a block at a time,
// with a few bytes behind kept, never across a hole; after a scan, the bytes
// it read ahead are taken before the source is read again. Not thread-safe.
#ifndef MKPAD_CHECK_SOURCE_WINDOW_H_
#define MKPAD_CHECK_SOURCE_WINDOW_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "check/byte_source.h"
#include "check/run_scan.h"

namespace mkpad {

class SourceWindow {
 public:
  static constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

  // Holds up to `capacity` bytes of `source`.
  SourceWindow(ByteSource& source, const ProgressReport& progress,
               size_t capacity);

  SourceWindow(const SourceWindow&) = delete;
  SourceWindow& operator=(const SourceWindow&) = delete;

  ByteSource& source() { return source_; }
  // What the walk reports as it reads, with the bytes another walk of the
  // same source has walked added (see CountWalkedElsewhere).
  const ProgressReport& progress() const { return reporting_; }
  // From now on, each report adds `*walked`, which another thread may
  // raise; null for none.
  void CountWalkedElsewhere(const std::atomic<uint64_t>* walked) {
    walked_elsewhere_ = walked;
  }
  // The source's size: a stream's once it has ended.
  uint64_t size() const { return size_; }
  uint64_t base() const { return base_; }
  uint64_t end() const { return base_ + length_; }
  const uint8_t* At(uint64_t offset) const {
    return bytes_.get() + (offset - base_);
  }
  // Where the next hole starts (kUnknownSize when none does), and where
  // reading stops for now: there, or at the source's end.
  uint64_t hole_start() const { return hole_start_; }
  uint64_t read_limit() const { return std::min(size_, hole_start_); }
  // The end of the hole at `offset`.
  uint64_t HoleEnd(uint64_t offset) {
    return std::min(size_, source_.DataStart(offset));
  }

  // Makes the bytes up to `want` available (fewer at the source's end or a
  // hole), keeping those from `keep` on. False on a read error, which
  // status() then tells.
  bool Fill(uint64_t keep, uint64_t want);
  const CheckStatus& status() const { return status_; }
  // Holds nothing and reads on from `offset`.
  void RestartAt(uint64_t offset);
  // After RestartAt(scan.matched_until): the bytes the scan read beyond
  // that come first.
  void TakeReadAhead(RunScan& scan);
  bool ReadAheadLeft() const { return read_ahead_next_ < read_ahead_.size(); }

 private:
  // Reads from the bytes a scan read ahead, then from the source.
  CheckStatus Read(uint64_t offset, std::span<uint8_t> out, size_t& got);
  void FindHole(uint64_t offset);

  ByteSource& source_;
  const ProgressReport& progress_;
  const std::atomic<uint64_t>* walked_elsewhere_ = nullptr;
  const ProgressReport reporting_;
  const size_t capacity_;
  uint64_t size_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t base_ = 0;
  size_t length_ = 0;
  uint64_t hole_start_ = kUnknownSize;
  // What a scan read beyond the stretch it matched: the pieces from
  // read_ahead_next_ on, the first at read_ahead_from_.
  std::vector<std::span<const uint8_t>> read_ahead_;
  size_t read_ahead_next_ = 0;
  uint64_t read_ahead_from_ = 0;
  CheckStatus status_;  // of the last read
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_SOURCE_WINDOW_H_
