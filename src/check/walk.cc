// The walk (walk.h): the Walker, one pass over a source against the pad of
// one origin, stretch by stretch: the pad's own bytes, runs of any pad's and
// stretches no run explains. At the start of each stretch it calls its side
// of the walk in two halves (walk_halves.h); the second half's walk is one
// made here for it (walker.h). MapDamage makes one walker and runs it.
#include "check/walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "check/byte_compare.h"
#include "check/pad_origin.h"
#include "check/pad_window.h"
#include "check/run_scan.h"
#include "check/source_window.h"
#include "check/walk_halves.h"
#include "check/walker.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pieces_ahead.h"

namespace mkpad {
namespace {

// Reads large enough for throughput, small enough that the bytes read are
// still in cache when compared with the pad's.
constexpr size_t kReadBlock = size_t{256} << 10;
constexpr size_t kCompareBlock = size_t{64} << 10;

// The window that names a run.
constexpr size_t kWindow = kIdentifyingBytes;

// Windows are tried in a stretch no run explains at its first two bytes (a
// run that starts right after a changed, inserted or deleted byte), then
// every kRunWindowStride bytes; the run that ended at its start is looked
// for this far into it.
constexpr uint64_t kPreviousReach = 2 * kRunWindowStride;

// Bytes kept behind the walk, more than a run found by a window is followed
// back.
constexpr uint64_t kHistory = 2 * kRunWindowStride;

// A read block and the bytes kept before it (at most about 2 * kHistory).
constexpr size_t kBufferBytes = kReadBlock + 4 * kHistory;

constexpr uint64_t kUnknownSize = StreamByteSource::kUnknownSize;

// A long run's bytes are made ahead, on a second thread: a few pieces in
// flight keep the helper busy while the source is read, and all fit in cache.
constexpr size_t kRunPiece = size_t{128} << 10;
constexpr size_t kPiecesInFlight = 4;

// A run's first bytes, made eight at a time as they are compared: the
// vector paths make whole blocks of up to 1 KiB, and less than a block
// one byte after another.
constexpr uint64_t kShortRun = 1024;

// As far as a pad is made for a stream, whose length is known only at its
// end: more than any stream is long.
constexpr uint64_t kEndlessPad = uint64_t{1} << 62;

// The pad's bytes in [from, to) that are not zero: how many, the first and
// the last. A nonzero pad repeats every kPadPeriod bytes, so a long stretch
// costs at most two periods of making.
struct NonZero {
  uint64_t count = 0;
  uint64_t first = 0;
  uint64_t last = 0;
};

NonZero CountOver(uint32_t origin, uint64_t from, uint64_t to) {
  NonZero found;
  std::array<uint8_t, kCompareBlock> pad;
  static const std::array<uint8_t, kCompareBlock> kZeros{};
  uint32_t state = StateAtOffset(origin, from);
  for (uint64_t at = from; at < to;) {
    const auto part =
        static_cast<size_t>(std::min<uint64_t>(to - at, pad.size()));
    GeneratePad(state, std::span(pad).first(part));
    state = AdvanceState(state, static_cast<int64_t>(part));
    const uint64_t count = CountDiffering(pad.data(), kZeros.data(), part);
    if (count != 0) {
      if (found.count == 0) {
        found.first = at + FirstMismatch(pad.data(), kZeros.data(), part);
      }
      found.last = at + LastMismatch(pad.data(), kZeros.data(), part);
      found.count += count;
    }
    at += part;
  }
  return found;
}

NonZero NonZeroPadBytes(uint32_t origin, uint64_t from, uint64_t to) {
  if (origin == 0 || from >= to) return {};
  if (to - from <= 2 * kPadPeriod) return CountOver(origin, from, to);
  // Every period holds the same bytes: count one, and the ends apart.
  static const uint64_t per_period = CountOver(1, 0, kPadPeriod).count;
  NonZero head = CountOver(origin, from, from + kPadPeriod);
  const uint64_t whole = (to - from) / kPadPeriod;
  const uint64_t tail_from = from + whole * kPadPeriod;
  const NonZero tail = CountOver(origin, tail_from, to);
  head.count += (whole - 1) * per_period + tail.count;
  head.last =
      tail.count != 0 ? tail.last : head.last + (whole - 1) * kPadPeriod;
  return head;
}

// One pass over the source against the pad of one origin.
class Walker {
 public:
  Walker(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
         DamageMap& map, const ProgressReport& progress, uint64_t split_from,
         DenseDamageStop stop_dense = {})
      : window_(source, progress, kBufferBytes),
        // A source of one read is done before a helper thread would be
        // under way.
        pad_(own, std::min(source.size(), kEndlessPad), kBufferBytes,
             source.size() > kReadBlock),
        own_(own),
        offsets_(own),
        pad_size_(pad_size),
        map_(map),
        keep_(keep),
        stretch_(map, keep),
        stop_dense_(std::move(stop_dense)),
        split_(window_.size() != kUnknownSize && source.ReadsConcurrently()
                   ? split_from
                   : kUnknownSize) {
    closed_.reserve(kClosedBatch);
  }

  // False on a read error. A second half stops early when asked.
  bool Run(std::stop_token stop = {}) {
    while (pos_ < window_.size()) {
      if (stop.stop_requested()) return false;
      if (pos_ == window_.hole_start()) {
        PassHole();
        continue;
      }
      const bool read = mode_ == Mode::kOwn   ? StepOwn()
                        : mode_ == Mode::kRun ? StepRun()
                                              : StepGap();
      if (!read) return false;
      if (split_.met()) return TakeSecondHalf();
      if (stopped_dense_) return true;
    }
    Finish();
    map_.size = window_.size();
    return Settle();
  }

  // Makes this the walk of a file's second half, from `start` (where a
  // stretch no run explains is taken to begin), noting in `notes` where it
  // begins stretches. `leading_run`: the first half's.
  void WalkFrom(uint64_t start, uint64_t leading_run, MeetingNotes& notes) {
    RestartAt(start);
    EnterGap(start, std::nullopt);
    map_.leading_run = leading_run;
    notes_ = &notes;
    BeginStretch();
  }
  uint64_t repeats() const { return repeats_; }

 private:
  enum class Mode { kOwn, kRun, kGap };

  // Runs closed with differences whose offsets in the pad are yet to be
  // found, in order: finding several at once costs far less each.
  struct ClosedRun {
    uint64_t offset = 0;  // the run's first differing byte
    uint64_t length = 0;  // to its last
    uint64_t run_length = 0;
    uint32_t state = 0;  // at `offset`
  };
  static constexpr size_t kClosedBatch = 64;

  void Finish() {
    const uint64_t size = window_.size();
    switch (mode_) {
      case Mode::kOwn:
        EndOwn(size);
        break;
      case Mode::kRun:
        CloseRun(size);
        break;
      case Mode::kGap:
        CloseGap(size);
        break;
    }
    PlaceClosedRuns();
  }

  // Runs from beyond what had been read when they ended, now that the
  // stream's size is known.
  bool Settle() {
    bool kept = true;
    const bool read = unsettled_.ForEach([&](const Unsettled& run) {
      if (run.from >= window_.size()) return;
      map_.bytes_of_kind[static_cast<size_t>(DamageKind::kForeign)] -=
          run.length;
      map_.bytes_of_kind[static_cast<size_t>(DamageKind::kShifted)] +=
          run.length;
      if (run.run_length >= kRunBytes) map_.explained_in_runs += run.run_length;
      if (run.from < map_.leading_run) map_.repeats_leading_run = true;
      if (keep_ && !map_.ranges_lost) {
        kept = kept && map_.ranges.Replace(run.range, run.settled);
      }
    });
    if (!read || !kept) map_.ranges_lost = true;
    return true;
  }

  // Whether the byte at `offset` may be the pad's own: not past its end.
  bool WithinPad(uint64_t offset) const {
    return pad_size_ == kUnknownSize || offset < pad_size_;
  }

  // A hole reads as zeros: compared with the pad without being read.
  void PassHole() {
    const uint64_t end = window_.HoleEnd(pos_);
    switch (mode_) {
      case Mode::kOwn:
        EndOwn(pos_);
        EnterGap(pos_, std::nullopt);
        break;
      case Mode::kRun:
        CloseRun(pos_);
        EnterGap(pos_, std::nullopt);
        break;
      case Mode::kGap:
        Feed(pos_);
        break;
    }
    const uint64_t pad_end =
        WithinPad(end) ? end : std::clamp(pad_size_, pos_, end);
    NonZero differ = NonZeroPadBytes(own_, pos_, pad_end);
    if (pad_end < end) {
      // Past the pad's end every byte differs.
      if (differ.count == 0) differ.first = pad_end;
      differ.count += end - pad_end;
      differ.last = end - 1;
    }
    NoteDifferences(differ.first, differ.count);
    PlaceClosedRuns();
    stretch_.AddZeros(pos_, end - pos_, differ.count, differ.first,
                      differ.last);
    RestartAt(end);
    gap_start_ = end;
    gap_fed_ = end;
    previous_.reset();
  }

  // Reads on from `offset` with nothing buffered, the pad made from there.
  void RestartAt(uint64_t offset) {
    pos_ = offset;
    window_.RestartAt(offset);
    const uint64_t size = window_.size();
    pad_.RestartAt(offset,
                   offset < size ? std::min(size, kEndlessPad) - offset : 0);
  }

  uint64_t end() const { return window_.end(); }
  const uint8_t* Data(uint64_t offset) const { return window_.At(offset); }
  // The pad's bytes from `offset`, made up to `upto` (or the window's end).
  const uint8_t* Expected(uint64_t offset, uint64_t upto) {
    return pad_.Bytes(offset, std::min(upto, end()));
  }

  // Makes the bytes up to `want` available (fewer at the source's end or a
  // hole), keeping those from `keep` on, and the pad's beside them.
  bool Fill(uint64_t keep, uint64_t want) {
    if (!window_.Fill(keep, want)) return false;
    pad_.KeepFrom(window_.base());
    return true;
  }

  // Whether the stretch from `start`, matched up to pos_, is worth scanning:
  // long already, with more to come before a hole, every byte read examined,
  // past the chunk where the last scan stopped, and within the pad.
  bool WorthScanning(uint64_t start) const {
    const uint64_t limit = window_.read_limit();
    return pos_ - start >= kScanAfter && pos_ == end() &&
           !window_.ReadAheadLeft() && pos_ >= scan_again_at_ &&
           limit - pos_ >= kScanAfter &&
           (pad_size_ == kUnknownSize || pad_size_ >= limit);
  }

  uint8_t* ScanMemory() {
    if (!scan_memory_) scan_memory_.reset(new uint8_t[kRunScanMemory]);
    return scan_memory_.get();
  }

  bool ScanOwn() {
    RunScan scan;
    if (!ScanRun(ScanMemory(), window_.source(), pos_, window_.read_limit(),
                 StateAtOffset(own_, pos_), std::nullopt, window_.progress(),
                 scan)) {
      return false;
    }
    ResumeAfter(scan);
    return true;
  }

  bool ScanRunOn() {
    RunScan scan;
    if (!ScanRun(ScanMemory(), window_.source(), pos_, window_.read_limit(),
                 run_state_, StateAtOffset(own_, pos_), window_.progress(),
                 scan)) {
      return false;
    }
    if (scan.differing != 0) {
      NoteDifferences(scan.first_differing, scan.differing);
      if (run_differing_ == 0) run_first_ = scan.first_differing;
      run_last_ = scan.last_differing;
      run_differing_ += scan.differing;
    }
    run_state_ = AdvanceState(run_state_,
                              static_cast<int64_t>(scan.matched_until - pos_));
    run_pieces_.reset();
    run_piece_ = {};
    ResumeAfter(scan);
    return true;
  }

  // Goes on where the scan's matching chunks end, from the bytes it read
  // beyond them.
  void ResumeAfter(RunScan& scan) {
    RestartAt(scan.matched_until);
    scan_again_at_ = pos_ + kRunScanChunk;
    window_.TakeReadAhead(scan);
  }

  uint64_t KeepFrom(uint64_t offset) const {
    return offset - std::min(offset - window_.base(), kHistory);
  }

  bool StepOwn() {
    if (WorthScanning(own_start_)) return ScanOwn();
    if (!Fill(KeepFrom(pos_), pos_ + 1)) return false;
    if (pos_ >= end()) return true;  // a hole, or the end, is next
    const uint64_t stop = WithinPad(end()) ? end() : std::max(pos_, pad_size_);
    // Matching bytes, the usual case, need no copy of the pad's: nothing
    // reads the pad's bytes behind pos_ once they matched.
    if (stop > pos_ && pad_.made_until() == pos_) {
      auto count = static_cast<size_t>(stop - pos_);
      if (pad_.MatchNext(Data(pos_), count)) {
        pos_ += count;
        return true;
      }
    }
    const auto count =
        static_cast<size_t>(std::min<uint64_t>(stop - pos_, kCompareBlock));
    const uint8_t* actual = Data(pos_);
    const uint8_t* expected = Expected(pos_, pos_ + count);
    if (count != 0 && std::memcmp(actual, expected, count) == 0) {
      pos_ += count;
      return true;
    }
    pos_ += static_cast<uint64_t>(FirstMismatch(actual, expected, count));
    EndOwn(pos_);
    EnterGap(pos_, std::nullopt);
    BeginStretch();
    return true;
  }

  void EndOwn(uint64_t stop) {
    const uint64_t length = stop - own_start_;
    // Zeros are no run: the zero pad explains a file byte by byte or not at
    // all.
    if (length >= kRunBytes && own_ != 0) map_.explained_in_runs += length;
    if (own_start_ == 0) map_.leading_run = length;
  }

  void StartRun(uint64_t start, uint32_t state) {
    mode_ = Mode::kRun;
    pos_ = start;
    run_start_ = start;
    run_start_state_ = state;
    run_state_ = state;
    run_differing_ = 0;
    // A run a hole ended may have left bytes made ahead for its next part.
    run_pieces_.reset();
    run_piece_ = {};
  }

  bool StepRun() {
    if (WorthScanning(run_start_)) return ScanRunOn();
    if (!Fill(KeepFrom(pos_), pos_ + 1)) return false;
    if (pos_ >= end()) return true;
    size_t count = 0;
    const size_t matching = pos_ - run_start_ < kShortRun && !run_pieces_
                                ? MatchShortRun(count)
                                : MatchLongRun(count);
    NoteRunDifferences(pos_, matching);
    pos_ += matching;
    if (matching < count) {
      run_pieces_.reset();
      run_piece_ = {};
      CloseRun(pos_);
      EnterGap(pos_, run_state_);
      BeginStretch();
    }
    return true;
  }

  // Most runs are short: their first bytes are made one at a time, as they
  // are compared. Says how many of `count` bytes looked at match.
  size_t MatchShortRun(size_t& count) {
    count = static_cast<size_t>(std::min(end(), run_start_ + kShortRun) - pos_);
    return MatchPadBytes(run_state_, std::span(Data(pos_), count));
  }

  // A longer run's bytes are made in growing blocks, ahead on the helper
  // once it is longer than a block.
  size_t MatchLongRun(size_t& count) {
    // As many bytes as the run has matched so far: a run that ends soon
    // costs little more than it matched.
    count = static_cast<size_t>(std::min<uint64_t>(
        end() - pos_, std::min<uint64_t>(pos_ - run_start_, kCompareBlock)));
    const uint8_t* run_bytes = RunBytes(count);
    const uint8_t* actual = Data(pos_);
    const size_t matching = std::memcmp(actual, run_bytes, count) == 0
                                ? count
                                : FirstMismatch(actual, run_bytes, count);
    run_state_ = AdvanceState(run_state_, static_cast<int64_t>(matching));
    if (matching < count) return matching;
    if (run_pieces_) {
      run_piece_ = run_piece_.subspan(matching);
    } else if (count == kCompareBlock) {
      // A run as long as a block is likely far longer (a shift, a repeat):
      // its bytes too are made ahead from here on.
      if (!run_ring_) run_ring_.reset(new uint8_t[kPiecesInFlight * kRunPiece]);
      const uint64_t size = window_.size();
      const uint64_t rest =
          size == kUnknownSize ? kEndlessPad : size - (pos_ + matching);
      run_pieces_.emplace(run_ring_.get(), run_state_, rest, kRunPiece,
                          kPiecesInFlight, true);
    }
    return matching;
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
    if (count != 0 && !WithinPad(offset + count - 1)) {
      // Past the pad's end every byte differs.
      const uint64_t within = offset < pad_size_ ? pad_size_ - offset : 0;
      NoteRunDifferences(offset, static_cast<size_t>(within));
      for (uint64_t at = offset + within; at < offset + count; ++at) {
        NoteRunDiffer(at, at, 1);
      }
      return;
    }
    while (count != 0) {
      size_t part = count;
      const uint8_t* expected = nullptr;
      if (pad_.made_until() == offset) {
        expected = pad_.TakeNext(part);
      } else {
        expected = Expected(offset, offset + count);
      }
      const uint8_t* actual = Data(offset);
      const uint64_t differing = CountDiffering(actual, expected, part);
      if (differing != 0) {
        NoteRunDiffer(offset + FirstMismatch(actual, expected, part),
                      offset + LastMismatch(actual, expected, part), differing);
      }
      offset += part;
      count -= part;
    }
  }

  void NoteRunDiffer(uint64_t first, uint64_t last, uint64_t count) {
    NoteDifferences(first, count);
    if (run_differing_ == 0) run_first_ = first;
    run_last_ = last;
    run_differing_ += count;
  }

  void CloseRun(uint64_t stop) {
    if (run_differing_ == 0) return;
    const uint32_t state = AdvanceState(
        run_start_state_, static_cast<int64_t>(run_first_ - run_start_));
    closed_.push_back({.offset = run_first_,
                       .length = run_last_ - run_first_ + 1,
                       .run_length = stop - run_start_,
                       .state = state});
    if (closed_.size() == kClosedBatch) PlaceClosedRuns();
  }

  // Finds where the runs closed so far come from, all at once, and maps
  // them in order; called before any other range is mapped.
  void PlaceClosedRuns() {
    if (closed_.empty()) return;
    std::array<uint32_t, kClosedBatch> states;
    std::array<uint64_t, kClosedBatch> froms;
    for (size_t i = 0; i < closed_.size(); ++i) states[i] = closed_[i].state;
    // The zero pad is not on the cycle: nothing is shifted against it.
    if (own_ == 0) {
      froms.fill(UINT64_MAX);
    } else {
      offsets_.OfEach(std::span(states).first(closed_.size()), froms);
    }
    for (size_t i = 0; i < closed_.size(); ++i) {
      PlaceRun(closed_[i], froms[i]);
    }
    closed_.clear();
  }

  void PlaceRun(const ClosedRun& run, uint64_t from) {
    // Where a stream's pad ends is known only at its end: a run from further
    // on than has been read is settled then.
    const bool size_known =
        pad_size_ != kUnknownSize || window_.size() != kUnknownSize;
    const bool shifted = from < (pad_size_ != kUnknownSize ? pad_size_
                                 : size_known              ? window_.size()
                                                           : end());
    const DamageRange range{
        .offset = run.offset,
        .length = run.length,
        .kind = shifted ? DamageKind::kShifted : DamageKind::kForeign,
        .detail = shifted ? from : run.state};
    if (!shifted && !size_known && from != UINT64_MAX) {
      DamageRange settled = range;
      settled.kind = DamageKind::kShifted;
      settled.detail = from;
      if (!unsettled_.Append({.range = map_.ranges.size(),
                              .length = range.length,
                              .run_length = run.run_length,
                              .from = from,
                              .settled = settled})) {
        map_.ranges_lost = true;
      }
    }
    if (shifted && run.run_length >= kRunBytes) {
      map_.explained_in_runs += run.run_length;
    }
    if (shifted && from < map_.leading_run) {
      map_.repeats_leading_run = true;
      ++repeats_;
    }
    Emit(range);
  }

  void Emit(const DamageRange& range) { map_.AddRange(range, keep_); }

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
    const uint64_t from = gap_fed_;
    if (from < stop) PlaceClosedRuns();
    const uint8_t* pad = Expected(from, stop);
    for (uint64_t offset = from; offset < stop;) {
      const uint8_t* bytes = Data(offset);
      // Bytes other than fills, the most of any damage, go in blocks.
      const uint64_t within = WithinPad(stop - 1) ? stop : pad_size_;
      const size_t plain =
          offset < within && stretch_.TakesBlocks()
              ? LengthWithoutFill(bytes, static_cast<size_t>(within - offset))
              : 0;
      if (plain != 0) {
        const uint8_t* expected = pad + (offset - from);
        const uint64_t differing = CountDiffering(bytes, expected, plain);
        if (differing != 0) {
          NoteDifferences(offset + FirstMismatch(bytes, expected, plain),
                          differing);
          stretch_.AddBlock(offset, bytes, expected, plain);
        }
        offset += plain;
        continue;
      }
      const int expected = WithinPad(offset) ? pad[offset - from]
                                             : StretchClassifier::kNoPadByte;
      if (*bytes != expected) NoteDifferences(offset, 1);
      stretch_.Add(offset, *bytes, expected);
      ++offset;
    }
    gap_fed_ = std::max(gap_fed_, stop);
  }

  void CloseGap(uint64_t stop) {
    Feed(stop);
    stretch_.Finish();
  }

  bool StepGap() {
    const uint64_t at = pos_;
    if (at - gap_fed_ >= 2 * kHistory) {
      Feed(at - kHistory);
      // Past gap_fed_ no run reaches back: everything before it is counted.
      if (gap_fed_ - gap_start_ >= kLongGap && StopsDense(gap_fed_)) {
        return true;
      }
    }
    if (!Fill(gap_fed_, at + kWindow)) return false;
    if (at + kWindow > end()) {
      // Too few bytes before the end or a hole to name anything.
      Feed(end());
      pos_ = end();
      return true;
    }
    // A run that ended is looked for again only nearby: further on, a
    // window finds it as it finds any other.
    if (previous_ && at - gap_start_ > kPreviousReach) previous_.reset();
    if (!previous_) {
      // Skip to where the pad's own bytes may resume or a window is due.
      const uint64_t into = at - gap_start_;
      const uint64_t due =
          into < 2 ? at
                   : at + (kRunWindowStride - into % kRunWindowStride) %
                              kRunWindowStride;
      const uint64_t stop = std::min(due, end() - kWindow + 1);
      if (stop > at) {
        const uint64_t own_stop = WithinPad(stop) ? stop : pad_size_;
        pos_ = own_stop > at
                   ? at + FirstMatch(Data(at), Expected(at, own_stop),
                                     static_cast<size_t>(own_stop - at))
                   : stop;
        if (pos_ > at) return true;
      }
    }
    const auto window = std::span(Data(at), kWindow);
    if (WithinPad(at + kWindow - 1) &&
        std::memcmp(window.data(), Expected(at, at + kWindow), kWindow) == 0) {
      CloseGap(at);
      mode_ = Mode::kOwn;
      own_start_ = at;
      BeginStretch();
      return true;
    }
    if (previous_ && Continues(*previous_, window)) {
      CloseGap(at);
      StartRun(at, *previous_);
      BeginStretch();
      return true;
    }
    const uint64_t into = at - gap_start_;
    if (into < 2 || into % kRunWindowStride == 0) {
      if (const auto state = RecoverWindowState(window); state && *state != 0) {
        FollowBack(at, *state);
        return true;
      }
    }
    if (previous_) *previous_ = PadMultiplyMod(*previous_, kPadMultiplier);
    ++pos_;
    return true;
  }

  // Starts the run whose state at `at` is `state`, from as far back as its
  // bytes go within the stretch.
  void FollowBack(uint64_t at, uint32_t state) {
    uint64_t start = at;
    const uint64_t floor = std::max(gap_start_, gap_fed_);
    while (start > floor) {
      uint32_t before = StepBack(state);
      const uint32_t kept = before;
      if (NextPadByte(before) != *Data(start - 1)) break;
      state = kept;
      --start;
    }
    CloseGap(start);
    StartRun(start, state);
    BeginStretch();
  }

  void NoteDifferences(uint64_t first, uint64_t count) {
    if (count == 0) return;
    map_.NoteDifferences(first, count);
    if (notes_ != nullptr) notes_->NoteDifference(first);
  }

  // A stretch begins at pos_: a second half notes where; a first half starts
  // the second once the damage proves dense (unless stop_dense ends the walk
  // there), and past its start looks for a place to meet it.
  void BeginStretch() {
    if (notes_ != nullptr) {
      if (notes_->full()) return;
      PlaceClosedRuns();
      notes_->Note(Here(), map_, repeats_);
      return;
    }
    if (split_.Due(pos_, window_.size(), stop_dense_ ? kDenseSample : 0)) {
      if (StopsDense(pos_)) return;
      split_.Start(window_.source(), own_, pad_size_, keep_, map_.leading_run);
      window_.CountWalkedElsewhere(&split_.second_walked());
    }
    if (split_.Reached(pos_)) split_.Meet(Here());
  }

  // Whether stop_dense ends the walk at `offset`, with everything before it
  // counted; asked once, of a source of known size with enough still to
  // come.
  bool StopsDense(uint64_t offset) {
    if (!stop_dense_ || asked_dense_ || window_.size() == kUnknownSize ||
        window_.size() - offset < kSplitWalkFrom) {
      return false;
    }
    asked_dense_ = true;
    PlaceClosedRuns();
    stopped_dense_ = stop_dense_(offset, map_);
    return stopped_dense_;
  }

  // What, besides its place and mode, the stretch begun at pos_ goes on from.
  std::optional<uint32_t> StretchState() const {
    switch (mode_) {
      case Mode::kRun:
        return run_start_state_;
      case Mode::kGap:
        return previous_;
      case Mode::kOwn:
        break;
    }
    return std::nullopt;
  }

  StretchStart Here() const {
    return {
        .at = pos_, .mode = static_cast<int>(mode_), .state = StretchState()};
  }

  // Met: the second half's map from the place met on is this walk's.
  bool TakeSecondHalf() {
    PlaceClosedRuns();
    split_.TakeInto(map_, keep_);
    map_.size = window_.size();
    if (window_.progress()) window_.progress()(map_.size, map_.size);
    return Settle();
  }

  static bool Continues(uint32_t state, std::span<const uint8_t> window) {
    return MatchPadBytes(state, window) == window.size();
  }

  SourceWindow window_;
  PadWindow pad_;
  const uint32_t own_;
  const PadOffsets offsets_;
  const uint64_t pad_size_;
  DamageMap& map_;
  const bool keep_;
  StretchClassifier stretch_;

  // Where a scan may start again, and its memory, kept from one to the next
  // (fresh memory costs a page fault per page on first touch).
  uint64_t scan_again_at_ = 0;
  std::unique_ptr<uint8_t[]> scan_memory_;

  Mode mode_ = Mode::kOwn;
  uint64_t pos_ = 0;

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

  std::vector<ClosedRun> closed_;
  uint64_t repeats_ = 0;  // shifted ranges from within the leading run

  // Asked once the damage proves dense, before a second half is started:
  // whether the walk is worth finishing.
  const DenseDamageStop stop_dense_;
  bool asked_dense_ = false;
  bool stopped_dense_ = false;
  // The walk in two halves: a first half's side, which starts, meets and
  // takes over the second; a second half's, the notes its SecondHalf keeps.
  HalfSplit split_;
  MeetingNotes* notes_ = nullptr;

  struct Unsettled {
    uint64_t range = 0;  // its place in the map, when the map is kept
    uint64_t length = 0;
    uint64_t run_length = 0;
    uint64_t from = 0;
    DamageRange settled;  // the range once known to be shifted
  };
  SpillList<Unsettled> unsettled_;
};

// A file's second half, walked by a Walker of its own.
class HalfWalker final : public SecondWalk {
 public:
  HalfWalker(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
             DamageMap& map, const ProgressReport& progress, uint64_t start,
             uint64_t leading_run, MeetingNotes& notes)
      : walker_(source, own, pad_size, keep, map, progress, kUnknownSize) {
    walker_.WalkFrom(start, leading_run, notes);
  }
  bool Run(std::stop_token stop) override { return walker_.Run(stop); }
  uint64_t repeats() const override { return walker_.repeats(); }

 private:
  Walker walker_;
};

}  // namespace

std::unique_ptr<SecondWalk> MakeSecondWalk(ByteSource& source, uint32_t own,
                                           uint64_t pad_size, bool keep,
                                           DamageMap& map,
                                           const ProgressReport& progress,
                                           uint64_t start, uint64_t leading_run,
                                           MeetingNotes& notes) {
  return std::make_unique<HalfWalker>(source, own, pad_size, keep, map,
                                      progress, start, leading_run, notes);
}

bool MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
               bool keep_ranges, DamageMap& map, const ProgressReport& progress,
               uint64_t split_from, const DenseDamageStop& stop_dense) {
  map = DamageMap{};
  Walker walker(source, origin, pad_size, keep_ranges, map, progress,
                split_from, stop_dense);
  return walker.Run();
}

}  // namespace mkpad
