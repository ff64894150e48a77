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
// its offset, ascending, stopping once `limit` are found (which ones, when
// more fit, is not said). With three probes or more the first three steer the
// search, as a lattice, and the others only filter: some 130 pads fit three
// bytes, and finding them all costs under 10 microseconds wherever they lie.
// With fewer the first two steer, walking the second's fitting states along
// the first's (RecoverOriginsPlainly), which costs some 240 microseconds.
// Probes at one place steer nothing: every state their byte allows may be tried
// one by one, so put them at different offsets.
std::vector<uint32_t> RecoverOrigins(std::span<const ProbeByte> probes,
                                     size_t limit);

// The same by the plain method whatever the number of probes: the first two
// steer and the others filter. What the lattice search is checked against.
std::vector<uint32_t> RecoverOriginsPlainly(std::span<const ProbeByte> probes,
                                            size_t limit);

// The same for a stretch of bytes from `offset`. An empty window fits every
// pad, so it yields nothing useful: pass at least one byte.
std::vector<uint32_t> RecoverOrigins(std::span<const uint8_t> window,
                                     uint64_t offset, size_t limit);

}  // namespace mkpad

#endif  // MKPAD_CHECK_SEED_RECOVERY_H_
