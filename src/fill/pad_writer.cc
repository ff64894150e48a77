#include "fill/pad_writer.h"

#include <thread>

#include "pad/pad_content.h"
#include "pad/pieces_ahead.h"

namespace mkpad {

PadWriter::PadWriter() : ring_(kPadPieceSize * kPadPiecesInFlight) {}

PadWritten PadWriter::Write(const std::filesystem::path& path, uint32_t seed,
                            uint64_t size, const Progress& progress,
                            const ShouldStop& should_stop) {
  PadWritten result;
  WrittenFile file;
  if (!file.Create(path, result.failure)) {
    result.end = PadEnd::kFailed;
    return result;
  }
  result.created = true;
  {
    // The same pieces, threads and paths as mkpad's writes.
    const bool helper =
        size >= kPadHelperThreshold && std::thread::hardware_concurrency() > 1;
    PiecesAhead pieces(ring_.data(), seed, size, kPadPieceSize,
                       kPadPiecesInFlight, helper);
    for (auto piece = pieces.Next(); !piece.empty(); piece = pieces.Next()) {
      size_t written = 0;
      const bool wrote = file.Write(piece, written, result.failure);
      result.bytes += written;
      if (!wrote) {
        result.end = PadEnd::kFailed;
        break;
      }
      progress(result.bytes);
      if (result.bytes < size && should_stop()) {
        result.end = PadEnd::kStopped;
        break;
      }
    }
  }
  // A write refused part way may still have stored some of its piece
  // (fusefat does): the file says how much it holds.
  uint64_t length = 0;
  SystemFailure ignored;
  if (result.end == PadEnd::kFailed && file.Length(length, ignored) &&
      length > result.bytes && length <= size) {
    result.bytes = length;
  }
  // What was written goes through to the device however the pad ended, so
  // that its speed is the device's and a stop leaves it stored; a pad whose
  // bytes cannot be stored failed.
  SystemFailure failure;
  const bool synced = file.Sync(failure);
  const bool closed = file.Close(failure);
  if ((!synced || !closed) && result.end != PadEnd::kFailed) {
    result.end = PadEnd::kFailed;
    result.failure = failure;
  }
  return result;
}

}  // namespace mkpad
