// Makes a pad's bytes piece by piece for a writer, in a small ring of pieces:
// the writer takes each piece in order, and while it writes one, a helper
// thread makes the next ones. Either thread makes whatever piece is due, so a
// helper that starts late, or never, only costs speed. What the helper
// throws is thrown to the writer by Next; a writer that throws stops the
// helper as the ring goes.
#ifndef MKPAD_PAD_PIECES_AHEAD_H_
#define MKPAD_PAD_PIECES_AHEAD_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>

#include "pad/pad_generator.h"
#include "support/helper_thread.h"
#include "support/mutex.h"
#include "support/thread_annotations.h"

namespace mkpad {

// Shared by two threads: the writer, which calls Next, and the helper that
// it starts itself; piece p lives in slot p % slots_ of the ring.
class PiecesAhead {
 public:
  static constexpr size_t kMostInFlight = 8;

  // Fills `out` with the pad's bytes from `state` on.
  using PieceMaker =
      std::function<void(uint32_t state, std::span<uint8_t> out)>;

  // The `total` bytes of `seed`'s pad, in pieces of `piece_size`, made into
  // `ring`, which holds min(in_flight pieces, total) bytes. With `helper`, a
  // second thread makes pieces ahead of the writer. Each piece is made by
  // `make`, the chosen generator path when it is empty.
  PiecesAhead(uint8_t* ring, uint32_t seed, uint64_t total, size_t piece_size,
              size_t in_flight, bool helper, PieceMaker make = {});
  PiecesAhead(const PiecesAhead&) = delete;
  PiecesAhead& operator=(const PiecesAhead&) = delete;
  // Stops and joins the helper: the pieces not yet taken are never made.
  ~PiecesAhead();

  // The next piece; empty after the last. Taking one releases the one
  // before it, whose memory a later piece then reuses. Throws what the
  // helper threw, once it has stopped, if the piece was the helper's: a
  // piece the helper has claimed is waited for, never made twice.
  std::span<const uint8_t> Next() EXCLUDES(mutex_);

  // Pieces the helper thread made so far.
  uint64_t made_by_helper() const { return made_by_helper_.load(); }

 private:
  size_t LengthOf(uint64_t piece) const;
  uint8_t* SlotOf(uint64_t piece) const;
  // Claims the next piece to make, when there is one and its slot is free,
  // and makes it with the lock released.
  bool MakeNextDue() REQUIRES(mutex_);
  void Help(const std::stop_token& stop) EXCLUDES(mutex_);

  // Set before the helper starts, only read afterwards.
  uint8_t* const ring_;
  const uint32_t seed_;
  const uint64_t total_;
  const size_t piece_size_;
  const uint64_t pieces_;
  const size_t slots_;
  const PieceMaker make_;

  uint64_t taken_ = 0;  // the writer's alone, in Next
  // Added to by the helper, read by anyone.
  std::atomic<uint64_t> made_by_helper_{0};

  // changed_ is notified whenever a field below changes: a piece made, a
  // slot released, the helper's end. A slot's bytes are written, with the
  // lock released, by the thread that claimed its piece (next_to_make_);
  // from made_ on they are the writer's to read, until released_ passes
  // them. A plain lock and wait: a piece takes far longer to make and write
  // than the lock is held, and a waiting thread then sleeps rather than
  // spins.
  Mutex mutex_;
  std::condition_variable_any changed_;
  // By either thread: claiming piece p is next_to_make_++, allowed while
  // p < pieces_ and p < released_ + slots_ (its slot is free).
  uint64_t next_to_make_ GUARDED_BY(mutex_) = 0;
  // By the writer: set to taken_ on the next Next, which gives the slot of
  // the piece taken before back to the makers.
  uint64_t released_ GUARDED_BY(mutex_) = 0;
  // Per slot, set by the thread that made its piece: 1 + the number of the
  // piece it holds, made; 0 for none yet. Read by the writer.
  std::array<uint64_t, kMostInFlight> made_ GUARDED_BY(mutex_){};
  // Set by the helper as it ends with an exception, read by the writer
  // while it waits; helper_.Join() throws it.
  bool helper_failed_ GUARDED_BY(mutex_) = false;
  // Set as this object goes, which ends the helper's wait. The wait is a
  // plain one: a wait on the stop token registers a callback, and where
  // libstdc++ has no futex (Windows) its removal can miss the wakeup of a
  // stop requested at that moment and hang.
  bool closing_ GUARDED_BY(mutex_) = false;

  // Last, so that it is stopped and joined before the fields above go.
  HelperThread helper_;
};

}  // namespace mkpad

#endif  // MKPAD_PAD_PIECES_AHEAD_H_
