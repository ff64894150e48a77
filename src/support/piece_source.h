// Content that reaches a file piece by piece: each piece is made just before
// it is written, into memory that a later piece reuses, so writing N bytes
// never needs N bytes of memory.
#ifndef MKPAD_SUPPORT_PIECE_SOURCE_H_
#define MKPAD_SUPPORT_PIECE_SOURCE_H_

#include <cstdint>
#include <span>

namespace mkpad {

// Not thread-safe: one writer takes the pieces.
class PieceSource {
 public:
  virtual ~PieceSource() = default;

  // The next bytes in order; empty once all have been given. A piece stays
  // valid until the next call, which also says that it has been written.
  virtual std::span<const uint8_t> NextPiece() = 0;
};

}  // namespace mkpad

#endif  // MKPAD_SUPPORT_PIECE_SOURCE_H_
