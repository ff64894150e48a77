/*
 * Hands out a pad strictly in order, from pieces that lie in a shared ring. Matching and taking
 * read a piece in place, while Bytes copies into a buffer whose first byte stands for offset
 * base_. Both paths use up the same piece_ and advance made_until_, so bytes taken in place are
 * missing from the buffer, and KeepFrom must move past them before Bytes is used again.
 */
#include "check/pad_window.h"

#include <algorithm>
#include <cstring>

#include "check/pad_origin.h"

namespace mkpad {
namespace {

// A few pieces in flight keep the helper busy while the source is read,
// and all fit in cache.
constexpr size_t kPiece = size_t{128} << 10;
constexpr size_t kPiecesInFlight = 4;

}  // namespace

PadWindow::PadWindow(uint32_t origin, uint64_t total, size_t capacity,
                     bool helper)
    : origin_(origin),
      ring_(new uint8_t[kPiecesInFlight * kPiece]),
      buffer_(new uint8_t[capacity]) {
  pieces_.emplace(ring_.get(), origin_, total, kPiece, kPiecesInFlight, helper);
}

// The span from base_ to `upto` must fit the buffer's capacity; nothing here checks it.
const uint8_t* PadWindow::Bytes(uint64_t offset, uint64_t upto) {
  if (made_until_ < upto) {
    Take(buffer_.get() + (made_until_ - base_),
         static_cast<size_t>(upto - made_until_));
    made_until_ = upto;
  }
  return buffer_.get() + (offset - base_);
}

bool PadWindow::MatchNext(const uint8_t* bytes, size_t& count) {
  if (piece_.empty()) piece_ = pieces_->Next();
  count = std::min(count, piece_.size());
  // A mismatch consumes nothing, so Bytes can still fetch the same stretch; `count` stays clipped
  // to what was compared.
  if (std::memcmp(bytes, piece_.data(), count) != 0) return false;
  piece_ = piece_.subspan(count);
  made_until_ += count;
  return true;
}

const uint8_t* PadWindow::TakeNext(size_t& count) {
  if (piece_.empty()) piece_ = pieces_->Next();
  count = std::min(count, piece_.size());
  const uint8_t* bytes = piece_.data();
  piece_ = piece_.subspan(count);
  made_until_ += count;
  return bytes;
}

void PadWindow::KeepFrom(uint64_t keep) {
  if (keep == base_) return;
  if (made_until_ > keep) {
    // With base_ 100, made_until_ 180 and `keep` 150, the last 30 bytes move to the front; the
    // ranges may overlap.
    std::memmove(buffer_.get(), buffer_.get() + (keep - base_),
                 static_cast<size_t>(made_until_ - keep));
  } else {
    // The pieces come in sequence, so a gap is passed by using up its bytes.
    Take(nullptr, static_cast<size_t>(keep - made_until_));
    made_until_ = keep;
  }
  base_ = keep;
}

void PadWindow::RestartAt(uint64_t offset, uint64_t total) {
  piece_ = {};
  // With `total` 0 no pieces remain, and nothing may be taken until a restart with a nonzero one.
  pieces_.reset();
  base_ = offset;
  made_until_ = offset;
  if (total != 0) {
    pieces_.emplace(ring_.get(), StateAtOffset(origin_, offset), total, kPiece,
                    kPiecesInFlight, true);
  }
}

void PadWindow::Take(uint8_t* out, size_t count) {
  while (count != 0) {
    if (piece_.empty()) piece_ = pieces_->Next();
    const size_t part = std::min(count, piece_.size());
    if (out != nullptr) {
      std::memcpy(out, piece_.data(), part);
      out += part;
    }
    piece_ = piece_.subspan(part);
    count -= part;
  }
}

}  // namespace mkpad
