// Part of the walk, included by walk.cc alone (see walk_cursor.h): the scan
// of a long stretch of matching bytes on two threads or more (run_scan.h),
// for the pad's own bytes and for a run alike.
#ifndef MKPAD_CHECK_LONG_SCAN_H_
#define MKPAD_CHECK_LONG_SCAN_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "check/run_scan.h"
#include "check/verdict_numbers.h"
#include "check/walk_cursor.h"

namespace mkpad {
namespace {

// Not thread-safe (ScanRun runs its helper inside).
class LongScan {
 public:
  // Whether the stretch from `start`, matched up to the cursor, is worth
  // scanning: long already, with more to come before a hole, every byte
  // read examined, past the chunk where the last scan stopped, and within
  // the pad.
  bool Worth(const WalkCursor& at, uint64_t start) const {
    const SourceWindow& window = at.window();
    const uint64_t pos = at.pos();
    const uint64_t limit = window.read_limit();
    return pos - start >= kScanAfter && pos == at.end() &&
           !window.ReadAheadLeft() && pos >= scan_again_at_ &&
           limit - pos >= kScanAfter &&
           (at.pad_size() == kUnknownSize || at.pad_size() >= limit);
  }

  // Compares the source from the cursor on with the pad of `state` there,
  // counting the bytes that differ from the pad of `own_state` (none for
  // the walk's own pad). False on a read error, which the cursor tells.
  bool Scan(WalkCursor& at, uint32_t state, std::optional<uint32_t> own_state,
            RunScan& scan) {
    SourceWindow& window = at.window();
    CheckStatus read =
        ScanRun(Memory(), window.source(), at.pos(), window.read_limit(), state,
                own_state, window.progress(), scan);
    return read.ok() || at.Failed(std::move(read));
  }

  // Goes on where the scan's matching chunks end, from the bytes it read
  // beyond them.
  void ResumeAfter(WalkCursor& at, RunScan& scan) {
    at.RestartAt(scan.matched_until);
    scan_again_at_ = at.pos() + kRunScanChunk;
    at.window().TakeReadAhead(scan);
  }

 private:
  uint8_t* Memory() {
    if (!memory_) memory_.reset(new uint8_t[kRunScanMemory]);
    return memory_.get();
  }

  // Where a scan may start again, and its memory, kept from one to the next
  // (fresh memory costs a page fault per page on first touch).
  uint64_t scan_again_at_ = 0;
  std::unique_ptr<uint8_t[]> memory_;
};

}  // namespace
}  // namespace mkpad

#endif  // MKPAD_CHECK_LONG_SCAN_H_
