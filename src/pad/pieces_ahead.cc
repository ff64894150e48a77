#include "pad/pieces_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace mkpad {

PiecesAhead::PiecesAhead(uint8_t* ring, uint32_t seed, uint64_t total,
                         size_t piece_size, size_t in_flight, bool helper)
    : ring_(ring),
      seed_(seed),
      total_(total),
      piece_size_(std::max<size_t>(piece_size, 1)),
      pieces_((total + piece_size_ - 1) / piece_size_),
      slots_(static_cast<size_t>(std::clamp<uint64_t>(
          std::min<uint64_t>(in_flight, pieces_), 1, kMostInFlight))),
      path_(ChosenPadPath()) {
  if (!helper || pieces_ < 2) return;
  try {
    helper_ = std::thread([this] { Help(); });
  } catch (const std::system_error&) {
    // No thread to be had: the writer makes every piece itself.
  } catch (const std::bad_alloc&) {
  }
}

PiecesAhead::~PiecesAhead() {
  if (!helper_.joinable()) return;
  stopping_.store(true);
  // Wakes a helper that waits for a free slot; it sees stopping_ first.
  released_.fetch_add(1);
  released_.notify_all();
  helper_.join();
}

size_t PiecesAhead::LengthOf(uint64_t piece) const {
  return static_cast<size_t>(
      std::min<uint64_t>(piece_size_, total_ - piece * piece_size_));
}

uint8_t* PiecesAhead::SlotOf(uint64_t piece) const {
  return ring_ + (piece % slots_) * piece_size_;
}

bool PiecesAhead::Claim(uint64_t& piece) {
  uint64_t next = next_to_make_.load();
  for (;;) {
    if (next >= pieces_ || next >= released_.load() + slots_) return false;
    if (next_to_make_.compare_exchange_weak(next, next + 1)) {
      piece = next;
      return true;
    }
  }
}

void PiecesAhead::Make(uint64_t piece) {
  GeneratePadOnPath(path_, AdvancePadState(seed_, piece * piece_size_),
                    {SlotOf(piece), LengthOf(piece)});
  std::atomic<uint64_t>& slot = made_[piece % slots_];
  slot.store(piece + 1);
  slot.notify_one();
}

void PiecesAhead::Help() {
  while (!stopping_.load()) {
    uint64_t piece = 0;
    if (Claim(piece)) {
      Make(piece);
      made_by_helper_.fetch_add(1);
      continue;
    }
    const uint64_t released = released_.load();
    const uint64_t next = next_to_make_.load();
    if (next >= pieces_) return;
    // Every slot holds a piece the writer has yet to take: wait for one.
    if (next >= released + slots_) released_.wait(released);
  }
}

std::span<const uint8_t> PiecesAhead::Next() {
  if (taken_ != 0) {
    released_.store(taken_);
    released_.notify_one();
  }
  if (taken_ == pieces_) return {};
  const uint64_t piece = taken_;
  std::atomic<uint64_t>& slot = made_[piece % slots_];
  for (;;) {
    const uint64_t holds = slot.load();
    if (holds == piece + 1) break;
    // Rather than wait, make whichever piece is due, this one included.
    uint64_t due = 0;
    if (Claim(due)) {
      Make(due);
      continue;
    }
    slot.wait(holds);
  }
  ++taken_;
  return {SlotOf(piece), LengthOf(piece)};
}

}  // namespace mkpad
