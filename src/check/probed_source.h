// A source read through another, which keeps the bytes at chosen offsets as
// its reads go by them, so that whoever wants just those bytes later (the
// majority search, after a walk has read the file) need not read them
// again.
#ifndef MKPAD_CHECK_PROBED_SOURCE_H_
#define MKPAD_CHECK_PROBED_SOURCE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "check/byte_source.h"

namespace mkpad {

// Thread-safe as far as `inner` is: a byte kept by one thread is seen by
// the others.
class ProbedSource : public ByteSource {
 public:
  // Keeps the bytes at `offsets` (any order, repeats allowed) of `inner`,
  // which must outlive it.
  ProbedSource(ByteSource& inner, std::span<const uint64_t> offsets);

  uint64_t size() const override { return inner_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override;
  CheckStatus ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                       size_t& got) override;
  bool ReadsConcurrently() const override { return inner_.ReadsConcurrently(); }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override;
  bool PrefersOneReader() const override { return inner_.PrefersOneReader(); }
  void HoldKeeping(bool hold) override { inner_.HoldKeeping(hold); }
  void KeepHeld(uint64_t offset, std::span<const uint8_t> bytes,
                std::optional<uint32_t> found_pad) override {
    inner_.KeepHeld(offset, bytes, found_pad);
  }
  uint64_t DataStart(uint64_t offset) override {
    return inner_.DataStart(offset);
  }
  uint64_t DataEnd(uint64_t offset) override { return inner_.DataEnd(offset); }
  bool KnownByteAt(uint64_t offset, uint8_t& byte) const override;

 private:
  // Keeps the bytes at the offsets among [offset, offset + bytes.size()).
  void Keep(uint64_t offset, std::span<const uint8_t> bytes) const;

  ByteSource& inner_;
  std::vector<uint64_t> offsets_;  // sorted, each once
  // Per offset: its byte + kKnown once a read has gone by it.
  static constexpr uint16_t kKnown = 0x100;
  std::unique_ptr<std::atomic<uint16_t>[]> bytes_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_PROBED_SOURCE_H_
