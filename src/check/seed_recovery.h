// Finding which pad a stretch of bytes belongs to. Each byte is the generator
// result modulo 255, so about 2^31 / 255 results fit one byte; the next byte
// narrows them 255-fold again, and a dozen bytes leave only the true one.
#ifndef MKPAD_CHECK_SEED_RECOVERY_H_
#define MKPAD_CHECK_SEED_RECOVERY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mkpad {

// The origins (see pad_origin.h) of every pad whose bytes from `offset` are
// exactly `window`, ascending, stopping once `limit` are found. An empty
// window fits every pad, so it yields nothing useful: pass at least one byte.
std::vector<uint32_t> RecoverOrigins(std::span<const uint8_t> window,
                                     uint64_t offset, size_t limit);

}  // namespace mkpad

#endif  // MKPAD_CHECK_SEED_RECOVERY_H_
