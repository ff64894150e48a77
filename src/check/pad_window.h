// The bytes of the walk's own pad at the offsets the walk has reached, made
// ahead on a second thread a piece at a time. Bytes that match are taken
// straight from their piece; the others are copied into a buffer that
// follows the source's window. Not thread-safe (PiecesAhead is, inside).
#ifndef MKPAD_CHECK_PAD_WINDOW_H_
#define MKPAD_CHECK_PAD_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "pad/pieces_ahead.h"

namespace mkpad {

class PadWindow {
 public:
  // The pad of `origin` (see pad_origin.h), `total` bytes of it from offset
  // 0, copied into a buffer of `capacity` bytes when asked for. With
  // `helper`, a second thread makes pieces ahead.
  PadWindow(uint32_t origin, uint64_t total, size_t capacity, bool helper);

  // Made up to here: the next bytes taken are the pad's from this offset.
  uint64_t made_until() const { return made_until_; }
  // The pad's bytes from `offset` (at or after the buffer's start), made up
  // to `upto`.
  const uint8_t* Bytes(uint64_t offset, uint64_t upto);
  // Whether the first `count` of `bytes` (fewer where a piece ends) are the
  // pad's from made_until(); taken when they are.
  bool MatchNext(const uint8_t* bytes, size_t& count);
  // The pad's next bytes from made_until(), taken: up to `count`, fewer
  // where a piece ends.
  const uint8_t* TakeNext(size_t& count);
  // Drops what lies before `keep`, making up to it when behind.
  void KeepFrom(uint64_t keep);
  // The pad from `offset` on, `total` bytes of it, nothing buffered.
  void RestartAt(uint64_t offset, uint64_t total);

 private:
  // The next `count` bytes into `out` (or dropped, without one).
  void Take(uint8_t* out, size_t count);

  const uint32_t origin_;
  std::unique_ptr<uint8_t[]> ring_;
  std::unique_ptr<uint8_t[]> buffer_;  // the pad's bytes from base_
  std::optional<PiecesAhead> pieces_;
  std::span<const uint8_t> piece_;  // what is left of it from made_until_
  uint64_t base_ = 0;
  uint64_t made_until_ = 0;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_PAD_WINDOW_H_
