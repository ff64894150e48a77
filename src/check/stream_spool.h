// A stream's bytes past its head, kept so that the whole stream can be read
// again by offset once it has ended: in a temporary file, but for blocks of
// the pad it is told of and blocks of zeros, which are made again when read
// and cost no space. An intact stream of that pad keeps nothing.
#ifndef MKPAD_CHECK_STREAM_SPOOL_H_
#define MKPAD_CHECK_STREAM_SPOOL_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "check/check_status.h"
#include "support/mutex.h"

namespace mkpad {

// Appended to by one thread; once Finish()ed, read from any number at once.
class StreamSpool {
 public:
  // Blocks are told apart this long: a block that is not all pad or all
  // zeros is written whole.
  static constexpr size_t kBlock = size_t{64} << 10;

  // Keeps the bytes from the stream's offset `start` on, the pad of `pad`
  // (a state at offset 0, as a seed is) made again where it matches, and at
  // most `limit` bytes written.
  StreamSpool(uint64_t start, std::optional<uint32_t> pad, uint64_t limit);
  ~StreamSpool();
  StreamSpool(const StreamSpool&) = delete;
  StreamSpool& operator=(const StreamSpool&) = delete;

  // Takes on the stream's next bytes. Once they cannot all be kept (the
  // limit, or the temporary file fails), keeps nothing more and lost() says
  // why. With `found_pad`, the caller has compared them already and found
  // them the pad from that state on: where it is this spool's pad, they
  // need not be compared again.
  void Append(std::span<const uint8_t> bytes,
              std::optional<uint32_t> found_pad = std::nullopt);
  // The stream has ended: what is left of the last block is kept.
  void Finish();

  // Why the bytes are not all kept; OK while they are.
  const CheckStatus& lost() const { return lost_; }
  // The stream's offset past the last byte appended.
  uint64_t end() const { return end_; }
  // The bytes written to the temporary file.
  uint64_t stored() const { return stored_; }

  // After Finish(), with nothing lost: all of `out`, from the stream's
  // `offset` (from start on, below end()).
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) const;

 private:
  enum class Kind : uint8_t { kPad, kZeros, kStored };
  // Stream bytes [at, at + length) of one kind; stored ones from `stored_at`
  // in the file on.
  struct Segment {
    uint64_t at;
    uint64_t length;
    Kind kind;
    uint64_t stored_at;
  };

  void Keep(std::span<const uint8_t> block);
  void Lose(CheckStatus why);

  uint64_t start_;
  std::optional<uint32_t> pad_;
  uint64_t limit_;
  uint64_t end_;
  uint64_t stored_ = 0;
  std::vector<uint8_t> pending_;  // the block being filled
  // The stream's bytes [found_from_, found_until_) are known to be pad_'s.
  uint64_t found_from_ = 0;
  uint64_t found_until_ = 0;
  std::vector<Segment> segments_;
  CheckStatus lost_;
  mutable Mutex file_mutex_;
  // Written in order, then read by offset.
  std::FILE* file_ GUARDED_BY(file_mutex_) = nullptr;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_STREAM_SPOOL_H_
