// Reads of a medium that fails some of its sectors, narrowed down to the
// sectors that fail, each remembered so that it is never read again.
#ifndef MKPAD_CHECK_UNREADABLE_SECTORS_H_
#define MKPAD_CHECK_UNREADABLE_SECTORS_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "check/byte_span.h"
#include "check/check_status.h"
#include "support/mutex.h"

namespace mkpad {

// One read of the medium, as FileReader::ReadAt: from `offset` until `out`
// is full or the medium ends (or, with `on_after_short` false, until a read
// gives fewer bytes than asked for), `got` saying how many bytes came;
// false on a failure, with `why`, and `medium_failed` set when the medium
// could not give the bytes (a bad sector) rather than refused the read.
using MediumRead = std::function<bool(
    uint64_t offset, std::span<uint8_t> out, size_t& got, std::string& why,
    bool& medium_failed, bool on_after_short)>;

// Thread-safe: any number of threads read through one at once. A failed
// read is narrowed down to its failing sectors (units of `sector_bytes`
// from offset 0) at the fewest failed reads it can: the sector where the
// failure began first, then the rest by halving, a half that reads being
// read in one; a failing sector's neighbour next, since bad sectors come in
// runs. Every failing sector reads as 0xFF (a byte no pad holds) and is
// remembered: a later read takes it from there, and reads only the sectors
// around it.
class UnreadableSectors {
 public:
  UnreadableSectors(MediumRead read, uint64_t sector_bytes)
      : read_(std::move(read)), sector_bytes_(sector_bytes) {}

  // Fills all of `out` from `offset`. Unreadable only for a failure that is
  // not the medium's, or when the medium ends short of `out` (with
  // `short_why`).
  CheckStatus Read(uint64_t offset, std::span<uint8_t> out,
                   const char* short_why) const;

  // The bytes that could not be read, in offset order, each run as one span.
  std::vector<ByteSpan> Spans() const;
  // Whether any read gave bytes, even one that failed after them.
  bool AnyRead() const { return any_read_.load(); }
  // How many reads the medium failed.
  uint64_t FailedReads() const { return failed_reads_.load(); }

  // From here on, a read the medium fails is not narrowed: Read gives up,
  // Unreadable, and GaveUp says so; so does one that ends short, as a read
  // through the system's cache ends before the failing page. For a medium
  // whose failed reads slow down every read after them, where they are
  // best made last.
  void GiveUpAtAFailure() { give_up_ = true; }
  bool GaveUp() const { return gave_up_.load(); }

 private:
  enum class Outcome { kRead, kFailed, kTrouble };
  struct Attempt {
    Outcome outcome = Outcome::kRead;
    size_t got = 0;  // the bytes that came before a failure
    CheckStatus status;
  };

  // One read of all of `out`.
  Attempt Try(uint64_t offset, std::span<uint8_t> out,
              const char* short_why) const;
  // Reads `out`, none of it known to fail.
  CheckStatus ReadUnknown(uint64_t offset, std::span<uint8_t> out,
                          const char* short_why) const;
  // Reads `out`, which holds a failing sector (a read of it failed at its
  // first byte, with `failed_at_start`), up to the first failing sector,
  // which it notes; `done` is where it stopped.
  CheckStatus FindFailing(uint64_t offset, std::span<uint8_t> out,
                          bool failed_at_start, size_t& done,
                          const char* short_why) const;
  // The length of the first half of `length` bytes from `offset`, cut at a
  // sector's start; `length` spans more than one sector.
  size_t HalfAtSector(uint64_t offset, size_t length) const;
  // The bytes from `offset` to the end of its sector, at most `length`.
  size_t SectorPart(uint64_t offset, size_t length) const;
  // `bytes` at `offset` failed: they read as 0xFF, and are not read again.
  void Note(uint64_t offset, std::span<uint8_t> bytes) const;
  // The first noted span that ends after `offset`, clipped to before `end`;
  // empty (length 0) when none starts before `end`.
  ByteSpan NextNoted(uint64_t offset, uint64_t end) const;

  MediumRead read_;
  uint64_t sector_bytes_;
  mutable std::atomic<bool> any_read_{false};
  mutable std::atomic<uint64_t> failed_reads_{0};
  bool give_up_ = false;
  mutable std::atomic<bool> gave_up_{false};
  // Whether anything is noted: a read of a sound medium takes no lock.
  mutable std::atomic<bool> any_noted_{false};
  mutable Mutex mutex_;
  // Sorted by offset, none overlapping another.
  mutable std::vector<ByteSpan> noted_ GUARDED_BY(mutex_);
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_UNREADABLE_SECTORS_H_
