#include "pad/pieces_ahead.h"

#include <algorithm>
#include <utility>

namespace mkpad {
namespace {

PiecesAhead::PieceMaker OrChosenPath(PiecesAhead::PieceMaker make) {
  if (make) return make;
  return [path = ChosenPadPath()](uint32_t state, std::span<uint8_t> out) {
    GeneratePadOnPath(path, state, out);
  };
}

}  // namespace

PiecesAhead::PiecesAhead(uint8_t* ring, uint32_t seed, uint64_t total,
                         size_t piece_size, size_t in_flight, bool helper,
                         PieceMaker make)
    : ring_(ring),
      seed_(seed),
      total_(total),
      piece_size_(std::max<size_t>(piece_size, 1)),
      pieces_((total + piece_size_ - 1) / piece_size_),
      slots_(static_cast<size_t>(std::clamp<uint64_t>(
          std::min<uint64_t>(in_flight, pieces_), 1, kMostInFlight))),
      make_(OrChosenPath(std::move(make))) {
  // With no thread to be had, the writer makes every piece itself.
  if (helper && pieces_ >= 2) {
    helper_.Start([this](std::stop_token stop) { Help(stop); });
  }
}

PiecesAhead::~PiecesAhead() {
  {
    const MutexLock lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
}

size_t PiecesAhead::LengthOf(uint64_t piece) const {
  return static_cast<size_t>(
      std::min<uint64_t>(piece_size_, total_ - piece * piece_size_));
}

uint8_t* PiecesAhead::SlotOf(uint64_t piece) const {
  return ring_ + (piece % slots_) * piece_size_;
}

bool PiecesAhead::MakeNextDue() {
  if (next_to_make_ >= pieces_ || next_to_make_ >= released_ + slots_) {
    return false;
  }
  const uint64_t piece = next_to_make_++;
  {
    const MutexUnlock unlocked(mutex_);
    make_(AdvancePadState(seed_, piece * piece_size_),
          {SlotOf(piece), LengthOf(piece)});
  }
  made_[piece % slots_] = piece + 1;
  changed_.notify_all();
  return true;
}

// A throw wakes the writer, which would otherwise wait for the piece this
// thread claimed, and reaches it from helper_.Join().
void PiecesAhead::Help(const std::stop_token& stop) {
  try {
    const MutexLock lock(mutex_);
    while (!stop.stop_requested() && !closing_ && next_to_make_ < pieces_) {
      if (MakeNextDue()) {
        made_by_helper_.fetch_add(1);
      } else {
        // Every slot holds a piece the writer has yet to take.
        changed_.wait(mutex_, [this] {
          mutex_.AssertHeld();
          return closing_ || next_to_make_ >= pieces_ ||
                 next_to_make_ < released_ + slots_;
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

std::span<const uint8_t> PiecesAhead::Next() {
  const MutexLock lock(mutex_);
  if (taken_ != 0 && released_ != taken_) {
    released_ = taken_;
    changed_.notify_all();
  }
  if (taken_ == pieces_) return {};
  const uint64_t piece = taken_;
  // Rather than wait, make whichever piece is due, this one included.
  while (made_[piece % slots_] != piece + 1) {
    if (MakeNextDue()) continue;
    if (helper_failed_) {
      const MutexUnlock unlocked(mutex_);
      helper_.Join();  // throws what ended the helper
    }
    changed_.wait(mutex_);
  }
  ++taken_;
  return {SlotOf(piece), LengthOf(piece)};
}

}  // namespace mkpad
