// Writes the damaged pads that cost a checker the most: files made of many
// short runs, each needing its own origin, and pads drowned in other bytes.
//
//   adversarial_pad KIND SIZE FILE
//
// KIND is one of
//   runs:N      runs of N bytes, each from a random offset of one pad
//   alternate   64 pad bytes at their own offsets, then 576 random bytes,
//               over and over
//   seeds       runs of 64 bytes, each from the start of another seed's pad
//   cut         runs of 64 bytes from random offsets, each with 13 bytes
//               changed at random places
//   tail        a pad, then as many random bytes
//   behind:M    a pad of M bytes, then random bytes up to SIZE
// Every file is the same for the same arguments.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/pad_origin.h"
#include "pad/pad_generator.h"

namespace {

constexpr uint32_t kSeed = 0x3494DDFF;
constexpr size_t kBlock = size_t{1} << 20;

using Random = std::mt19937_64;

// The pad of kSeed from `offset`, `count` bytes.
void PadAt(uint64_t offset, std::span<uint8_t> out) {
  mkpad::GeneratePad(mkpad::StateAtOffset(mkpad::PadOrigin(kSeed), offset),
                     out);
}

void RandomBytes(Random& random, std::span<uint8_t> out) {
  for (uint8_t& byte : out) byte = static_cast<uint8_t>(random() % 255);
}

// Makes the file block by block; `make` fills each block from its offset.
template <typename Make>
bool Write(const char* path, uint64_t size, Make make) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  std::vector<uint8_t> block(kBlock);
  bool written = true;
  for (uint64_t offset = 0; offset < size && written; offset += kBlock) {
    const auto part = std::span(block).first(
        static_cast<size_t>(std::min<uint64_t>(kBlock, size - offset)));
    make(offset, part);
    written = std::fwrite(part.data(), 1, part.size(), file) == part.size();
  }
  return std::fclose(file) == 0 && written;
}

// Runs of `length` bytes from random offsets of the pad, each changed in
// `changes` random places. Runs do not cross blocks, which are whole runs.
auto Runs(uint64_t size, size_t length, int changes) {
  return [size, length, changes, random = Random(1)](
             uint64_t, std::span<uint8_t> out) mutable {
    for (size_t at = 0; at < out.size(); at += length) {
      const auto run = out.subspan(at, std::min(length, out.size() - at));
      PadAt(random() % size, run);
      for (int i = 0; i < changes; ++i) {
        run[random() % run.size()] = static_cast<uint8_t>(random() % 255);
      }
    }
  };
}

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: adversarial_pad KIND SIZE FILE\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  const auto size = Number(argv[2]);
  const char* path = argv[3];
  if (!size) {
    std::fprintf(stderr, "adversarial_pad: bad size\n");
    return 2;
  }
  bool written = false;
  if (kind.starts_with("runs:")) {
    const auto length = Number(kind.substr(5));
    if (!length || *length == 0 || *length > kBlock) return 2;
    written = Write(path, *size, Runs(*size, *length, 0));
  } else if (kind == "cut") {
    written = Write(path, *size, Runs(*size, 64, 13));
  } else if (kind == "alternate") {
    Random random(2);
    written = Write(path, *size, [&](uint64_t offset, std::span<uint8_t> out) {
      PadAt(offset, out);
      for (size_t at = 0; at < out.size(); at += 640) {
        const size_t from = std::min(out.size(), at + 64);
        RandomBytes(random,
                    out.subspan(from, std::min(out.size(), at + 640) - from));
      }
    });
  } else if (kind == "seeds") {
    Random random(3);
    written = Write(path, *size, [&](uint64_t, std::span<uint8_t> out) {
      for (size_t at = 0; at < out.size(); at += 64) {
        mkpad::GeneratePad(
            static_cast<uint32_t>(random()),
            out.subspan(at, std::min<size_t>(64, out.size() - at)));
      }
    });
  } else if (kind == "tail" || kind.starts_with("behind:")) {
    const auto pad_size =
        kind == "tail" ? std::optional(*size / 2) : Number(kind.substr(7));
    if (!pad_size) return 2;
    Random random(4);
    written = Write(path, *size, [&](uint64_t offset, std::span<uint8_t> out) {
      PadAt(offset, out);
      const uint64_t from = std::clamp(*pad_size, offset, offset + out.size());
      RandomBytes(random, out.subspan(static_cast<size_t>(from - offset)));
    });
  } else {
    std::fprintf(stderr, "adversarial_pad: unknown kind\n");
    return 2;
  }
  if (!written) {
    std::fprintf(stderr, "adversarial_pad: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
