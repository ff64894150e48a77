// Follows a long run of a pad's bytes through a source at the speed of
// reading, chunk by chunk on the calling thread and helpers, each making the
// run's bytes for the chunks it takes and comparing them as it goes. A file
// (any source read by offset, on a medium that serves reads out of order)
// is read by up to four threads, as many as there are processors, each
// reading the chunks it compares; a stream by the calling thread alone, in
// order, and compared by it and one helper.
#ifndef MKPAD_CHECK_RUN_SCAN_H_
#define MKPAD_CHECK_RUN_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "check/byte_source.h"

namespace mkpad {

struct RunScan {
  // The run holds every byte from where the scan began up to here: a chunk
  // boundary, the start of the first chunk that differs from it, or the end.
  uint64_t matched_until = 0;
  // Against the pad asked to count against, among the matched bytes.
  uint64_t differing = 0;
  uint64_t first_differing = 0;  // meaningful when `differing` is not 0
  uint64_t last_differing = 0;
  // What a stream read from matched_until on and the scan left unexamined,
  // in order: views of the scan's memory, good until it is scanned into
  // again. A file is read again from matched_until instead.
  std::vector<std::span<const uint8_t>> unread;
  // The stream ended after `unread`.
  bool ended = false;
};

// Chunks compared at a time per thread; a stream's read position runs up to
// kRunScanChunks of them ahead (a file's chunks are each read by the thread
// that compares it), in memory of kRunScanMemory bytes that the caller keeps
// from one scan to the next (fresh memory costs a page fault per page on
// first touch).
inline constexpr size_t kRunScanChunk = size_t{1} << 19;
inline constexpr size_t kRunScanChunks = 8;
inline constexpr size_t kRunScanMemory = kRunScanChunk * kRunScanChunks;

// Reads into `memory` (kRunScanMemory bytes) and compares the source from
// `from` (below `size`, the source's size or
// StreamByteSource::kUnknownSize) with the pad from `run_state` on, chunk by
// chunk, and stops after the first chunk that differs. With `count_against`,
// a state at `from` of another pad, counts where the matched bytes differ
// from that pad's. Tells `progress`, on the calling thread, how far it has
// read; the status of a read that fails. What either
// thread throws (`progress`, the source, memory) is thrown from here once
// the helper thread has stopped.
CheckStatus ScanRun(uint8_t* memory, ByteSource& source, uint64_t from,
                    uint64_t size, uint32_t run_state,
                    std::optional<uint32_t> count_against,
                    const ProgressReport& progress, RunScan& scan);

}  // namespace mkpad

#endif  // MKPAD_CHECK_RUN_SCAN_H_
