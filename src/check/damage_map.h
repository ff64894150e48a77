// What happened to a damaged pad, stretch by stretch: the kinds of damage,
// the ranges the walk finds, held in bounded memory, and the classifier that
// splits a stretch no run explains into ranges. A pad carries its own
// position: any run of its bytes is a run of generator states, and every
// nonzero state lies on one cycle that all pads share, so a misplaced run
// names the offset it came from.
#ifndef MKPAD_CHECK_DAMAGE_MAP_H_
#define MKPAD_CHECK_DAMAGE_MAP_H_

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "check/byte_span.h"
#include "check/check_status.h"
#include "check/window_recovery.h"
#include "platform/temporary_file.h"

namespace mkpad {

// The shortest run that names a pad in the verdict, and the shortest whose
// origin the map always finds.
inline constexpr uint64_t kRunBytes = 64;
// Windows of kIdentifyingBytes this far apart put a whole window inside
// every run of kRunBytes or more.
inline constexpr uint64_t kRunWindowStride = kRunBytes - kIdentifyingBytes + 1;

// The kinds of damage, one row each, in the order the verdict line, the map
// and the summary give them: X(KIND, NAME), NAME as the text shows it.
//   kZeros    every byte 0
//   kOnes     every byte 0xFF
//   kShifted  the pad's own bytes from another offset within it
//   kForeign  another pad's bytes
//   kFlipped  each byte a few bits off the expected one
//   kOther    anything else
//   kUnreadable  bytes the medium failed to give: none compared
// clang-format off
#define MKPAD_DAMAGE_KINDS(X) \
  X(kZeros, "zeros")          \
  X(kOnes, "ones")            \
  X(kShifted, "shifted")      \
  X(kForeign, "foreign")      \
  X(kFlipped, "flipped")      \
  X(kOther, "other")          \
  X(kUnreadable, "unreadable")
// clang-format on

enum class DamageKind {
#define MKPAD_DAMAGE_KIND(kind, name) kind,
  MKPAD_DAMAGE_KINDS(MKPAD_DAMAGE_KIND)
#undef MKPAD_DAMAGE_KIND
};

// Each kind's name, at the kind's value.
inline constexpr const char* kDamageKindNames[] = {
#define MKPAD_DAMAGE_KIND(kind, name) name,
    MKPAD_DAMAGE_KINDS(MKPAD_DAMAGE_KIND)
#undef MKPAD_DAMAGE_KIND
};
inline constexpr size_t kDamageKindCount = std::size(kDamageKindNames);

// Its row's NAME.
const char* DamageKindName(DamageKind kind);
// Whether a verdict or summary lists `bytes` of `kind`: every kind always,
// but unreadable bytes only where there are some, so that the lines of a
// readable file keep their form.
inline bool ShownAmongKinds(DamageKind kind, uint64_t bytes) {
  return kind != DamageKind::kUnreadable || bytes != 0;
}

struct DamageRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  DamageKind kind = DamageKind::kOther;
  // kShifted: the pad offset the range's first byte comes from; kForeign: the
  // seed whose pad begins with the range; kFlipped: the bits that differ.
  uint64_t detail = 0;

  friend bool operator==(const DamageRange&, const DamageRange&) = default;
};

// Items in the order appended. The first kInMemory are held in memory, the
// rest in a temporary file, so that a map of millions of ranges costs a
// bounded amount of memory; another list appended whole is taken over, not
// copied. T is trivially copyable. Not thread-safe.
template <typename T>
class SpillList {
 public:
  static constexpr size_t kInMemory = size_t{1} << 16;

  SpillList() = default;
  SpillList(std::initializer_list<T> items) {
    for (const T& item : items) Append(item);
  }

  // False when the temporary file cannot be had or written.
  bool Append(const T& item) {
    if (tail_) return tail_->Append(item);
    if (count_ < kInMemory) {
      head_.push_back(item);
      ++count_;
      return true;
    }
    if (!Spill()) return false;
    // Written a block at a time: one call for each item cost more than the
    // walk's work for a short range.
    pending_.push_back(item);
    ++count_;
    return pending_.size() < kPendingItems || WritePending();
  }
  // Appends the items of `other` from its `first` on, in order, by taking
  // `other` over: a map of millions of ranges joined to another costs no
  // copy of them.
  void AppendFrom(SpillList&& other, uint64_t first) {
    if (tail_) {
      tail_->AppendFrom(std::move(other), first);
      return;
    }
    tail_ = std::make_unique<SpillList>(std::move(other));
    tail_first_ = std::min(first, tail_->size());
  }

  uint64_t size() const {
    return count_ + (tail_ ? tail_->size() - tail_first_ : 0);
  }
  bool empty() const { return size() == 0; }

  // Calls `visit` with each item in order; false on a read error.
  bool ForEach(const std::function<void(const T&)>& visit) const {
    return ForEachFrom(0, visit);
  }
  // ForEach for the items from the `first`th on.
  bool ForEachFrom(uint64_t first,
                   const std::function<void(const T&)>& visit) const {
    for (size_t i =
             static_cast<size_t>(std::min<uint64_t>(first, head_.size()));
         i < head_.size(); ++i) {
      visit(head_[i]);
    }
    if (!ForEachSpilled(first > head_.size() ? first - head_.size() : 0,
                        visit)) {
      return false;
    }
    return !tail_ ||
           tail_->ForEachFrom(
               tail_first_ + (first > count_ ? first - count_ : 0), visit);
  }

  std::vector<T> ToVector() const {
    std::vector<T> all;
    ForEach([&](const T& item) { all.push_back(item); });
    return all;
  }
  // Changes the item at `index`. A spilled item is changed in a block held
  // in memory and written back when another block is wanted: replacing in
  // increasing order costs a few seeks per block, not per item.
  bool Replace(uint64_t index, const T& item) {
    if (tail_ && index >= count_) {
      return tail_->Replace(index - count_ + tail_first_, item);
    }
    if (index < head_.size()) {
      head_[static_cast<size_t>(index)] = item;
      return true;
    }
    if (index >= count_) return false;
    const uint64_t spilled = index - head_.size();
    if (spilled >= InFile()) {
      pending_[static_cast<size_t>(spilled - InFile())] = item;
      return true;
    }
    const uint64_t first = spilled - spilled % kBlockItems;
    if (block_.empty() || first != block_first_) {
      if (!PutBackBlock() || !TakeBlock(first)) return false;
    }
    block_[static_cast<size_t>(spilled - first)] = item;
    block_changed_ = true;
    return true;
  }

  friend bool operator==(const SpillList& a, const SpillList& b) {
    return a.ToVector() == b.ToVector();
  }
  friend bool operator==(const SpillList& a, const std::vector<T>& b) {
    return a.ToVector() == b;
  }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // The spilled items from the `first`th of them on.
  bool ForEachSpilled(uint64_t first,
                      const std::function<void(const T&)>& visit) const {
    const uint64_t spilled = count_ - head_.size();
    if (!spill_ || first >= spilled) return true;
    std::FILE* file = spill_.get();
    if (!WritePending() || !PutBackBlock() || std::fflush(file) != 0 ||
        !Seek(first)) {
      return false;
    }
    std::array<T, 256> block;
    for (uint64_t left = spilled - first; left != 0;) {
      const auto want =
          static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (std::fread(block.data(), sizeof(T), want, file) != want) {
        return false;
      }
      for (size_t i = 0; i < want; ++i) visit(block[i]);
      left -= want;
    }
    return true;
  }
  // The file's buffer: large, since a spilled map writes and reads back
  // millions of items, and each buffer's worth is a system call.
  static constexpr size_t kSpillBuffer = size_t{256} << 10;
  bool Spill() {
    if (spill_) return true;
    spill_.reset(OpenTemporaryFile());
    if (!spill_) return false;
    spill_buffer_ = std::make_unique<char[]>(kSpillBuffer);
    if (std::setvbuf(spill_.get(), spill_buffer_.get(), _IOFBF, kSpillBuffer) !=
        0) {
      spill_buffer_.reset();
    }
    return true;
  }
  static constexpr uint64_t kBlockItems = 4096;
  static constexpr size_t kPendingItems = 8192;

  // The spilled items written to the file, before those pending.
  uint64_t InFile() const { return count_ - head_.size() - pending_.size(); }
  // Writes the items appended since the last write at the file's end.
  bool WritePending() const {
    if (pending_.empty()) return true;
    const bool written =
        PutBackBlock() && ToEnd() &&
        std::fwrite(pending_.data(), sizeof(T), pending_.size(),
                    spill_.get()) == pending_.size();
    pending_.clear();
    return written;
  }

  // Reads the spilled items from `first` (a multiple of kBlockItems) into
  // block_.
  bool TakeBlock(uint64_t first) {
    const uint64_t items = std::min<uint64_t>(kBlockItems, InFile() - first);
    block_.resize(static_cast<size_t>(items));
    block_first_ = first;
    block_changed_ = false;
    if (!Seek(first) || std::fread(block_.data(), sizeof(T), block_.size(),
                                   spill_.get()) != block_.size()) {
      block_.clear();
      return false;
    }
    return true;
  }
  // Writes block_ back if it was changed, and lets it go.
  bool PutBackBlock() const {
    const bool written =
        !block_changed_ || (Seek(block_first_) &&
                            std::fwrite(block_.data(), sizeof(T), block_.size(),
                                        spill_.get()) == block_.size());
    block_.clear();
    block_changed_ = false;
    return written;
  }
  bool Seek(uint64_t spilled) const {
    const uint64_t at = spilled * sizeof(T);
    at_end_ = false;
    return at <= static_cast<uint64_t>(LONG_MAX) &&
           std::fseek(spill_.get(), static_cast<long>(at), SEEK_SET) == 0;
  }
  // Appends follow one another without a seek, which costs a system call.
  bool ToEnd() const {
    if (at_end_) return true;
    at_end_ = std::fseek(spill_.get(), 0, SEEK_END) == 0;
    return at_end_;
  }

  std::vector<T> head_;
  // Before spill_, so that the file is closed (and flushed) while its
  // buffer is still there.
  std::unique_ptr<char[]> spill_buffer_;
  std::unique_ptr<std::FILE, FileCloser> spill_;
  uint64_t count_ = 0;
  mutable bool at_end_ = false;
  // Spilled items from block_first_ on, held while being replaced.
  mutable std::vector<T> block_;
  mutable uint64_t block_first_ = 0;
  mutable bool block_changed_ = false;
  // Spilled items appended after the last in the file, to be written there.
  mutable std::vector<T> pending_;
  // A list appended whole, and the first of its items that are this list's.
  std::unique_ptr<SpillList> tail_;
  uint64_t tail_first_ = 0;
};

using RangeList = SpillList<DamageRange>;

struct DamageMap {
  // The bytes compared: the source's size, a stream's once it has ended.
  uint64_t size = 0;
  // In offset order, each beginning and ending with a differing byte; kept
  // only when asked for.
  RangeList ranges;
  uint64_t differing = 0;
  uint64_t first_difference = 0;  // meaningful when `differing` is not 0
  std::array<uint64_t, kDamageKindCount> bytes_of_kind{};
  // Bytes in runs of at least kRunBytes that the pad explains, at their own
  // offsets or shifted.
  uint64_t explained_in_runs = 0;
  // The run of the pad's own bytes that starts the file, when it does.
  uint64_t leading_run = 0;
  // A shifted range repeats bytes of the leading run: a pad whose start was
  // repeated and a device that wrapped around read the same, and only the
  // seed tells them apart.
  bool repeats_leading_run = false;
  // OK while every range is kept; once one could not be (no temporary
  // space), why: the map is not complete, though every count is.
  CheckStatus ranges_kept;

  void NoteDifferences(uint64_t first, uint64_t count);
  // A range, or the list's place for one, could not be kept.
  void LoseRanges();
  void AddRange(const DamageRange& range, bool keep);
  // Makes the bytes of `unreadable` (in offset order, apart, within the
  // map; each read as 0xFF, which no pad holds, so each in a range of ones)
  // a range of their own apiece, cutting them out of the ranges they lay in.
  // False when the ranges cannot be kept (ranges_kept tells why).
  bool MarkUnreadable(std::span<const ByteSpan> unreadable);
};

// Where ranges go as they are made, when not straight into a map: a walk
// holds them back behind runs whose offsets it finds many at a time.
class RangeSink {
 public:
  virtual void Add(const DamageRange& range) = 0;

 protected:
  ~RangeSink() = default;
};

// Splits a stretch that no run explains into ranges: runs of zeros and of
// 0xFF, and between them bytes that are flipped or other. Bytes come in
// offset order with the pad's byte for each (kNoPadByte past the pad's end,
// where every byte differs). Not thread-safe.
class StretchClassifier {
 public:
  static constexpr int kNoPadByte = -1;

  StretchClassifier(DamageMap& map, bool keep) : map_(&map), keep_(keep) {}
  explicit StretchClassifier(RangeSink& sink) : sink_(&sink) {}

  void Add(uint64_t offset, uint8_t byte, int expected);
  // Whether AddBlock may take the next bytes: no run of fill bytes is open.
  bool TakesBlocks() const { return fill_count_ == 0; }
  // Add for `count` bytes none of which is 0x00 or 0xFF, each with the pad's
  // byte there.
  void AddBlock(uint64_t offset, const uint8_t* bytes, const uint8_t* expected,
                size_t count);
  // `length` zero bytes from `offset` that are not read (a hole), of which
  // `differing` differ from the pad's, the first at `first` and the last at
  // `last`.
  void AddZeros(uint64_t offset, uint64_t length, uint64_t differing,
                uint64_t first, uint64_t last);
  void Finish();

 private:
  static constexpr uint64_t kNone = UINT64_MAX;

  void AddToFill(uint64_t offset, bool differs);
  void CloseFill();
  void AddChanged(uint64_t offset, uint8_t byte, int expected);
  void FlushShortFill();
  void CloseChanged();
  void Emit(const DamageRange& range) {
    if (sink_ != nullptr) {
      sink_->Add(range);
    } else {
      map_->AddRange(range, keep_);
    }
  }

  // The ranges go to `sink_`, or else to `map_`, kept when `keep_`.
  RangeSink* sink_ = nullptr;
  DamageMap* map_ = nullptr;
  bool keep_ = false;
  // The run of one fill byte (0 or 0xFF) being added to.
  uint8_t fill_byte_ = 0;
  uint64_t fill_start_ = 0;
  uint64_t fill_count_ = 0;
  uint64_t fill_first_ = kNone;  // its first and last differing bytes
  uint64_t fill_last_ = 0;
  uint64_t fill_differing_ = 0;
  bool fill_has_hole_ = false;          // a hole makes it a range however short
  std::array<int, 4> fill_expected_{};  // while it is shorter than a range
  // A run of fewer fill bytes than make a range, with nothing changed before
  // it: a range of its own if nothing changed follows either.
  struct ShortFill {
    uint8_t byte = 0;
    uint64_t start = 0;
    uint64_t count = 0;
    std::array<int, 4> expected{};
  };
  std::optional<ShortFill> short_fill_;
  // The changed bytes since the last range.
  uint64_t changed_first_ = kNone;
  uint64_t changed_last_ = 0;
  uint64_t changed_bits_ = 0;
  bool changed_few_ = true;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_DAMAGE_MAP_H_
