// A stretch of a source's bytes, by offset and length: what the source says
// it could not read, and what the map's ranges cover.
#ifndef MKPAD_CHECK_BYTE_SPAN_H_
#define MKPAD_CHECK_BYTE_SPAN_H_

#include <cstdint>

namespace mkpad {

// Bytes from `offset` on.
struct ByteSpan {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t end() const { return offset + length; }

  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_BYTE_SPAN_H_
