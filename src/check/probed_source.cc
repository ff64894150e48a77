#include "check/probed_source.h"

#include <algorithm>

namespace mkpad {

ProbedSource::ProbedSource(ByteSource& inner, std::span<const uint64_t> offsets)
    : inner_(inner), offsets_(offsets.begin(), offsets.end()) {
  std::sort(offsets_.begin(), offsets_.end());
  offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
  bytes_.reset(new std::atomic<uint16_t>[offsets_.size()]);
  for (size_t i = 0; i < offsets_.size(); ++i) {
    bytes_[i].store(0, std::memory_order_relaxed);
  }
}

void ProbedSource::Keep(uint64_t offset, std::span<const uint8_t> bytes) const {
  // The same byte from whichever thread reads it: relaxed stores suffice.
  for (auto at = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
       at != offsets_.end() && *at - offset < bytes.size(); ++at) {
    bytes_[static_cast<size_t>(at - offsets_.begin())].store(
        static_cast<uint16_t>(kKnown |
                              bytes[static_cast<size_t>(*at - offset)]),
        std::memory_order_relaxed);
  }
}

CheckStatus ProbedSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  CheckStatus read = inner_.ReadAt(offset, out);
  if (read.ok()) Keep(offset, out);
  return read;
}

CheckStatus ProbedSource::ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                                   size_t& got) {
  CheckStatus read = inner_.ReadUpTo(offset, out, got);
  if (read.ok()) Keep(offset, out.first(got));
  return read;
}

CheckStatus ProbedSource::ReadConcurrently(uint64_t offset,
                                           std::span<uint8_t> out) const {
  CheckStatus read = inner_.ReadConcurrently(offset, out);
  if (read.ok()) Keep(offset, out);
  return read;
}

bool ProbedSource::KnownByteAt(uint64_t offset, uint8_t& byte) const {
  const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
  if (at == offsets_.end() || *at != offset) return false;
  const uint16_t kept = bytes_[static_cast<size_t>(at - offsets_.begin())].load(
      std::memory_order_relaxed);
  if ((kept & kKnown) == 0) return false;
  byte = static_cast<uint8_t>(kept);
  return true;
}

}  // namespace mkpad
