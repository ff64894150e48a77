// The walker, private to src/check: one pass over a source against the pad
// of one origin, as MapDamage (walk.h) makes it, stretch by stretch. Its
// steps are in walk.cc; the walk in two halves (walk_halves.h) is the
// collaborator it calls at the start of each stretch, and walks a file's
// second half with a walker of its own.
#ifndef MKPAD_CHECK_WALKER_H_
#define MKPAD_CHECK_WALKER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "check/byte_source.h"
#include "check/damage_map.h"
#include "check/pad_origin.h"
#include "check/pad_window.h"
#include "check/run_scan.h"
#include "check/source_window.h"
#include "check/walk.h"
#include "check/walk_halves.h"
#include "pad/pieces_ahead.h"

namespace mkpad {

// One pass over the source against the pad of one origin.
class Walker {
 public:
  Walker(ByteSource& source, uint32_t own, uint64_t pad_size, bool keep,
         DamageMap& map, const ProgressReport& progress, uint64_t split_from,
         DenseDamageStop stop_dense = {});

  // False on a read error. A second half stops early when asked.
  bool Run(std::stop_token stop = {});

  // Makes this the walk of a file's second half, from `start` (where a
  // stretch no run explains is taken to begin), noting in `notes` where it
  // begins stretches. `leading_run`: the first half's.
  void WalkFrom(uint64_t start, uint64_t leading_run, MeetingNotes& notes);
  uint64_t repeats() const { return repeats_; }

 private:
  // The steps are inline, defined in walk.cc, the one file that calls them:
  // the compiler folds them into Run as it did when the class lived there.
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

  struct Unsettled {
    uint64_t range = 0;  // its place in the map, when the map is kept
    uint64_t length = 0;
    uint64_t run_length = 0;
    uint64_t from = 0;
    DamageRange settled;  // the range once known to be shifted
  };

  inline void Finish();
  inline bool Settle();
  // Whether the byte at `offset` may be the pad's own: not past its end.
  bool WithinPad(uint64_t offset) const {
    return pad_size_ == StreamByteSource::kUnknownSize || offset < pad_size_;
  }
  inline void PassHole();
  inline void RestartAt(uint64_t offset);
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

  // The pad's own bytes, and a long stretch scanned on two threads.
  inline bool WorthScanning(uint64_t start) const;
  inline uint8_t* ScanMemory();
  inline bool ScanOwn();
  inline bool ScanRunOn();
  inline void ResumeAfter(RunScan& scan);
  inline uint64_t KeepFrom(uint64_t offset) const;
  inline bool StepOwn();
  inline void EndOwn(uint64_t stop);

  // Runs of any pad's bytes, and where those with differences come from.
  inline void StartRun(uint64_t start, uint32_t state);
  inline bool StepRun();
  inline size_t MatchShortRun(size_t& count);
  inline size_t MatchLongRun(size_t& count);
  inline const uint8_t* RunBytes(size_t& count);
  inline void NoteRunDifferences(uint64_t offset, size_t count);
  inline void NoteRunDiffer(uint64_t first, uint64_t last, uint64_t count);
  inline void CloseRun(uint64_t stop);
  inline void PlaceClosedRuns();
  inline void PlaceRun(const ClosedRun& run, uint64_t from);
  void Emit(const DamageRange& range) { map_.AddRange(range, keep_); }

  // Stretches no run explains.
  inline void EnterGap(uint64_t start, std::optional<uint32_t> previous);
  inline void Feed(uint64_t stop);
  inline void CloseGap(uint64_t stop);
  inline bool StepGap();
  inline void FollowBack(uint64_t at, uint32_t state);

  void NoteDifferences(uint64_t first, uint64_t count) {
    if (count == 0) return;
    map_.NoteDifferences(first, count);
    if (notes_ != nullptr) notes_->NoteDifference(first);
  }

  // The start of each stretch, and the walk in two halves.
  inline void BeginStretch();
  inline std::optional<uint32_t> StretchState() const;
  inline StretchStart Here() const;
  inline bool TakeSecondHalf();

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
  bool stopped_dense_ = false;
  // The walk in two halves: a first half's, which starts, meets and takes
  // over the second; a second half's notes, kept by its SecondHalf.
  HalfSplit split_;
  MeetingNotes* notes_ = nullptr;

  SpillList<Unsettled> unsettled_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_WALKER_H_
