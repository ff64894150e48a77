// The content of "pad.txt": count bytes from the generator seeded by PadSeed.
// Its memory is taken in one allocation of the whole count up front, so a
// count that cannot be held fails before any file is touched; the bytes are
// then made piece by piece as the file takes them, in a few MiB at the head
// of that allocation, while the rest of it is never touched.
#ifndef MKPAD_PAD_PAD_CONTENT_H_
#define MKPAD_PAD_PAD_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "pad/pieces_ahead.h"
#include "support/byte_string.h"
#include "support/piece_source.h"

namespace mkpad {

// Bytes per piece, and pieces made ahead of the one being written. A piece
// this size stays in the processor's cache between being made and written.
inline constexpr size_t kPadPieceSize = size_t{512} << 10;
inline constexpr size_t kPadPiecesInFlight = 4;
// From this size up a second thread makes pieces while the first writes.
inline constexpr size_t kPadHelperThreshold = size_t{8} << 20;

class PadContent final : public PieceSource {
 public:
  PadContent() = default;
  // `storage` holds the whole count; `seed` starts the sequence.
  PadContent(ByteString storage, uint32_t seed)
      : storage_(std::move(storage)), seed_(seed) {}
  // Never moved: a helper thread may be making pieces into the storage.
  PadContent(const PadContent&) = delete;
  PadContent& operator=(const PadContent&) = delete;

  bool empty() const { return storage_.empty(); }
  uint32_t size() const { return storage_.size(); }

  // Pieces of kPadPieceSize (the last one shorter), in order.
  std::span<const uint8_t> NextPiece() override;

 private:
  ByteString storage_;
  uint32_t seed_ = 0;
  std::optional<PiecesAhead> pieces_;  // from the first NextPiece on
};

// `count` bytes for PadSeed; empty, with error 7 recorded in this call's own
// register, when they cannot be held (a negative count always). `count` is
// the run's ByteCount (run/size_argument.h), taken as the plain type because
// pad/ sits below run/.
PadContent MakePadContent(int32_t count);

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_CONTENT_H_
