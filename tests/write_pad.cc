// Test helper: writes the pad for a seed, so that padcheck can be tested
// without mkpad. Usage: write_pad SEED COUNT FILE (SEED in any C base).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pad/pad_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_pad SEED COUNT FILE\n");
    return 2;
  }
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0));
  const uint64_t count = std::strtoull(argv[2], nullptr, 0);
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  // Written in blocks, each continuing the sequence from the state that the
  // previous one left.
  std::vector<uint8_t> block(size_t{1} << 20);
  uint32_t state = seed;
  for (uint64_t done = 0; done < count;) {
    const size_t length =
        static_cast<size_t>(std::min<uint64_t>(count - done, block.size()));
    for (size_t i = 0; i < length; ++i) block[i] = mkpad::NextPadByte(state);
    if (std::fwrite(block.data(), 1, length, file) != length) {
      std::perror(argv[3]);
      return 1;
    }
    done += length;
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
