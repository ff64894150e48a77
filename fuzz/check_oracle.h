// What padcheck promises of any file it checks, as assertions shared by the
// check fuzzers: each failure is reported on stderr and stops the process.
#ifndef MKPAD_FUZZ_CHECK_ORACLE_H_
#define MKPAD_FUZZ_CHECK_ORACLE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check/damage_map.h"
#include "check/pad_check.h"

namespace mkpad::fuzz {

using Bytes = std::vector<uint8_t>;

// The map's ranges: the one place that knows how a report holds them.
std::vector<DamageRange> RangesOf(const PadReport& report);

// `count` bytes of the pad of `origin` from `offset`, one generator step
// at a time, independent of the vector paths padcheck compares with.
Bytes PadBytes(uint32_t origin, uint64_t offset, size_t count);

// Prints the failed promise, the input's size and both reports (either may
// be null), then traps.
[[noreturn]] void Fail(const char* what, std::span<const uint8_t> input,
                       const PadReport* file, const PadReport* stream);

// `input` checked as a file (from memory) and as a stream read through a
// window of `window` bytes, its rest spooled up to `spool_limit` bytes, both
// with the map kept.
PadReport CheckAsFile(std::span<const uint8_t> input);
PadReport CheckAsStream(std::span<const uint8_t> input, size_t window,
                        uint64_t spool_limit = kStreamSpoolLimit);

// The promises every verdict keeps: the status fits the bytes, and a verdict
// that names a pad counts the differences exactly and maps each once, so
// that the pad and the map rebuild the input.
void CheckVerdict(const PadReport& report, std::span<const uint8_t> input,
                  bool stream, size_t window);

// A stream is judged as the same bytes in a file.
void CheckSameVerdict(const PadReport& file, const PadReport& stream,
                      std::span<const uint8_t> input);

// A stream whose rest could not all be spooled is judged as the file is, or
// says that its pad was chosen from its window (or that the window names
// none): it never names another pad silently.
void CheckWindowVerdict(const PadReport& file, const PadReport& stream,
                        std::span<const uint8_t> input);

}  // namespace mkpad::fuzz

#endif  // MKPAD_FUZZ_CHECK_ORACLE_H_
