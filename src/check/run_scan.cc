#include "check/run_scan.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <span>
#include <stop_token>

#include "check/byte_compare.h"
#include "check/pad_origin.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "platform/check_input.h"
#include "support/helper_thread.h"
#include "support/mutex.h"
#include "support/thread_annotations.h"

namespace mkpad {
namespace {

// The run's bytes are made in pieces that stay in cache beside the chunk's,
// and large enough that starting each piece costs little.
constexpr size_t kPiece = size_t{64} << 10;

constexpr uint64_t kNone = UINT64_MAX;

// A file read by offset is read and compared by up to this many threads, as
// many as there are processors to run them (two at the least, as a stream
// is): the pad at any offset is a jump away, so every chunk is compared on
// its own. Past four, the copies out of the page cache and the generator no
// longer gain.
constexpr size_t kMostFileReaders = 4;

// Each reader of a file has a slot of its own.
static_assert(kMostFileReaders <= kRunScanChunks);

size_t FileReaders() {
  return std::clamp<size_t>(ProcessorsAvailable(), 2, kMostFileReaders);
}

// What one chunk holds.
struct ChunkVerdict {
  bool matches = false;  // every byte is the run's
  // Against the pad counted against, offsets within the chunk.
  uint64_t differing = 0;
  uint64_t first = 0;
  uint64_t last = 0;
};

// Shared by the calling thread, which runs Run, and the helpers that Run
// starts: one for a stream, up to kMostFileReaders - 1 for a file.
class Scanner {
 public:
  Scanner(uint8_t* memory, ByteSource& source, uint64_t from, uint64_t size,
          uint32_t run_state, std::optional<uint32_t> count_against,
          const ProgressReport& progress)
      : source_(source),
        from_(from),
        size_(size),
        run_state_(run_state),
        count_against_(count_against),
        progress_(progress),
        chunks_(memory),
        // A file is read by every thread, each chunk by the one that
        // compares it, so no chunk's bytes pass from one core to another,
        // and always into that thread's own slot, which then stays in its
        // core's cache from chunk to chunk; a stream, or a file whose
        // medium serves reads out of order slowly, only in order, by this
        // one.
        by_both_(source.ReadsConcurrently() && !source.PrefersOneReader() &&
                 size != StreamByteSource::kUnknownSize),
        chunk_count_(
            by_both_ ? (size - from + kRunScanChunk - 1) / kRunScanChunk : 0),
        helper_count_(by_both_ ? FileReaders() - 1 : 1) {}

  // Whatever any thread throws reaches the caller here, after the helpers
  // have stopped: a throw on a helper wakes the calling thread (Drive stops
  // at helper_failed_), a throw on the calling thread stops the helpers as
  // the scanner goes. With no thread to be had, this one compares every
  // chunk.
  CheckStatus Run(RunScan& scan) EXCLUDES(mutex_) {
    scan = RunScan{};
    // A stream keeps what is read from it once it is known which chunks are
    // the run's, which then need not be compared again.
    struct KeepingHeld {
      explicit KeepingHeld(ByteSource& source) : source(source) {
        source.HoldKeeping(true);
      }
      ~KeepingHeld() { source.HoldKeeping(false); }
      ByteSource& source;
    };
    std::optional<KeepingHeld> held;
    if (!by_both_) held.emplace(source_);
    for (size_t helper = 0; helper < helper_count_; ++helper) {
      // A file's helper k reads into slot k + 1, its own.
      helpers_[helper].Start([this, helper](std::stop_token stop) {
        Help(stop, by_both_ ? SlotOf(helper + 1) : nullptr);
      });
    }
    CheckStatus read = Drive(scan);
    // Asked to stop only once this thread is done with the chunks.
    for (size_t helper = 0; helper < helper_count_; ++helper) {
      helpers_[helper].Stop();
    }
    // The helpers have ended; the lock is taken only for the analysis.
    const MutexLock lock(mutex_);
    uint64_t read_offset = matched_;
    for (uint64_t index = retired_; index < read_; ++index) {
      const std::span<const uint8_t> bytes(SlotOf(index),
                                           lengths_[index % kRunScanChunks]);
      source_.KeepHeld(from_ + read_offset, bytes, std::nullopt);
      read_offset += bytes.size();
      if (read.ok()) scan.unread.push_back(bytes);
    }
    if (!read.ok()) return read;
    scan.matched_until = from_ + matched_;
    scan.ended = ended_ && size_ == StreamByteSource::kUnknownSize;
    return {};
  }

 private:
  uint8_t* SlotOf(uint64_t index) const {
    return chunks_ + (index % kRunScanChunks) * kRunScanChunk;
  }

  // Takes the verdicts in chunk order until one differs or the source ends;
  // meanwhile reads a stream's chunks while a slot is free, and compares
  // chunks when there is nothing to read.
  CheckStatus Drive(RunScan& scan) EXCLUDES(mutex_) {
    const MutexLock lock(mutex_);
    for (;;) {
      // A helper's chunk will never come: Run throws what stopped it.
      if (helper_failed_) return {};
      while (retired_ < (by_both_ ? chunk_count_ : read_) &&
             compared_[retired_ % kRunScanChunks] == retired_ + 1) {
        const ChunkVerdict& verdict = verdict_[retired_ % kRunScanChunks];
        if (!verdict.matches) return {};
        const uint64_t offset = from_ + matched_;
        if (verdict.differing != 0) {
          if (scan.differing == 0) {
            scan.first_differing = offset + verdict.first;
          }
          scan.last_differing = offset + verdict.last;
          scan.differing += verdict.differing;
        }
        const size_t length = lengths_[retired_ % kRunScanChunks];
        if (!by_both_) {
          // Only this thread reads into the slot.
          const std::span<const uint8_t> bytes(SlotOf(retired_), length);
          const uint32_t found = PadMultiplyMod(
              run_state_, MultiplierPower(static_cast<int64_t>(matched_)));
          const MutexUnlock unlocked(mutex_);
          source_.KeepHeld(from_ + matched_, bytes, found);
        }
        matched_ += length;
        ++retired_;
        changed_.notify_all();
        // A stream tells its progress as it is read; a file as its chunks
        // are retired, whichever thread compared them.
        if (by_both_ && progress_) {
          const MutexUnlock unlocked(mutex_);
          progress_(from_ + matched_, size_);
        }
      }
      if (by_both_ ? retired_ == chunk_count_
                   : !reading_ && retired_ == read_) {
        return {};
      }
      if (!by_both_ && reading_ && read_ < retired_ + kRunScanChunks &&
          read_ < stop_at_) {
        if (CheckStatus read = ReadNext(); !read.ok()) return read;
      } else if (MayCompare()) {
        CompareNext(SlotOf(0));
      } else {
        changed_.wait(mutex_);
      }
    }
  }

  // Whether a chunk is there to compare.
  bool MayCompare() const REQUIRES(mutex_) {
    if (next_take_ >= stop_at_) return false;
    if (!by_both_) return next_take_ < read_;
    return next_take_ < chunk_count_ && next_take_ < retired_ + kRunScanChunks;
  }

  // Reads the stream's next chunk into its slot, the lock released
  // meanwhile.
  CheckStatus ReadNext() REQUIRES(mutex_) {
    const uint64_t index = read_;
    const uint64_t offset = from_ + read_bytes_;
    const auto want =
        static_cast<size_t>(std::min<uint64_t>(kRunScanChunk, size_ - offset));
    size_t got = 0;
    CheckStatus read;
    {
      const MutexUnlock unlocked(mutex_);
      read = source_.ReadUpTo(offset, std::span(SlotOf(index), want), got);
      if (read.ok() && got != 0 && progress_) progress_(offset + got, size_);
    }
    if (!read.ok()) return read;
    lengths_[index % kRunScanChunks] = got;
    read_bytes_ += got;
    // A stream tells its end by coming short.
    if (got < want || offset + got == size_) {
      reading_ = false;
      ended_ = true;
    }
    if (got != 0) {
      ++read_;
      changed_.notify_all();
    }
    return {};
  }

  // With MayCompare: compares the next chunk due (reading a file's first,
  // into `own_slot`, the thread's own), the lock released meanwhile.
  void CompareNext(uint8_t* own_slot) REQUIRES(mutex_) {
    const uint64_t index = next_take_++;
    const uint64_t offset = index * kRunScanChunk;
    uint8_t* const bytes = by_both_ ? own_slot : SlotOf(index);
    size_t length = lengths_[index % kRunScanChunks];
    ChunkVerdict verdict;
    {
      const MutexUnlock unlocked(mutex_);
      if (by_both_) {
        length = static_cast<size_t>(
            std::min<uint64_t>(kRunScanChunk, size_ - from_ - offset));
        // A chunk that cannot be read stops the scan there; reading it
        // again afterwards tells why.
        if (source_.ReadConcurrently(from_ + offset, {bytes, length}).ok()) {
          verdict = Compare(bytes, length, offset);
        }
      } else {
        verdict = Compare(bytes, length, offset);
      }
    }
    lengths_[index % kRunScanChunks] = length;
    verdict_[index % kRunScanChunks] = verdict;
    compared_[index % kRunScanChunks] = index + 1;
    if (!verdict.matches) stop_at_ = std::min(stop_at_, index);
    changed_.notify_all();
  }

  // `length` bytes `offset` bytes into the scan.
  ChunkVerdict Compare(const uint8_t* bytes, size_t length,
                       uint64_t offset) const {
    ChunkVerdict verdict;
    const uint32_t to_offset = MultiplierPower(static_cast<int64_t>(offset));
    const uint32_t piece_jump = MultiplierPower(kPiece);
    uint32_t run = PadMultiplyMod(run_state_, to_offset);
    uint32_t other =
        count_against_ ? PadMultiplyMod(*count_against_, to_offset) : 0;
    if (!count_against_) {
      verdict.matches = PadMatches(run, {bytes, length});
      return verdict;
    }
    std::array<uint8_t, kPiece> expected;
    for (size_t done = 0; done < length; done += kPiece) {
      const size_t part = std::min(kPiece, length - done);
      const uint8_t* actual = bytes + done;
      if (!PadMatches(run, {actual, part})) return verdict;
      run = PadMultiplyMod(run, piece_jump);
      GeneratePad(other, std::span(expected).first(part));
      other = PadMultiplyMod(other, piece_jump);
      const uint64_t differing = CountDiffering(actual, expected.data(), part);
      if (differing == 0) continue;
      if (verdict.differing == 0) {
        verdict.first = done + FirstMismatch(actual, expected.data(), part);
      }
      verdict.last = done + LastMismatch(actual, expected.data(), part);
      verdict.differing += differing;
    }
    verdict.matches = true;
    return verdict;
  }

  // A helper's whole life, reading a file's chunks into `own_slot`: a throw
  // wakes the calling thread, which would otherwise wait for the chunk this
  // thread took.
  void Help(const std::stop_token& stop, uint8_t* own_slot) EXCLUDES(mutex_) {
    try {
      const MutexLock lock(mutex_);
      while (!stop.stop_requested()) {
        if (MayCompare()) {
          CompareNext(own_slot);
        } else {
          changed_.wait(mutex_, stop, [this] {
            mutex_.AssertHeld();
            return MayCompare();
          });
        }
      }
    } catch (...) {
      const MutexLock lock(mutex_);
      helper_failed_ = true;
      changed_.notify_all();
      throw;
    }
  }

  // Set before the helpers start and only read afterwards.
  // A stream: ReadUpTo by the calling thread alone; a file: ReadConcurrently
  // by every thread, with the lock released.
  ByteSource& source_;
  const uint64_t from_;
  const uint64_t size_;
  const uint32_t run_state_;
  const std::optional<uint32_t> count_against_;
  // Called by the calling thread alone, with the lock released.
  const ProgressReport& progress_;
  uint8_t* const chunks_;
  const bool by_both_;
  const uint64_t chunk_count_;  // of a file read by offset
  const size_t helper_count_;   // helpers_ started

  // The calling thread's alone: a stream's reading and the retired chunks.
  bool reading_ = true;
  bool ended_ = false;
  uint64_t read_bytes_ = 0;
  uint64_t matched_ = 0;  // the bytes of the chunks retired

  // changed_ is notified whenever a field below changes. Chunk i lives in
  // slot i % kRunScanChunks from its read until retired. A stream's slot is
  // written by the calling thread as it reads the chunk, then only read, by
  // the thread that took it, until the calling thread retires it; a file's
  // slots are each one thread's own (0 the calling thread's, k + 1
  // helper k's).
  Mutex mutex_;
  std::condition_variable_any changed_;
  // Chunks of a stream, raised by the calling thread as it reads one.
  uint64_t read_ GUARDED_BY(mutex_) = 0;
  // By either thread: taking chunk i is next_take_++, allowed while
  // i < stop_at_ and, for a stream, i < read_, for a file, i < chunk_count_
  // and i < retired_ + kRunScanChunks.
  uint64_t next_take_ GUARDED_BY(mutex_) = 0;
  uint64_t retired_ GUARDED_BY(mutex_) = 0;  // by the calling thread alone
  // The first chunk known to differ, lowered by the thread that finds it:
  // none at or after it is taken.
  uint64_t stop_at_ GUARDED_BY(mutex_) = kNone;
  // Per slot, written by the thread that compared chunk i (a stream's
  // length first by its reader), compared_ to i + 1; read by the calling
  // thread as it retires chunk i.
  std::array<size_t, kRunScanChunks> lengths_ GUARDED_BY(mutex_){};
  std::array<ChunkVerdict, kRunScanChunks> verdict_ GUARDED_BY(mutex_){};
  std::array<uint64_t, kRunScanChunks> compared_ GUARDED_BY(mutex_){};
  // Set by a helper as it ends with an exception, read by the calling
  // thread; that helper's Stop() throws it.
  bool helper_failed_ GUARDED_BY(mutex_) = false;

  // Last, so that they are stopped and joined before the fields above go.
  std::array<HelperThread, kMostFileReaders - 1> helpers_;
};

}  // namespace

CheckStatus ScanRun(uint8_t* memory, ByteSource& source, uint64_t from,
                    uint64_t size, uint32_t run_state,
                    std::optional<uint32_t> count_against,
                    const ProgressReport& progress, RunScan& scan) {
  Scanner scanner(memory, source, from, size, run_state, count_against,
                  progress);
  return scanner.Run(scan);
}

}  // namespace mkpad
