#include "check/damage_map.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "check/byte_compare.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/run_scan.h"
#include "check/seed_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "pad/pieces_ahead.h"

namespace mkpad {
namespace {

// Reads large enough for throughput, small enough that the bytes read are
// still in cache when compared with the pad's.
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr size_t kCompareBlock = size_t{64} << 10;

// Windows tried for an origin in a stretch no run explains: at its first two
// bytes (a run that starts right after a changed, inserted or deleted byte),
// then every kWindowStride bytes, which puts a whole window inside every run
// of kRunBytes or more.
constexpr uint64_t kWindowStride = kRunBytes - kIdentifyingBytes + 1;

// Bytes kept behind the scan, more than a run found by a window is followed
// back.
constexpr uint64_t kHistory = 2 * kWindowStride;

// A read block and the bytes kept before it (at most about 2 * kHistory).
constexpr size_t kBufferBytes = kReadBlock + 4 * kHistory;

// This many zero or 0xFF bytes in a row inside such a stretch make a range of
// their own; fewer read as changed bytes.
constexpr uint64_t kFillRun = 4;

// The most bits a byte may differ in and still count as flipped.
constexpr int kFewBits = 2;

constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

// The pad's bytes are made ahead, on a second thread: a few pieces in flight
// keep the helper busy while the source is read, and all fit in cache.
constexpr size_t kPadPiece = size_t{128} << 10;
constexpr size_t kPiecesInFlight = 4;

// A stretch that has matched this far is likely far longer (an intact pad, a
// shift, a repeat): the rest of it is scanned on two threads.
constexpr uint64_t kScanAfter = uint64_t{1} << 20;

// As far as a pad is made for a stream, whose length is known only at its
// end: more than any stream is long.
constexpr uint64_t kEndlessPad = uint64_t{1} << 62;

uint32_t Advance(uint32_t state, int64_t steps) {
  return PadMultiplyMod(state, MultiplierPower(steps));
}

uint8_t ByteAt(uint32_t state) { return NextPadByte(state); }

// Whether `window` may name a run: no pad has a byte 255, and four zeros in a
// row are a zeroed stretch (the zero pad is never a run).
bool MayNameRun(std::span<const uint8_t> window) {
  uint64_t zeros = 0;
  for (uint8_t byte : window) {
    if (byte == 0xFF) return false;
    zeros = byte == 0 ? zeros + 1 : 0;
    if (zeros == kFillRun) return false;
  }
  return true;
}

void AddRange(DamageMap& map, bool keep, const DamageRange& range) {
  map.bytes_of_kind[static_cast<size_t>(range.kind)] += range.length;
  if (keep) map.ranges.push_back(range);
}

// Splits a stretch that no run explains into ranges: runs of zeros and of
// 0xFF, and between them bytes that are flipped or other. Bytes come in
// offset order with the pad's byte for each.
class StretchClassifier {
 public:
  explicit StretchClassifier(DamageMap& map, bool keep)
      : map_(map), keep_(keep) {}

  void Add(uint64_t offset, uint8_t byte, uint8_t expected) {
    const bool fill = byte == 0 || byte == 0xFF;
    if (fill && fill_count_ != 0 && byte == fill_byte_) {
      AddToFill(offset, byte, expected);
      return;
    }
    CloseFill();
    if (fill) {
      fill_byte_ = byte;
      fill_start_ = offset;
      AddToFill(offset, byte, expected);
    } else {
      AddChanged(offset, byte, expected);
    }
  }

  void Finish() {
    CloseFill();
    CloseChanged();
  }

 private:
  void Emit(const DamageRange& range) { AddRange(map_, keep_, range); }

  void AddToFill(uint64_t offset, uint8_t byte, uint8_t expected) {
    if (fill_count_ < kFillRun) fill_expected_[fill_count_] = expected;
    ++fill_count_;
    if (byte == expected) return;
    if (fill_first_ == kNone) fill_first_ = offset;
    fill_last_ = offset;
  }

  void CloseFill() {
    if (fill_count_ == 0) return;
    if (fill_count_ < kFillRun) {
      for (uint64_t i = 0; i < fill_count_; ++i) {
        AddChanged(fill_start_ + i, fill_byte_, fill_expected_[i]);
      }
    } else if (fill_first_ != kNone) {
      CloseChanged();
      Emit({.offset = fill_first_,
            .length = fill_last_ - fill_first_ + 1,
            .kind = fill_byte_ == 0 ? DamageKind::kZeros : DamageKind::kOnes});
    }
    fill_count_ = 0;
    fill_first_ = kNone;
  }

  void AddChanged(uint64_t offset, uint8_t byte, uint8_t expected) {
    if (byte == expected) return;
    const int bits = std::popcount(static_cast<unsigned>(byte ^ expected));
    if (changed_first_ == kNone) {
      changed_first_ = offset;
      changed_bits_ = 0;
      changed_few_ = true;
    }
    changed_last_ = offset;
    changed_bits_ += static_cast<uint64_t>(bits);
    changed_few_ = changed_few_ && bits <= kFewBits;
  }

  void CloseChanged() {
    if (changed_first_ == kNone) return;
    Emit({.offset = changed_first_,
          .length = changed_last_ - changed_first_ + 1,
          .kind = changed_few_ ? DamageKind::kFlipped : DamageKind::kOther,
          .detail = changed_few_ ? changed_bits_ : 0});
    changed_first_ = kNone;
  }

  static constexpr uint64_t kNone = UINT64_MAX;
  DamageMap& map_;
  bool keep_;
  uint8_t fill_byte_ = 0;
  uint64_t fill_start_ = 0;
  uint64_t fill_count_ = 0;
  uint64_t fill_first_ = kNone;
  uint64_t fill_last_ = 0;
  uint8_t fill_expected_[kFillRun] = {};
  uint64_t changed_first_ = kNone;
  uint64_t changed_last_ = 0;
  uint64_t changed_bits_ = 0;
  bool changed_few_ = true;
};

// One pass over the source. With an origin it maps the damage against that
// pad; without one it stops at the first run of kRunBytes that any pad
// explains.
class Walker {
 public:
  Walker(ByteSource& source, std::optional<uint32_t> own, uint64_t pad_size,
         bool keep, DamageMap& map, const ProgressReport& progress)
      : source_(source),
        progress_(progress),
        size_(source.size()),
        own_(own),
        pad_size_(pad_size),
        map_(map),
        keep_(keep),
        stretch_(map, keep) {
    if (!own_) return;
    pad_ring_.reset(new uint8_t[kPiecesInFlight * kPadPiece]);
    // A source of one read is done before a helper thread would be under way.
    const bool helper = size_ > kReadBlock;
    pad_pieces_.emplace(pad_ring_.get(), *own_, std::min(size_, kEndlessPad),
                        kPadPiece, kPiecesInFlight, helper);
  }

  // False on a read error.
  bool Run(uint64_t limit) {
    if (own_) {
      mode_ = Mode::kOwn;
      own_start_ = 0;
    } else {
      EnterGap(0, std::nullopt);
    }
    while (pos_ < size_ && !found_) {
      if (!own_ && mode_ == Mode::kGap && pos_ >= limit) return true;
      const bool read = mode_ == Mode::kOwn   ? StepOwn()
                        : mode_ == Mode::kRun ? StepRun()
                                              : StepGap();
      if (!read) return false;
    }
    if (found_) return true;
    Finish();
    Settle();
    map_.size = size_;
    return true;
  }

  std::optional<uint32_t> found() const {
    if (!found_) return std::nullopt;
    return Advance(run_start_state_, -static_cast<int64_t>(run_start_));
  }

 private:
  enum class Mode { kOwn, kRun, kGap };

  void Finish() {
    switch (mode_) {
      case Mode::kOwn:
        EndOwn(size_);
        break;
      case Mode::kRun:
        CloseRun(size_);
        break;
      case Mode::kGap:
        CloseGap(size_);
        break;
    }
  }

  // Runs from beyond what had been read when they ended, now that the
  // stream's size is known.
  void Settle() {
    for (const Unsettled& run : unsettled_) {
      if (run.from >= size_) continue;
      map_.bytes_of_kind[static_cast<size_t>(DamageKind::kForeign)] -=
          run.length;
      map_.bytes_of_kind[static_cast<size_t>(DamageKind::kShifted)] +=
          run.length;
      if (run.run_length >= kRunBytes) map_.explained_in_runs += run.run_length;
      if (keep_) {
        map_.ranges[run.range].kind = DamageKind::kShifted;
        map_.ranges[run.range].detail = run.from;
      }
    }
  }

  uint64_t end() const { return base_ + length_; }
  const uint8_t* Data(uint64_t offset) const {
    return data_.get() + (offset - base_);
  }
  // The pad's bytes from `offset`, taken up to `upto` (or the buffer's end)
  // from the pieces made ahead.
  const uint8_t* Expected(uint64_t offset, uint64_t upto) {
    const uint64_t stop = std::min(upto, end());
    if (expected_end_ < stop) {
      TakePad(expected_.get() + (expected_end_ - base_),
              static_cast<size_t>(stop - expected_end_));
      expected_end_ = stop;
    }
    return expected_.get() + (offset - base_);
  }

  // The pad's next `count` bytes, from expected_end_ on, into `out` (or
  // dropped, without one).
  void TakePad(uint8_t* out, size_t count) {
    while (count != 0) {
      if (pad_piece_.empty()) pad_piece_ = pad_pieces_->Next();
      const size_t part = std::min(count, pad_piece_.size());
      if (out != nullptr) {
        std::memcpy(out, pad_piece_.data(), part);
        out += part;
      }
      pad_piece_ = pad_piece_.subspan(part);
      count -= part;
    }
  }

  // Compares the pad's next bytes, from pos_ on, where expected_end_ stands,
  // straight from their piece; takes them when they match.
  bool MatchesPadPiece(size_t count) {
    if (pad_piece_.empty()) pad_piece_ = pad_pieces_->Next();
    count = std::min(count, pad_piece_.size());
    if (std::memcmp(Data(pos_), pad_piece_.data(), count) != 0) return false;
    pad_piece_ = pad_piece_.subspan(count);
    pos_ += count;
    expected_end_ = pos_;
    return true;
  }

  // Makes the bytes up to `want` available (fewer at the source's end),
  // keeping those from `keep` on.
  bool Fill(uint64_t keep, uint64_t want) {
    if (want <= end() || end() >= size_) return true;
    const auto kept = static_cast<size_t>(end() - keep);
    std::memmove(data_.get(), Data(keep), kept);
    if (expected_end_ > keep) {
      std::memmove(expected_.get(), expected_.get() + (keep - base_),
                   static_cast<size_t>(expected_end_ - keep));
    } else {
      if (own_) TakePad(nullptr, static_cast<size_t>(keep - expected_end_));
      expected_end_ = keep;
    }
    base_ = keep;
    length_ = kept;
    const auto more = static_cast<size_t>(
        std::min<uint64_t>(kBufferBytes - kept, size_ - end()));
    size_t got = 0;
    if (!ReadSource(end(), std::span(data_.get() + kept, more), got)) {
      return false;
    }
    length_ = kept + got;
    // A stream tells its size by ending.
    if (got < more) size_ = end();
    if (progress_) progress_(end(), size_);
    return true;
  }

  // Reads from the bytes a scan read ahead, then from the source.
  bool ReadSource(uint64_t offset, std::span<uint8_t> out, size_t& got) {
    got = 0;
    while (!out.empty() && UnreadLeft() && offset == unread_from_) {
      std::span<const uint8_t>& piece = unread_[unread_next_];
      const size_t part = std::min(out.size(), piece.size());
      std::memcpy(out.data(), piece.data(), part);
      piece = piece.subspan(part);
      if (piece.empty()) ++unread_next_;
      unread_from_ += part;
      offset += part;
      got += part;
      out = out.subspan(part);
    }
    size_t more = 0;
    if (!out.empty() && !source_.ReadUpTo(offset, out, more)) return false;
    got += more;
    return true;
  }

  // Whether the stretch from `start`, matched up to pos_, is worth scanning:
  // long already, with more to come, every byte read examined, and past the
  // chunk where the last scan stopped.
  bool WorthScanning(uint64_t start) const {
    return pos_ - start >= kScanAfter && pos_ == end() && !UnreadLeft() &&
           pos_ >= scan_again_at_ && size_ - pos_ >= kScanAfter;
  }

  bool UnreadLeft() const { return unread_next_ < unread_.size(); }

  uint8_t* ScanMemory() {
    if (!scan_memory_) scan_memory_.reset(new uint8_t[kRunScanMemory]);
    return scan_memory_.get();
  }

  bool ScanOwn() {
    RunScan scan;
    if (!ScanRun(ScanMemory(), source_, pos_, size_, StateAtOffset(*own_, pos_),
                 std::nullopt, progress_, scan)) {
      return false;
    }
    ResumeAfter(scan);
    return true;
  }

  bool ScanRunOn() {
    RunScan scan;
    if (!ScanRun(ScanMemory(), source_, pos_, size_, run_state_,
                 StateAtOffset(*own_, pos_), progress_, scan)) {
      return false;
    }
    if (scan.differing != 0) {
      NoteDifferences(scan.first_differing, scan.differing);
      if (run_differing_ == 0) run_first_ = scan.first_differing;
      run_last_ = scan.last_differing;
      run_differing_ += scan.differing;
    }
    run_state_ =
        Advance(run_state_, static_cast<int64_t>(scan.matched_until - pos_));
    run_pieces_.reset();
    run_piece_ = {};
    ResumeAfter(scan);
    return true;
  }

  // Goes on where the scan's matching chunks end, from the bytes it read
  // beyond them.
  void ResumeAfter(RunScan& scan) {
    pos_ = scan.matched_until;
    base_ = pos_;
    length_ = 0;
    expected_end_ = pos_;
    scan_again_at_ = pos_ + kRunScanChunk;
    unread_from_ = pos_;
    unread_ = std::move(scan.unread);
    unread_next_ = 0;
    if (scan.ended) {
      size_ = pos_;
      for (const auto& piece : unread_) size_ += piece.size();
    }
    pad_piece_ = {};
    pad_pieces_.reset();
    pad_pieces_.emplace(pad_ring_.get(), StateAtOffset(*own_, pos_),
                        std::min(size_, kEndlessPad) - pos_, kPadPiece,
                        kPiecesInFlight, true);
  }

  uint64_t KeepFrom(uint64_t offset) const {
    return offset - std::min(offset - base_, kHistory);
  }

  void NoteDifferences(uint64_t first, uint64_t count) {
    if (count == 0) return;
    if (map_.differing == 0) map_.first_difference = first;
    map_.differing += count;
  }

  void Emit(const DamageRange& range) { AddRange(map_, keep_, range); }

  bool StepOwn() {
    if (WorthScanning(own_start_)) return ScanOwn();
    if (!Fill(KeepFrom(pos_), pos_ + 1)) return false;
    // Matching bytes, the usual case, need no copy of the pad's: nothing
    // reads the pad's bytes behind pos_ once they matched.
    if (expected_end_ == pos_ &&
        MatchesPadPiece(static_cast<size_t>(end() - pos_))) {
      return true;
    }
    const auto count =
        static_cast<size_t>(std::min<uint64_t>(end() - pos_, kCompareBlock));
    const uint8_t* actual = Data(pos_);
    const uint8_t* expected = Expected(pos_, pos_ + count);
    if (std::memcmp(actual, expected, count) == 0) {
      pos_ += count;
      return true;
    }
    pos_ += static_cast<uint64_t>(FirstMismatch(actual, expected, count));
    EndOwn(pos_);
    EnterGap(pos_, std::nullopt);
    return true;
  }

  void EndOwn(uint64_t stop) {
    const uint64_t length = stop - own_start_;
    if (length >= kRunBytes) map_.explained_in_runs += length;
    if (own_start_ == 0) map_.leading_run = length;
  }

  void StartRun(uint64_t start, uint32_t state) {
    mode_ = Mode::kRun;
    pos_ = start;
    run_start_ = start;
    run_start_state_ = state;
    run_state_ = state;
    run_differing_ = 0;
  }

  bool StepRun() {
    if (own_ && WorthScanning(run_start_)) return ScanRunOn();
    if (!Fill(KeepFrom(pos_), pos_ + 1)) return false;
    auto count =
        static_cast<size_t>(std::min<uint64_t>(end() - pos_, kCompareBlock));
    const uint8_t* run_bytes = RunBytes(count);
    const uint8_t* actual = Data(pos_);
    const size_t matching = std::memcmp(actual, run_bytes, count) == 0
                                ? count
                                : FirstMismatch(actual, run_bytes, count);
    if (own_) NoteRunDifferences(pos_, matching);
    pos_ += matching;
    run_state_ = Advance(run_state_, static_cast<int64_t>(matching));
    if (!own_) {
      found_ = pos_ - run_start_ >= kRunBytes;
      if (found_) return true;
    }
    if (matching < count) {
      run_pieces_.reset();
      run_piece_ = {};
      CloseRun(pos_);
      EnterGap(pos_, run_state_);
    } else if (run_pieces_) {
      run_piece_ = run_piece_.subspan(matching);
    } else if (own_ && count == kCompareBlock) {
      // A run as long as a block is likely far longer (a shift, a repeat):
      // its bytes too are made ahead from here on.
      if (!run_ring_) run_ring_.reset(new uint8_t[kPiecesInFlight * kPadPiece]);
      const uint64_t rest = size_ == kUnknownSize ? kEndlessPad : size_ - pos_;
      run_pieces_.emplace(run_ring_.get(), run_state_, rest, kPadPiece,
                          kPiecesInFlight, true);
    }
    return true;
  }

  // The run's bytes from pos_ on: `count` of them, or fewer where a piece
  // made ahead ends.
  const uint8_t* RunBytes(size_t& count) {
    if (run_pieces_) {
      if (run_piece_.empty()) run_piece_ = run_pieces_->Next();
      count = std::min(count, run_piece_.size());
      return run_piece_.data();
    }
    run_bytes_.resize(count);
    GeneratePad(run_state_, run_bytes_);
    return run_bytes_.data();
  }

  // Counts the run's bytes from `offset` that differ from the pad's, which
  // come straight from their pieces where they can: once the run has gone
  // past them, nothing reads them again.
  void NoteRunDifferences(uint64_t offset, size_t count) {
    while (count != 0) {
      size_t part = count;
      const uint8_t* expected = nullptr;
      if (expected_end_ == offset) {
        if (pad_piece_.empty()) pad_piece_ = pad_pieces_->Next();
        part = std::min(count, pad_piece_.size());
        expected = pad_piece_.data();
        pad_piece_ = pad_piece_.subspan(part);
        expected_end_ += part;
      } else {
        expected = Expected(offset, offset + count);
      }
      NoteRunPart(offset, expected, part);
      offset += part;
      count -= part;
    }
  }

  void NoteRunPart(uint64_t offset, const uint8_t* expected, size_t count) {
    const uint8_t* actual = Data(offset);
    const uint64_t differing = CountDiffering(actual, expected, count);
    if (differing == 0) return;
    const auto first =
        static_cast<uint64_t>(FirstMismatch(actual, expected, count));
    const size_t last = LastMismatch(actual, expected, count);
    NoteDifferences(offset + first, differing);
    if (run_differing_ == 0) run_first_ = offset + first;
    run_last_ = offset + last;
    run_differing_ += differing;
  }

  void CloseRun(uint64_t stop) {
    if (!own_ || run_differing_ == 0) return;
    const uint32_t state = Advance(
        run_start_state_, static_cast<int64_t>(run_first_ - run_start_));
    // The zero pad is not on the cycle: nothing is shifted against it.
    const uint64_t from = *own_ == 0 ? UINT64_MAX : OffsetOfState(*own_, state);
    // Where a stream's pad ends is known only at its end: a run from further
    // on than has been read is settled then.
    const bool shifted = from < (pad_size_ != kUnknownSize ? pad_size_ : end());
    if (!shifted && pad_size_ == kUnknownSize) {
      unsettled_.push_back({.range = map_.ranges.size(),
                            .length = run_last_ - run_first_ + 1,
                            .run_length = stop - run_start_,
                            .from = from});
    }
    if (shifted && stop - run_start_ >= kRunBytes) {
      map_.explained_in_runs += stop - run_start_;
    }
    if (shifted && from < map_.leading_run) map_.repeats_leading_run = true;
    Emit({.offset = run_first_,
          .length = run_last_ - run_first_ + 1,
          .kind = shifted ? DamageKind::kShifted : DamageKind::kForeign,
          .detail = shifted ? from : state});
  }

  // A stretch no run explains begins at `start`; `previous` continues the run
  // that ended there, if one did.
  void EnterGap(uint64_t start, std::optional<uint32_t> previous) {
    mode_ = Mode::kGap;
    pos_ = start;
    gap_start_ = start;
    gap_fed_ = start;
    previous_ = previous;
  }

  // Hands the stretch's bytes before `stop` to the classifier.
  void Feed(uint64_t stop) {
    if (!own_) {
      gap_fed_ = std::max(gap_fed_, stop);
      return;
    }
    const uint8_t* pad = Expected(gap_fed_, stop);
    for (uint64_t offset = gap_fed_; offset < stop; ++offset) {
      const uint8_t byte = *Data(offset);
      const uint8_t expected = pad[offset - gap_fed_];
      if (byte != expected) NoteDifferences(offset, 1);
      stretch_.Add(offset, byte, expected);
    }
    gap_fed_ = std::max(gap_fed_, stop);
  }

  void CloseGap(uint64_t stop) {
    Feed(stop);
    stretch_.Finish();
  }

  bool StepGap() {
    const uint64_t at = pos_;
    if (at - gap_fed_ >= 2 * kHistory) Feed(at - kHistory);
    if (!Fill(gap_fed_, at + kIdentifyingBytes)) return false;
    if (at + kIdentifyingBytes > end()) {
      // Too few bytes left to name anything.
      pos_ = size_;
      return true;
    }
    const auto window = std::span(Data(at), kIdentifyingBytes);
    if (own_ && std::memcmp(window.data(), Expected(at, at + window.size()),
                            window.size()) == 0) {
      CloseGap(at);
      mode_ = Mode::kOwn;
      own_start_ = at;
      return true;
    }
    if (previous_ && Continues(*previous_, window)) {
      CloseGap(at);
      StartRun(at, *previous_);
      return true;
    }
    const uint64_t into = at - gap_start_;
    if ((into < 2 || into % kWindowStride == 0) && MayNameRun(window) &&
        !MostlyOwn(at)) {
      const auto origins = RecoverOrigins(window, 0, 2);
      if (origins.size() == 1 && origins[0] != 0) {
        // Follow the run back to where it starts.
        uint32_t state = origins[0];
        uint64_t start = at;
        const uint64_t floor = std::max(gap_start_, gap_fed_);
        while (start > floor) {
          const uint32_t before = Advance(state, -1);
          if (ByteAt(before) != *Data(start - 1)) break;
          state = before;
          --start;
        }
        CloseGap(start);
        StartRun(start, state);
        return true;
      }
    }
    if (previous_) *previous_ = Advance(*previous_, 1);
    ++pos_;
    return true;
  }

  // Two or more of the window's bytes are the pad's own: damage spread byte
  // by byte over the pad, not another run (whose window holds two by chance
  // once in some 500 tries).
  bool MostlyOwn(uint64_t at) {
    return own_ &&
           CountDiffering(Data(at), Expected(at, at + kIdentifyingBytes),
                          kIdentifyingBytes) <= kIdentifyingBytes - 2;
  }

  static bool Continues(uint32_t state, std::span<const uint8_t> window) {
    for (uint8_t byte : window) {
      if (NextPadByte(state) != byte) return false;
    }
    return true;
  }

  ByteSource& source_;
  const ProgressReport& progress_;
  uint64_t size_;
  const std::optional<uint32_t> own_;
  const uint64_t pad_size_;
  DamageMap& map_;
  const bool keep_;
  StretchClassifier stretch_;

  // The source's bytes from base_, and the pad's bytes there when mapping.
  uint64_t base_ = 0;
  std::unique_ptr<uint8_t[]> data_{new uint8_t[kBufferBytes]};
  std::unique_ptr<uint8_t[]> expected_{new uint8_t[kBufferBytes]};
  size_t length_ = 0;
  // What a scan read beyond the stretch it matched: the pieces from
  // unread_next_ on, the first at unread_from_.
  std::unique_ptr<uint8_t[]> scan_memory_;
  std::vector<std::span<const uint8_t>> unread_;
  size_t unread_next_ = 0;
  uint64_t unread_from_ = 0;
  uint64_t scan_again_at_ = 0;
  uint64_t expected_end_ = 0;  // the pad's bytes are taken up to here
  // The pad of `own_`, and what is left of its piece from expected_end_ on.
  std::unique_ptr<uint8_t[]> pad_ring_;
  std::optional<PiecesAhead> pad_pieces_;
  std::span<const uint8_t> pad_piece_;

  Mode mode_ = Mode::kOwn;
  uint64_t pos_ = 0;
  bool found_ = false;

  uint64_t own_start_ = 0;

  uint64_t run_start_ = 0;
  uint32_t run_start_state_ = 0;
  uint32_t run_state_ = 0;  // the state at pos_
  std::vector<uint8_t> run_bytes_;
  // A long run's bytes, made ahead, and what is left of its piece at pos_.
  std::unique_ptr<uint8_t[]> run_ring_;
  std::optional<PiecesAhead> run_pieces_;
  std::span<const uint8_t> run_piece_;
  uint64_t run_differing_ = 0;
  uint64_t run_first_ = 0;
  uint64_t run_last_ = 0;

  uint64_t gap_start_ = 0;
  uint64_t gap_fed_ = 0;
  std::optional<uint32_t> previous_;  // its state at pos_

  struct Unsettled {
    size_t range = 0;  // its place in the map, when the map is kept
    uint64_t length = 0;
    uint64_t run_length = 0;
    uint64_t from = 0;
  };
  std::vector<Unsettled> unsettled_;
};

}  // namespace

const char* DamageKindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::kZeros:
      return "zeros";
    case DamageKind::kOnes:
      return "ones";
    case DamageKind::kShifted:
      return "shifted";
    case DamageKind::kForeign:
      return "foreign";
    case DamageKind::kFlipped:
      return "flipped";
    case DamageKind::kOther:
      return "other";
  }
  return "other";
}

std::string DescribeRange(const DamageRange& range) {
  char line[96];
  const char* kind = DamageKindName(range.kind);
  switch (range.kind) {
    case DamageKind::kShifted:
    case DamageKind::kFlipped:
      std::snprintf(line, sizeof line, "  %" PRIu64 " %" PRIu64 " %s %" PRIu64,
                    range.offset, range.length, kind, range.detail);
      break;
    case DamageKind::kForeign:
      std::snprintf(line, sizeof line,
                    "  %" PRIu64 " %" PRIu64 " %s 0x%08" PRIX32, range.offset,
                    range.length, kind, static_cast<uint32_t>(range.detail));
      break;
    default:
      std::snprintf(line, sizeof line, "  %" PRIu64 " %" PRIu64 " %s",
                    range.offset, range.length, kind);
      break;
  }
  return line;
}

bool MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
               bool keep_ranges, DamageMap& map,
               const ProgressReport& progress) {
  map = DamageMap{};
  Walker walker(source, origin, pad_size, keep_ranges, map, progress);
  return walker.Run(UINT64_MAX);
}

bool FindFirstRun(ByteSource& source, uint64_t limit,
                  std::optional<uint32_t>& origin) {
  DamageMap unused;
  const ProgressReport untold;
  Walker walker(source, std::nullopt, 0, false, unused, untold);
  if (!walker.Run(limit)) return false;
  origin = walker.found();
  return true;
}

}  // namespace mkpad
