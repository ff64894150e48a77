// Writes one pad file: the bytes mkpad writes for a seed and count, made by
// the same generator paths, piece by piece (pad/pieces_ahead.h), each piece
// written as soon as it is made. A piece the file system refuses for want
// of room is written again a cluster at a time: exfat-fuse hands out space
// a whole write at a time or not at all, so the clusters left when a piece's
// write is refused take only writes no larger than they are.
#ifndef MKPAD_FILL_PAD_WRITER_H_
#define MKPAD_FILL_PAD_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/fill_files.h"

namespace mkpad {

enum class PadEnd {
  kWhole,    // every byte written and through to the device
  kStopped,  // a stop was asked for: the file holds a first part
  kFailed,   // the system refused a call: the file holds a first part
};

struct PadWritten {
  PadEnd end = PadEnd::kWhole;
  uint64_t bytes = 0;     // in the file
  bool created = false;   // the file is there (it may be empty)
  SystemFailure failure;  // for kFailed
};

// Not shared between threads; one pad at a time, reusing its memory.
class PadWriter {
 public:
  // Told the bytes of the pad written so far, after each piece.
  using Progress = std::function<void(uint64_t written)>;
  // Asked after each piece whether to stop there.
  using ShouldStop = std::function<bool()>;

  // `cluster`: the unit in which the file system hands out space, 0 when
  // it does not tell.
  explicit PadWriter(uint64_t cluster = 0);

  // Creates `path` (emptied when there) and writes `size` bytes of `seed`'s
  // pad into it.
  PadWritten Write(const std::filesystem::path& path, uint32_t seed,
                   uint64_t size, const Progress& progress,
                   const ShouldStop& should_stop);

 private:
  // The size of the writes that follow a write refused for room.
  const size_t last_writes_;
  std::vector<uint8_t> ring_;
};

}  // namespace mkpad

#endif  // MKPAD_FILL_PAD_WRITER_H_
