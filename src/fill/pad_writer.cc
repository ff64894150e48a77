#include "fill/pad_writer.h"

#include <algorithm>
#include <span>
#include <thread>

#include "pad/pad_content.h"
#include "pad/pieces_ahead.h"

namespace mkpad {
namespace {

// Where the file system tells no cluster: a sector of today's drives.
constexpr size_t kUsualCluster = 4096;

// Writes all of `piece`, as WrittenFile::Write does; when the file system
// refuses it for room, writes what is left of it in writes of `last_writes`
// bytes, until one of them is refused too.
bool WritePiece(WrittenFile& file, std::span<const uint8_t> piece,
                size_t last_writes, size_t& written, SystemFailure& failure) {
  if (file.Write(piece, written, failure)) return true;
  if (!failure.no_room) return false;
  while (written < piece.size()) {
    size_t got = 0;
    const bool wrote = file.Write(
        piece.subspan(written, std::min(last_writes, piece.size() - written)),
        got, failure);
    written += got;
    if (!wrote) return false;
  }
  return true;
}

}  // namespace

PadWriter::PadWriter(uint64_t cluster)
    : last_writes_(cluster == 0 ? kUsualCluster
                                : static_cast<size_t>(std::min<uint64_t>(
                                      cluster, kPadPieceSize))),
      ring_(kPadPieceSize * kPadPiecesInFlight) {}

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
      const bool wrote =
          WritePiece(file, piece, last_writes_, written, result.failure);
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
