// Finding which pad some bytes belong to. Each byte is the generator result
// modulo 255, so about 2^31 / 255 states after a step fit one byte; a byte
// at another offset narrows them 255-fold again, and a few more leave only the
// true one. The bytes need not be adjacent: the state at any distance is a
// power of the multiplier away.
#ifndef MKPAD_CHECK_SEED_RECOVERY_H_
#define MKPAD_CHECK_SEED_RECOVERY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mkpad {

// One byte of a file and where it lies.
struct ProbeByte {
  uint64_t offset = 0;
  uint8_t byte = 0;
};

// The origins (see pad_origin.h) of every pad that has each probe's byte at
// its offset, ascending, stopping once `limit` are found. The first two
// probes steer the search and the others only filter, so the first two should
// lie at different offsets: two at the same place leave every state the first
// allows to be tried one by one.
std::vector<uint32_t> RecoverOrigins(std::span<const ProbeByte> probes,
                                     size_t limit);

// The same for a stretch of bytes from `offset`. An empty window fits every
// pad, so it yields nothing useful: pass at least one byte.
std::vector<uint32_t> RecoverOrigins(std::span<const uint8_t> window,
                                     uint64_t offset, size_t limit);

}  // namespace mkpad

#endif  // MKPAD_CHECK_SEED_RECOVERY_H_
