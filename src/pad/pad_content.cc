/*
 * Reserves the pad's whole memory, then builds the piece maker on the first NextPiece, so an
 * unread pad generates nothing.
 */
#include "pad/pad_content.h"

#include <thread>

#include "support/error_register.h"
#include "support/program_globals.h"

namespace mkpad {

std::span<const uint8_t> PadContent::NextPiece() {
  if (empty()) return {};
  if (!pieces_) {
    // hardware_concurrency() may return 0 for unknown, which also means no helper.
    const bool helper = size() >= kPadHelperThreshold &&
                        std::thread::hardware_concurrency() > 1;
    pieces_.emplace(storage_.data(), seed_, size(), kPadPieceSize,
                    kPadPiecesInFlight, helper);
  }
  return pieces_->Next();
}

PadContent MakePadContent(int32_t count) {
  ErrorRegisterScope errors;
  // Zero leaves before the allocation, so this empty result records no error.
  if (count == 0) return PadContent();
  // A negative count asks for 2^32 + count bytes, which no string can hold.
  ByteString storage = ByteString::Allocate(static_cast<uint32_t>(count));
  if (storage.empty()) {
    RecordError(kOutOfMemory);
    return PadContent();
  }
  return PadContent(std::move(storage), PadSeed);
}

}  // namespace mkpad
