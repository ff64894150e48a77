// The bytes padcheck examines: a file on disk, or memory in tests.
#ifndef MKPAD_CHECK_BYTE_SOURCE_H_
#define MKPAD_CHECK_BYTE_SOURCE_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/byte_span.h"
#include "check/check_status.h"
#include "check/stream_spool.h"
#include "check/unreadable_sectors.h"
#include "platform/check_input.h"
#include "platform/file_holes.h"
#include "platform/file_reader.h"

namespace mkpad {

// Told, as a source is read, how many bytes of how many (UINT64_MAX for a
// stream) have been.
using ProgressReport = std::function<void(uint64_t done, uint64_t total)>;

// Not thread-safe, but for ReadConcurrently where ReadsConcurrently says so.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  virtual uint64_t size() const = 0;
  // Fills all of `out` with the bytes from `offset`.
  virtual CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) = 0;
  // Reads from `offset` until `out` is full or the source ends, and says in
  // `got` how many bytes came: a stream's end is found this way.
  virtual CheckStatus ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                               size_t& got);

  // Whether ReadConcurrently works: the bytes can be read by offset from
  // several threads at once (a file, memory; not a stream).
  virtual bool ReadsConcurrently() const { return false; }
  // ReadAt for one of several threads.
  virtual CheckStatus ReadConcurrently(uint64_t /*offset*/,
                                       std::span<uint8_t> /*out*/) const {
    return CheckStatus::Unreadable("not readable from two threads");
  }
  // Whether a long read front to back goes faster from one thread, in
  // order, than from several at once: the medium serves reads out of order
  // slowly.
  virtual bool PrefersOneReader() const { return false; }

  // A source that keeps what it reads (a stream's spool) keeps nothing
  // while held: whoever holds it hands over every byte read meanwhile, in
  // order, through KeepHeld, before letting go. A scan holds it so as to
  // say which bytes it has already found to be a pad's.
  virtual void HoldKeeping(bool /*hold*/) {}
  // Hands over `bytes`, the source's from `offset`, found to be the pad
  // from `found_pad` on when told; of them, those read while held are kept.
  virtual void KeepHeld(uint64_t /*offset*/, std::span<const uint8_t> /*bytes*/,
                        std::optional<uint32_t> /*found_pad*/) {}

  // The byte at `offset` where it is known without a read (see
  // ProbedSource): true with it in `byte`.
  virtual bool KnownByteAt(uint64_t /*offset*/, uint8_t& /*byte*/) const {
    return false;
  }

  // Where data may lie, for sources that know their holes (stretches that
  // read as zeros without being stored). The first data offset at or after
  // `offset`: size() when only a hole follows, `offset` itself when unknown.
  virtual uint64_t DataStart(uint64_t offset) { return offset; }
  // The end of the data at `offset`: the next hole, or size().
  virtual uint64_t DataEnd(uint64_t /*offset*/) { return size(); }
};

// Bytes in memory, for tests; ReadConcurrently from any number of threads.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::vector<uint8_t> bytes)
      : bytes_(std::move(bytes)) {}

  std::span<const uint8_t> bytes() const { return bytes_; }

  uint64_t size() const override { return bytes_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  bool ReadsConcurrently() const override { return true; }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override;

 private:
  std::vector<uint8_t> bytes_;
};

// A regular file or a drive (a block device), read by offset from any
// number of threads at once. A read the medium fails is narrowed down to
// the sectors that fail (the drive's logical blocks; 512 bytes in a file),
// which read as 0xFF (a byte no pad holds), are noted and are not read
// again.
class FileByteSource : public ByteSource {
 public:
  // A regular file opened for reading, into `file`.
  static CheckStatus Open(const std::filesystem::path& path,
                          std::unique_ptr<FileByteSource>& file);

  uint64_t size() const override { return size_; }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  bool ReadsConcurrently() const override { return true; }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override;
  bool PrefersOneReader() const override { return one_reader_; }
  uint64_t DataStart(uint64_t offset) override;
  uint64_t DataEnd(uint64_t offset) override;

  // Whether the file still has the size it had when opened. When not, the
  // bytes checked are no longer the file's: the status says whether it
  // shrank or grew.
  CheckStatus KeptItsSize() const;

  // The sectors that could not be read, in offset order, each run of them
  // as one span.
  std::vector<ByteSpan> Unreadable() const { return sectors_.Spans(); }
  // Whether every read failed, each for the medium.
  bool NothingRead() const { return !sectors_.AnyRead(); }
  // From here on, the first read the medium fails ends the check, to be
  // made again later, and GaveUp says so (UnreadableSectors).
  void GiveUpAtAFailedRead() { sectors_.GiveUpAtAFailure(); }
  bool GaveUp() const { return sectors_.GaveUp(); }

 private:
  FileByteSource(FileReader reader, uint64_t size,
                 const std::filesystem::path& path);

  // Reads all of `out` from `offset`, the sectors the medium fails as 0xFF.
  CheckStatus ReadAround(uint64_t offset, std::span<uint8_t> out) const;

  FileReader reader_;
  uint64_t size_;
  bool one_reader_;
  FileHoles holes_;
  // The data the file system last told of, [from, end): asked again within
  // it, the answer is known. On tmpfs each query walks the file's pages to
  // the next hole, milliseconds for a large file, and the passes and their
  // halves ask at every start.
  mutable Mutex data_mutex_;
  uint64_t data_from_ GUARDED_BY(data_mutex_) = 0;
  uint64_t data_end_ GUARDED_BY(data_mutex_) = 0;
  // Reads through reader_, and keeps the sectors that failed.
  UnreadableSectors sectors_;
};

// The first bytes of a stream, kept to be read again. Those that begin a
// known pad are made again when read rather than kept, so that the head of
// an intact stream costs no memory. Not thread-safe.
class StreamHead : public ByteSource {
 public:
  uint64_t size() const override { return pad_bytes_ + kept_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  bool ReadsConcurrently() const override { return true; }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override;

  // Takes on `bytes`, the next of the stream. While every byte so far is the
  // pad of `pad` (a seed or origin), they are counted, not kept.
  void Append(std::span<const uint8_t> bytes, std::optional<uint32_t> pad);
  // The bytes held in memory.
  uint64_t kept() const { return kept_.size(); }

 private:
  std::optional<uint32_t> pad_;
  uint64_t pad_bytes_ = 0;  // the first bytes, the pad of pad_
  std::vector<uint8_t> kept_;
};

// Bytes that can be read only once, front to back (standard input, a pipe, a
// device, a file whose size reads 0): the size is known at the end. The
// first bytes are kept, so that they can be examined any number of times,
// and the rest may be spooled, so that once the stream has ended it is read
// by offset as a file is. Not thread-safe, but for ReadConcurrently once
// Rereadable().
class StreamByteSource : public ByteSource {
 public:
  static constexpr uint64_t kUnknownSize = UINT64_MAX;

  // Reads `stream`, which stays open and is not owned.
  explicit StreamByteSource(std::FILE* stream) : stream_(stream) {}

  // Reads the head on to the stream's first `limit` bytes, and one more
  // when the stream is longer; while they are the pad of `pad`, they are
  // not kept.
  CheckStatus ReadHead(size_t limit,
                       std::optional<uint32_t> pad = std::nullopt);
  // Whether the whole stream is in the head.
  bool ended() const { return ended_; }
  StreamHead& head() { return head_; }

  // From here on, keeps the bytes read past the head in a StreamSpool (the
  // pad of `pad` and zeros made again, at most `limit` bytes written).
  void SpoolFrom(std::optional<uint32_t> pad, uint64_t limit);
  // Reads the stream on to its end, telling `progress`.
  CheckStatus ReadToEnd(const ProgressReport& progress);
  // Whether the stream has ended with every byte kept: it is then read by
  // offset, from any number of threads.
  bool Rereadable() const {
    return ended_ && spool_ && spool_->lost().ok() &&
           spool_->end() == position_;
  }
  // Why the spool could not keep every byte; null without one.
  const CheckStatus* spool_lost() const {
    return spool_ ? &spool_->lost() : nullptr;
  }

  // Known once the stream has ended.
  uint64_t size() const override { return ended_ ? position_ : kUnknownSize; }
  // Within the head, or from where the stream stands on.
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  CheckStatus ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                       size_t& got) override;
  bool ReadsConcurrently() const override { return Rereadable(); }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override;
  void HoldKeeping(bool hold) override;
  void KeepHeld(uint64_t offset, std::span<const uint8_t> bytes,
                std::optional<uint32_t> found_pad) override;

 private:
  // Reads from the stream until `out` is full or it ends.
  CheckStatus ReadStream(std::span<uint8_t> out, size_t& got);

  std::FILE* stream_;
  StreamHead head_;
  std::unique_ptr<StreamSpool> spool_;
  // While held, the spool is handed the bytes read through KeepHeld, and
  // told of an end met meanwhile when let go.
  bool held_ = false;
  bool finish_when_let_go_ = false;
  uint64_t position_ = 0;  // bytes taken from the stream
  bool ended_ = false;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_BYTE_SOURCE_H_
