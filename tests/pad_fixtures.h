// Pads and seeds shared by the padcheck module tests.
#ifndef MKPAD_TESTS_PAD_FIXTURES_H_
#define MKPAD_TESTS_PAD_FIXTURES_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "pad/pad_generator.h"

namespace mkpad::fixtures {

inline std::vector<uint8_t> Pad(uint32_t seed, size_t count) {
  std::vector<uint8_t> bytes(count);
  GeneratePadReference(seed, bytes);
  return bytes;
}

inline std::vector<uint32_t> RandomSeeds(size_t count, uint32_t stream) {
  std::mt19937 random(stream);
  std::vector<uint32_t> seeds(count);
  for (uint32_t& seed : seeds) seed = static_cast<uint32_t>(random());
  return seeds;
}

// Seeds at the edges of the generator's arithmetic: the zero seeds, the
// seeds that act as 1, the largest, and 127773, whose first result is
// negative and whose second is the smallest result there is.
inline constexpr uint32_t kEdgeSeeds[] = {
    0,          1,          2,          0x7FFFFFFE, 0x7FFFFFFF, 0x80000000,
    0x80000001, 0x80000002, 0xFFFFFFFF, 0x0001F31D, 0x12345678, 0x87A9CBED};

// `bytes` in a temporary file, rewound, to be read front to back as a
// stream; null when the file cannot be made or written.
using TemporaryStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
inline TemporaryStream StreamOf(const std::vector<uint8_t>& bytes) {
  TemporaryStream stream(std::tmpfile(), &std::fclose);
  if (stream && std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) !=
                    bytes.size()) {
    stream.reset();
  }
  if (stream) std::rewind(stream.get());
  return stream;
}

}  // namespace mkpad::fixtures

#endif  // MKPAD_TESTS_PAD_FIXTURES_H_
